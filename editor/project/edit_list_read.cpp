// Reading an edit list. The records are applied to a working copy of the
// slots; names and images are copied for slots that become copies of
// others only once the whole file is read, and only when every copy can be
// made does the project take the result.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/project/edit_list.h"
#include "editor/project/editor_messages.h"
#include "editor/project/image_import.h"
#include "editor/project/numbers.h"
#include "editor/project/project_model.h"
#include "platform/memory.h"

namespace {

constexpr int kLineBuffer = 255;
constexpr int kMaxRecords = 32;
constexpr int kMaxFields = 16;
// No picture's geometry, angle or factor reaches this far; a number beyond
// it is not taken, so that the sums and products the build forms of a
// slot's values stay within their range.
constexpr double kMaxNumber = 1 << 24;

enum Form { kUnversioned, kVersion1, kVersion2, kVersion2b, kVersion3, kVersion4 };

Form FormOf(const std::string &line)
{
    // The heading may stand anywhere in the line, so the text around it does not matter.
    if (line.find("Edit List Version 4") != std::string::npos)
        return kVersion4;
    if (line.find("Edit List Version 3") != std::string::npos)
        return kVersion3;
    // "Version 2b" also contains "Version 2", so the shared prefix is matched first and the letter
    // then decides between the two.
    if (line.find("Edit List Version 2") != std::string::npos)
        return line.find("Version 2b") != std::string::npos ? kVersion2b : kVersion2;
    if (line.find("Edit List Version 1") != std::string::npos)
        return kVersion1;
    return kUnversioned;
}

// One line scanned as the runtime's formatted input would: whitespace
// separates the directives ('d' an int, 'f' a real, 's' a word), and the
// scan stops at the first that does not convert. Every number must be
// finite and within kMaxNumber either side of 0.
struct Scanned {
    // Ints and reals share this array; a double holds every 32-bit int exactly, so Int gives back
    // what was read. A word takes up an index too, but its value there stays 0.
    double value[kMaxFields] = {};
    std::string name;
    int count = 0;

    // The scan stops at its first failure, so the fields present are 0 to count - 1 with no gaps.
    // Callers use this to leave a setting alone when a short line does not give it.
    bool Has(int field) const { return field < count; }
    int32_t Int(int field) const { return static_cast<int32_t>(value[field]); }
    float Float(int field) const { return static_cast<float>(value[field]); }
};

const char *SkipSpace(const char *at)
{
    // The cast matters: isspace is undefined for a negative char, which bytes above 127 can be.
    while (*at != '\0' && std::isspace(static_cast<unsigned char>(*at)) != 0)
        ++at;
    return at;
}

Scanned Scan(const std::string &line, const char *directives)
{
    Scanned scanned;
    const char *at = line.c_str();
    for (const char *d = directives; *d != '\0' && scanned.count < kMaxFields; ++d) {
        at = SkipSpace(at);
        char *end = nullptr;
        if (*d == 's') {
            const char *start = at;
            while (*at != '\0' && std::isspace(static_cast<unsigned char>(*at)) == 0)
                ++at;
            if (at == start)
                break;
            scanned.name.assign(start, at);
        } else if (*d == 'd') {
            errno = 0;
            long number = std::strtol(at, &end, 10);
            if (end == at || errno != 0 || number < -kMaxNumber || number > kMaxNumber)
                break;
            scanned.value[scanned.count] = static_cast<double>(number);
            at = end;
        } else {
            double number = std::strtod(at, &end);
            if (end == at || !std::isfinite(number) || std::fabs(number) > kMaxNumber)
                break;
            scanned.value[scanned.count] = number;
            at = end;
        }
        ++scanned.count;
    }
    return scanned;
}

// A slot as the reading makes it, before it becomes the project's.
struct WorkSlot {
    // A plain copy of the project's slot, so its pointers refer to names and images the project
    // still owns. Nothing may be freed through it before Commit.
    ImageSlot slot = {};
    bool used = false;       // a record of this file reached it
    bool copied = false;     // it is a copy of another slot: its names and images are shared
    bool chromaSet = false;  // a sprite record gave its image's chroma key
    // The order matches the chroma-key line's fields and the field table in Commit; the three must
    // change together.
    int32_t chroma[8] = {};  // key, paint level, red, green, blue bounds
};

struct EditListRead {
    EditorContext *ctx = nullptr;
    std::FILE *file = nullptr;
    Form form = kUnversioned;
    // Holds a single line, so a line may only be put back after the previous one has been taken.
    std::string kept;        // a line read ahead, taken before the next
    bool hasKept = false;
    WorkSlot work[kMaxSlots];

    bool NextLine(std::string *line)
    {
        // A line put back by ReadAll is served before the file is read further.
        if (hasKept) {
            *line = kept;
            hasKept = false;
            return true;
        }
        char buffer[kLineBuffer];
        if (std::fgets(buffer, sizeof buffer, file) == nullptr)
            return false;
        *line = buffer;
        return true;
    }
};

// ---- The switches and the scene ----

void ReadSwitches(EditListRead &read, const std::string &line)
{
    // The caller has already found "AllButtons" in this line, so the search cannot fail; 10 is the
    // length of that word.
    const size_t at = line.find("AllButtons");
    const Scanned switches = Scan(line.substr(at + 10), read.form == kVersion2b
                                                            ? "dddddddddddd"
                                                            : "dddddddddddddd");
    int32_t *applyAll = read.ctx->aApplyAll;
    if (read.form != kVersion2b) {
        // A line with fewer values leaves the remaining switches as they were.
        for (int i = 0; i < switches.count; ++i)
            applyAll[i] = switches.Int(i);
        return;
    }
    // The first value serves switches 1 and 2, the second 3 and 4.
    for (int i = 0; i < switches.count; ++i) {
        if (i < 2) {
            applyAll[2 * i] = applyAll[2 * i + 1] = switches.Int(i);
        } else {
            // The first two values filled switches 0 to 3, so the rest move up by two: value 2
            // goes to index 4 and value 11 to index 13. Twelve values thus set all fourteen
            // switches.
            applyAll[i + 2] = switches.Int(i);
        }
    }
}

void ReadScene(EditListRead &read)
{
    // The scene goes straight into the context, not into a working copy, which is why ReadEditList
    // takes a SceneBackup first.
    EditorContext *ctx = read.ctx;
    std::string line;
    if (!read.NextLine(&line))
        return;
    const Scanned scene = Scan(line, "fffdddd");
    float *const reals[3] = {&ctx->fMaxAzimuth, &ctx->fUpperFov, &ctx->fLowerFov};
    int32_t *const ints[4] = {&ctx->nResolution, &ctx->bBlend, &ctx->nDisplayBits,
                              &ctx->nJpegPaletteSize};
    for (int i = 0; i < scene.count; ++i) {
        // Fields 0 to 2 are the reals; fields 3 to 6 go to ints[0] to ints[3].
        if (i < 3)
            *reals[i] = scene.Float(i);
        else
            *ints[i - 3] = scene.Int(i);
    }
    if (!read.NextLine(&line))
        return;
    const Scanned chroma = Scan(line, "dddddddd");
    int32_t *const fields[8] = {&ctx->bChromaKey, &ctx->nPaintLevel, &ctx->nRedLow,
                                &ctx->nRedHigh,   &ctx->nGreenLow,   &ctx->nGreenHigh,
                                &ctx->nBlueLow,   &ctx->nBlueHigh};
    for (int i = 0; i < chroma.count; ++i)
        *fields[i] = chroma.Int(i);
}

// ---- Records ----

// A record of any version: its lines scanned.
struct Record {
    // Stays -1 when the line does not start with an int; ReadVersionedRecords relies on
    // IsImageKind to refuse it.
    int kind = -1;
    // Field 0 is the kind once more, so the record's own values start at field 1.
    Scanned first;       // the line with the name
    Scanned clips;       // continuation lines, when the version has them
    Scanned search;
    Scanned chroma;      // a version 4 sprite's chroma-key line
};

// Directives of a record's first line by version; sprites have their own.
const char *FirstLine(Form form, bool sprite)
{
    // The strings must agree with the field numbers used in ApplySprite and ApplyImage. The name
    // comes last, so it is read only if every number before it converts; otherwise it stays empty.
    if (sprite) {
        switch (form) {
        case kVersion4: return "ddddddfffffffs";
        case kVersion1: return "dddfffffs";
        default: return "ddddddffffffs";
        }
    }
    switch (form) {
    case kVersion4: return "dfffffffffs";
    case kVersion3: return "dffffffffs";
    case kVersion1: return "dfffffs";
    default: return "dffffffs";
    }
}

// Reads a record; false when one of its lines is missing (reading ends).
bool ReadRecord(EditListRead &read, const std::string &line, Record *record)
{
    const Scanned kind = Scan(line, "d");
    if (!kind.Has(0))
        return true; // not a record: skipped
    record->kind = kind.Int(0);
    if (!IsImageKind(record->kind))
        return true; // a line of no image kind: skipped alone, the next is a record again
    const bool sprite = record->kind == kKindSprite;
    record->first = Scan(line, FirstLine(read.form, sprite));
    std::string more;
    if (sprite) {
        if (read.form != kVersion4)
            return true;
        if (!read.NextLine(&more))
            return false;
        record->chroma = Scan(more, "dddddddd");
        return true;
    }
    const bool modern = read.form == kVersion3 || read.form == kVersion4;
    if (!read.NextLine(&more))
        return false;
    record->clips = Scan(more, modern ? "ddddddddddddd" : "dddddddddd");
    if (!modern)
        return true;
    if (!read.NextLine(&more))
        return false;
    record->search = Scan(more, "dddddddf");
    return true;
}

void PictureCentre(const ImageSlot &slot, int32_t *x, int32_t *y)
{
    int32_t width = 0;
    int32_t height = 0;
    // Without an image the centre is 0, 0. Halves are whole numbers: a width of 641 gives 320.
    if (slot.pImage != nullptr)
        PictureSize(*slot.pImage, &width, &height);
    *x = width / 2;
    *y = height / 2;
}

void ZeroSpriteGeometry(ImageSlot &slot)
{
    // Sprite records carry none of these values, so whatever the slot held before is cleared and
    // does not linger.
    slot.nCenterX = slot.nCenterY = 0;
    slot.fDist = slot.fLeftAngle = slot.fRightAngle = slot.fCapAngle = slot.fSkew = 0;
    slot.nClipLeft = slot.nClipRight = slot.nClipTop = slot.nClipBottom = 0;
    slot.nShiftX = slot.nShiftY = slot.nElevShift = 0;
    slot.nCropLeft = slot.nCropRight = slot.nCropTop = slot.nCropBottom = 0;
}

void ApplySprite(Form form, const Record &record, WorkSlot &target)
{
    ImageSlot &slot = target.slot;
    // Fields missing from a short line keep the value already in the working slot. The kind is not
    // stored, since ChooseSlot only returns slots of the record's kind.
    const Scanned &f = record.first;
    if (form == kVersion1) {
        // 3, frames, behaviour, azimuth, elevation, rate, scale, inverse distance.
        if (f.Has(1))
            slot.nFrames = slot.nPoses = f.Int(1);
        if (f.Has(2))
            slot.nBehavior = f.Int(2);
        float *const reals[5] = {&slot.fAzimuth, &slot.fElevation, &slot.fFramesPerSec,
                                 &slot.fScaleFactor, &slot.fInverseDistance};
        for (int i = 3; i < 8 && f.Has(i); ++i)
            *reals[i - 3] = f.Float(i);
        // Version 1 has no step counts, gain or gamma, so they get neutral values and do not keep
        // those of the slot.
        slot.nTSteps = slot.nVSteps = 0;
        slot.fGain = slot.fGamma = 1.0f;
    } else {
        int32_t *const ints[5] = {&slot.nBehavior, &slot.nFrames, &slot.nTSteps, &slot.nPoses,
                                  &slot.nVSteps};
        for (int i = 1; i < 6 && f.Has(i); ++i)
            *ints[i - 1] = f.Int(i);
        float *const reals[7] = {&slot.fAzimuth,     &slot.fElevation,       &slot.fFramesPerSec,
                                 &slot.fScaleFactor, &slot.fInverseDistance, &slot.fGain,
                                 &slot.fGamma};
        // Versions 2 and 3 have no gamma: their reals are fields 6 to 11 and field 12 is the name.
        // A seventh real would pick up the 0 stored at the name's index.
        const int realCount = form == kVersion4 ? 7 : 6;
        for (int i = 6; i < 6 + realCount && f.Has(i); ++i)
            *reals[i - 6] = f.Float(i);
        if (form != kVersion4)
            slot.fGamma = 1.0f;
    }
    ZeroSpriteGeometry(slot);
    if (form == kVersion4 && record.chroma.count > 0) {
        // Fields the line does not give keep the image's values.
        const SvrImageInfo empty = {};
        const SvrImageInfo &image = slot.pImage != nullptr ? *slot.pImage : empty;
        // The image's current key is the starting point only for the first such record. If an
        // earlier record already set this slot's key, the new line is laid over those values.
        if (!target.chromaSet) {
            const int32_t current[8] = {image.nChromaKey, image.nPaintLevel, image.nRedLow,
                                        image.nRedHigh,   image.nGreenLow,   image.nGreenHigh,
                                        image.nBlueLow,   image.nBlueHigh};
            std::copy(current, current + 8, target.chroma);
        }
        // Kept in the working slot and not written to the image, because the image still belongs
        // to the project and must stay unchanged if the read fails. Commit writes it.
        for (int i = 0; i < record.chroma.count; ++i)
            target.chroma[i] = record.chroma.Int(i);
        target.chromaSet = true;
    }
}

// Clips of versions 1 and 2: c and d with the centre shift.
void ApplyOldClips(const Scanned &clips, ImageSlot &slot)
{
    if (clips.Has(2))
        slot.nShiftX = clips.Int(2);
    if (clips.Has(3))
        slot.nShiftY = clips.Int(3);
    if (clips.Has(0) && clips.Has(2)) {
        // One clip value serves both edges and the shift moves them apart: a clip of 10 with a
        // shift of 4 gives 14 on the left and 6 on the right. The sums are made in doubles, where
        // two ints cannot overflow.
        slot.nClipLeft = TruncToInt(clips.value[0] + clips.value[2]);
        slot.nClipRight = TruncToInt(clips.value[0] - clips.value[2]);
    }
    if (clips.Has(1) && clips.Has(3)) {
        slot.nClipTop = TruncToInt(clips.value[1] + clips.value[3]);
        slot.nClipBottom = TruncToInt(clips.value[1] - clips.value[3]);
    }
    int32_t *const ints[5] = {&slot.nElevShift, &slot.nCropTop, &slot.nCropBottom,
                              &slot.nCropLeft, &slot.nCropRight};
    // Fields 4 to 8 are the elevation shift and then the crops in the order top, bottom, left,
    // right.
    for (int i = 4; i < 9 && clips.Has(i); ++i)
        *ints[i - 4] = clips.Int(i);
    if (clips.Has(9))
        slot.fSkew = clips.Float(9);
    // These versions store no centre, so it is taken from the picture.
    PictureCentre(slot, &slot.nCenterX, &slot.nCenterY);
}

void ApplyImage(Form form, const Record &record, ImageSlot &slot)
{
    const Scanned &f = record.first;
    if (f.Has(1))
        slot.fDist = f.Float(1);
    if (form == kVersion3 || form == kVersion4) {
        // The seventh entry depends on the version: field 8 is gamma in version 4 but skew in
        // version 3. Version 4 has its skew one field later, in the eighth entry, which version 3
        // does not reach.
        float *const reals[8] = {&slot.fLeftAngle, &slot.fRightAngle, &slot.fAzimuth,
                                 &slot.fElevation, &slot.fCapAngle,   &slot.fGain,
                                 form == kVersion4 ? &slot.fGamma : &slot.fSkew,
                                 &slot.fSkew};
        const int count = form == kVersion4 ? 8 : 7;
        for (int i = 2; i < 2 + count && f.Has(i); ++i)
            *reals[i - 2] = f.Float(i);
        if (form == kVersion3)
            slot.fGamma = 1.0f;
        int32_t *const clips[13] = {
            &slot.nClipLeft, &slot.nClipRight, &slot.nClipTop,    &slot.nClipBottom, &slot.nShiftX,
            &slot.nShiftY,   &slot.nElevShift, &slot.nCropTop,    &slot.nCropBottom, &slot.nCropLeft,
            &slot.nCropRight, &slot.nCenterX,  &slot.nCenterY};
        // The directives allow at most 13 values here, which is the length of the table.
        for (int i = 0; i < record.clips.count; ++i)
            *clips[i] = record.clips.Int(i);
        int32_t *const search[7] = {&slot.nRangeY,        &slot.nRangeX,      &slot.nPatternWidth,
                                    &slot.nCropWidth,     &slot.nPatternHeight, &slot.nCropHeight,
                                    &slot.nStepSize};
        // The line has eight fields but only seven are ints; the eighth is the real match score,
        // handled below.
        for (int i = 0; i < record.search.count && i < 7; ++i)
            *search[i] = record.search.Int(i);
        if (record.search.Has(7))
            slot.fMatchScore = record.search.Float(7);
    } else {
        // A field of view, split evenly; versions before 2 had no gain.
        if (f.Has(2))
            slot.fLeftAngle = slot.fRightAngle = f.Float(2) / 2;
        float *const reals[4] = {&slot.fAzimuth, &slot.fElevation, &slot.fCapAngle, &slot.fGain};
        // Version 1 has no gain, and its field 6 is the name, so the loop must stop after the cap
        // angle.
        const int count = form == kVersion1 ? 3 : 4;
        for (int i = 3; i < 3 + count && f.Has(i); ++i)
            *reals[i - 3] = f.Float(i);
        if (form == kVersion1)
            slot.fGain = 1.0f;
        slot.fGamma = 1.0f;
        ApplyOldClips(record.clips, slot);
    }
    int32_t x = 0;
    int32_t y = 0;
    PictureCentre(slot, &x, &y);
    // A negative centre stands for the middle of the picture, decided for each coordinate
    // separately.
    if (slot.nCenterX < 0)
        slot.nCenterX = x;
    if (slot.nCenterY < 0)
        slot.nCenterY = y;
}

bool NameMatches(const ImageSlot &slot, const std::string &name)
{
    // The slot's file name has to occur inside the record's name, not the other way round:
    // "scenes/left.bmp" matches a slot holding "left.bmp", but "left.bmp" does not match one
    // holding "scenes/left.bmp". Case counts.
    return slot.pColorFile != nullptr && name.find(slot.pColorFile) != std::string::npos;
}

void WarnMismatch(const char *caption, const std::string &name, const ImageSlot &slot)
{
    if (slot.pColorFile != nullptr && !NameMatches(slot, name))
        ShowNotice(caption, "Warning: [%s] does not match [%s]\n", name.c_str(), slot.pColorFile);
}

// The slot a record of kind named name goes to, or -1.
int ChooseSlot(EditListRead &read, int kind, const std::string &name)
{
    WorkSlot *work = read.work;
    const int count = read.ctx->nSlots;
    // Takes slots in their order, so records whose names match nothing fill the slots of their
    // kind one after another. Gives -1 once all of them have been reached.
    auto firstUnused = [&]() {
        for (int i = 0; i < count; ++i)
            if (work[i].slot.nKind == kind && !work[i].used)
                return i;
        return -1;
    };
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i)
        if (work[i].slot.nKind == kind && NameMatches(work[i].slot, name))
            found = i;
    if (found < 0)
        return firstUnused();
    if (work[found].used) {
        // The earlier record's values move on to the next free slot, which
        // becomes a copy of this one.
        int free = firstUnused();
        // With no free slot left, the new record simply overwrites the earlier one's values.
        if (free >= 0) {
            // The whole working slot is copied, including the used mark, so the new slot is no
            // longer free for other records. Its pointers are now those of the matched slot; the
            // project still holds the ones it had before, which Commit releases.
            work[free] = work[found];
            work[free].copied = true;
        }
    }
    return found;
}

void ReadVersionedRecords(EditListRead &read)
{
    std::string line;
    for (int records = 0; records < kMaxRecords && read.NextLine(&line); ++records) {
        Record record;
        if (!ReadRecord(read, line, &record))
            return;
        // ReadRecord has already taken the continuation lines that go with the kind, so skipping
        // here leaves the reading at the start of the next record.
        if (!IsImageKind(record.kind))
            continue;
        const std::string &name = record.first.name;
        int target = ChooseSlot(read, record.kind, name);
        if (target < 0)
            continue;
        WorkSlot &work = read.work[target];
        if (record.kind == kKindSprite)
            ApplySprite(read.form, record, work);
        else
            ApplyImage(read.form, record, work.slot);
        // Set only after ChooseSlot has run, since that call uses the mark to tell a repeated name
        // from a first one.
        work.used = true;
        WarnMismatch("Lumenarc - Panorama", name, work.slot);
    }
}

// The oldest form: one line per slot, in slot order, whatever the names.
void ReadUnversionedRecords(EditListRead &read)
{
    float sidesBefore = 0; // fields of view of the sides read so far
    std::string line;
    // Lines and slots advance together: a line that is skipped still uses up its slot, which keeps
    // its values.
    for (int i = 0; i < read.ctx->nSlots && read.NextLine(&line); ++i) {
        // Columns 3 and 4 depend on the kind: frames and behaviour for a sprite, the horizontal
        // and vertical clips for other images.
        const Scanned r = Scan(line, "dffddddds");
        if (!r.Has(0) || !IsImageKind(r.Int(0)))
            continue;
        ImageSlot &slot = read.work[i].slot;
        // Only a notice: the line's values are applied to the slot even when the names differ.
        WarnMismatch("Seamwright", r.name, slot);
        // Here the file decides the slot's kind, while the versioned forms look for a slot that
        // already has it.
        slot.nKind = r.Int(0);
        slot.nShiftX = slot.nShiftY = slot.nElevShift = 0;
        if (slot.nKind == kKindSprite) {
            if (r.Has(3))
                slot.nFrames = slot.nPoses = r.Int(3);
            if (r.Has(4))
                slot.nBehavior = r.Int(4);
            slot.nTSteps = slot.nVSteps = 0;
            slot.fDist = slot.fLeftAngle = slot.fRightAngle = 0;
            slot.fAzimuth = slot.fElevation = 0;
            slot.nClipLeft = slot.nClipRight = slot.nClipTop = slot.nClipBottom = 0;
        } else {
            if (r.Has(1))
                slot.fDist = r.Float(1);
            // Without a field of view on the line, the sum of the slot's two angles is used, so
            // the total stays the same and is only split evenly.
            const float fov = r.Has(2) ? r.Float(2) : slot.fLeftAngle + slot.fRightAngle;
            slot.fLeftAngle = slot.fRightAngle = fov / 2;
            if (r.Has(3))
                slot.nClipLeft = slot.nClipRight = r.Int(3);
            if (r.Has(4))
                slot.nClipTop = slot.nClipBottom = r.Int(4);
            if (r.Has(5))
                slot.nShiftX = r.Int(5);
            if (r.Has(6))
                slot.nShiftY = r.Int(6);
            if (r.Has(7))
                slot.nElevShift = r.Int(7);
            slot.nFrames = slot.nBehavior = 0;
            slot.fAzimuth = slot.fElevation = 0;
            if (slot.nKind == kKindSide) {
                // The angle whose tangent is shift over distance: a shift equal to a positive
                // distance gives 45 degrees. atan2 does not divide, so a distance of 0 is allowed.
                slot.fElevation = static_cast<float>(Degrees(std::atan2(slot.nElevShift, slot.fDist)));
                // Sides stand next to each other in file order, each centred in its own span:
                // fields of view of 90 and 60 give azimuths of 45 and 120.
                slot.fAzimuth = sidesBefore + fov / 2;
                sidesBefore += fov;
            } else if (slot.nKind == kKindTop) {
                slot.fElevation = 90;
            } else if (slot.nKind == kKindBottom) {
                slot.fElevation = -90;
            }
        }
        // This form has none of the following values, so they are reset for sprites and other
        // images alike.
        slot.fCapAngle = 0;
        slot.fFramesPerSec = slot.fScaleFactor = 1.0f;
        slot.fInverseDistance = 0;
        slot.fGain = slot.fGamma = 1.0f;
        slot.fSkew = 0;
        slot.nCropLeft = slot.nCropRight = slot.nCropTop = slot.nCropBottom = 0;
        PictureCentre(slot, &slot.nCenterX, &slot.nCenterY);
    }
}

// Copies of the names and images of the slots that became copies.
struct Copies {
    ImageSlot slot[kMaxSlots] = {};

    ~Copies()
    {
        // Frees what TakePointers has not handed over, which is how a MakeCopies that fails
        // halfway gives back what it had made.
        for (ImageSlot &copy : slot)
            ReleaseSlot(&copy);
    }
};

bool CopyName(const char *name, char **copy)
{
    *copy = name != nullptr ? PlatStrdup(name) : nullptr;
    // A null name is copied as null and counts as success; false means only that the allocation
    // failed.
    return name == nullptr || *copy != nullptr;
}

bool CopyRecord(const SvrImageInfo *image, SvrImageInfo **copy)
{
    *copy = image != nullptr ? CopyImageRecord(*image) : nullptr;
    return image == nullptr || *copy != nullptr;
}

bool MakeCopies(const EditListRead &read, Copies *copies)
{
    // Only reads the project's names and images, all of which are still in place because Commit
    // releases nothing before this has succeeded.
    for (int i = 0; i < read.ctx->nSlots; ++i) {
        if (!read.work[i].copied)
            continue;
        const ImageSlot &from = read.work[i].slot;
        ImageSlot &copy = copies->slot[i];
        if (!CopyName(from.pColorFile, &copy.pColorFile) ||
            !CopyName(from.pDepthFile, &copy.pDepthFile) ||
            !CopyName(from.pLinkFile, &copy.pLinkFile) || !CopyRecord(from.pImage, &copy.pImage) ||
            !CopyRecord(from.pProjected, &copy.pProjected))
            return false;
    }
    return true;
}

void TakePointers(ImageSlot &to, ImageSlot &from)
{
    to.pColorFile = from.pColorFile;
    to.pDepthFile = from.pDepthFile;
    to.pLinkFile = from.pLinkFile;
    to.pImage = from.pImage;
    to.pProjected = from.pProjected;
    // Ownership moves to the target, so the source must be emptied or the destructor of Copies
    // would free the same memory again. The target's old pointers are dropped without being freed,
    // since in Commit they belong to another slot.
    from.pColorFile = from.pDepthFile = from.pLinkFile = nullptr;
    from.pImage = from.pProjected = nullptr;
}

// The project takes the working slots: slots that became copies release
// what they held and take their own copies.
int32_t Commit(EditListRead &read)
{
    Copies copies;
    // The only step that can fail comes before the first change to a slot, so a failure leaves all
    // of them untouched.
    if (!MakeCopies(read, &copies))
        return svr_status_code(kSiteEditListMemory, SVR_OUT_OF_MEMORY);
    EditorContext *ctx = read.ctx;
    for (int i = 0; i < ctx->nSlots; ++i) {
        WorkSlot &work = read.work[i];
        if (work.copied) {
            // The slot's old names and images go first, then the borrowed pointers in the working
            // slot are replaced by its own copies. Storing the borrowed ones would leave two slots
            // owning the same memory.
            ReleaseSlot(&ctx->aSlot[i]);
            TakePointers(work.slot, copies.slot[i]);
        }
        // A slot that is no copy gets back the same pointers it had, so nothing needs releasing.
        ctx->aSlot[i] = work.slot;
        SvrImageInfo *image = ctx->aSlot[i].pImage;
        // Done after the slot is stored, so that the key reaches this slot's own image and not the
        // one it was copied from.
        if (work.chromaSet && image != nullptr) {
            int32_t *const fields[8] = {&image->nChromaKey, &image->nPaintLevel, &image->nRedLow,
                                        &image->nRedHigh,   &image->nGreenLow,   &image->nGreenHigh,
                                        &image->nBlueLow,   &image->nBlueHigh};
            for (int k = 0; k < 8; ++k)
                *fields[k] = work.chroma[k];
        }
    }
    return SVR_OK;
}

// The values a read may change outside the slots, to put back if it fails.
struct SceneBackup {
    float reals[3];
    // The order is that of the constructor's list and must match the field table in Restore.
    int32_t ints[12];
    int32_t applyAll[kApplyAllSwitches];

    explicit SceneBackup(const EditorContext &ctx)
        : reals{ctx.fMaxAzimuth, ctx.fUpperFov, ctx.fLowerFov},
          ints{ctx.nResolution, ctx.bBlend,    ctx.nDisplayBits, ctx.nJpegPaletteSize,
               ctx.bChromaKey,  ctx.nPaintLevel, ctx.nRedLow,    ctx.nRedHigh,
               ctx.nGreenLow,   ctx.nGreenHigh, ctx.nBlueLow,    ctx.nBlueHigh}
    {
        std::copy(ctx.aApplyAll, ctx.aApplyAll + kApplyAllSwitches, applyAll);
    }

    void Restore(EditorContext *ctx) const
    {
        ctx->fMaxAzimuth = reals[0];
        ctx->fUpperFov = reals[1];
        ctx->fLowerFov = reals[2];
        int32_t *const fields[12] = {&ctx->nResolution, &ctx->bBlend,    &ctx->nDisplayBits,
                                     &ctx->nJpegPaletteSize, &ctx->bChromaKey, &ctx->nPaintLevel,
                                     &ctx->nRedLow,     &ctx->nRedHigh,  &ctx->nGreenLow,
                                     &ctx->nGreenHigh,  &ctx->nBlueLow,  &ctx->nBlueHigh};
        for (int i = 0; i < 12; ++i)
            *fields[i] = ints[i];
        std::copy(applyAll, applyAll + kApplyAllSwitches, ctx->aApplyAll);
    }
};

// Reads the first line and recognises the form; false when there is none.
// The first line of the unversioned form is kept: it is its first record.
bool ReadForm(EditListRead &read)
{
    std::string line;
    if (!read.NextLine(&line))
        return false;
    read.form = FormOf(line);
    if (read.form == kUnversioned) {
        read.kept = line;
        read.hasKept = true;
    }
    return true;
}

// The lines of a versioned form before its records: the switches, and for
// version 4 the scene and the chroma key, stored in the project when apply
// is set and passed over otherwise.
void ReadPreamble(EditListRead &read, bool apply)
{
    std::string line;
    if (read.form == kVersion2b || read.form == kVersion3 || read.form == kVersion4) {
        if (read.NextLine(&line)) {
            if (line.find("AllButtons") == std::string::npos) {
                read.kept = line;
                read.hasKept = true;
            } else if (apply) {
                ReadSwitches(read, line);
            }
        }
    }
    if (read.form != kVersion4)
        return;
    if (apply)
        ReadScene(read);
    else if (read.NextLine(&line))
        read.NextLine(&line);
}

void ReadAll(EditListRead &read)
{
    if (!ReadForm(read))
        return;
    if (read.form == kUnversioned) {
        ReadUnversionedRecords(read);
        return;
    }
    ReadPreamble(read, true);
    ReadVersionedRecords(read);
}

// The kind and name of every record, in file order, read as ReadAll reads
// them.
void ListImages(EditListRead &read, std::vector<EditListImage> *images)
{
    if (!ReadForm(read))
        return;
    std::string line;
    if (read.form == kUnversioned) {
        while (static_cast<int>(images->size()) < kMaxSlots && read.NextLine(&line)) {
            const Scanned r = Scan(line, "dffddddds");
            if (r.Has(8) && IsImageKind(r.Int(0)))
                images->push_back({r.Int(0), r.name});
        }
        return;
    }
    ReadPreamble(read, false);
    for (int records = 0; records < kMaxRecords && read.NextLine(&line); ++records) {
        Record record;
        if (!ReadRecord(read, line, &record))
            return;
        if (IsImageKind(record.kind) && !record.first.name.empty())
            images->push_back({record.kind, record.first.name});
    }
}

} // namespace

int32_t ReadEditList(EditorContext *ctx, const char *path)
{
    EditListRead read;
    read.ctx = ctx;
    read.file = std::fopen(path, "r");
    if (read.file == nullptr)
        return svr_status_code(kSiteEditListOpen, SVR_FILE);
    // Taken before ClearSceneValues, so that a failed Commit can restore the values from before
    // the read and not the cleared ones.
    const SceneBackup backup(*ctx);
    ClearSceneValues(ctx);
    // Fills the working copy that the records are applied to; only Commit writes slots back to the
    // project.
    for (int i = 0; i < ctx->nSlots; ++i)
        read.work[i].slot = ctx->aSlot[i];
    ReadAll(read);
    std::fclose(read.file);
    // Reached however the reading ended, so a file that breaks off early still applies the records
    // completed up to that point.
    int32_t status = Commit(read);
    if (status != SVR_OK) {
        backup.Restore(ctx);
        return status;
    }
    // Set only on success; the rebuild itself is left to the caller, as LoadEditList does.
    ctx->bNeedsBuild = 1;
    return SVR_OK;
}

int32_t ReadEditListImages(const char *path, std::vector<EditListImage> *images)
{
    images->clear();
    EditListRead read;
    read.file = std::fopen(path, "r");
    if (read.file == nullptr)
        return svr_status_code(kSiteEditListOpen, SVR_FILE);
    ListImages(read, images);
    std::fclose(read.file);
    return SVR_OK;
}
