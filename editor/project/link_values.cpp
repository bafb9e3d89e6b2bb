// Link values in the editor: the control-file line, its decoding into the
// hot-spot table, and the texts composed back from the table.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/project/hot_spots.h"
#include "platform/memory.h"
#include "shared/control_text/link_line.h"

namespace {

// A link text with the places where its parts end. Decoding ends parts by
// cutting the text at chosen places; a part runs from its start to the
// first cut at or after it.
struct CutText {
    std::string text;
    // Offsets into text, in the order they were made and not sorted. The text itself is never
    // shortened, so an offset found before a cut stays good after it.
    std::vector<size_t> cuts;

    // Only the first match from `from` on is tried, and it counts only when the whole key lies
    // before end; a later match would end later still.
    size_t Find(const char *key, size_t from = 0, size_t end = std::string::npos) const
    {
        size_t at = text.find(key, std::min(from, text.size()));
        size_t keyEnd = at == std::string::npos ? at : at + std::strlen(key);
        return keyEnd <= std::min(end, text.size()) ? at : std::string::npos;
    }

    // The first of two spellings found.
    size_t FindEither(const char *lower, const char *upper) const
    {
        size_t at = Find(lower);
        return at != std::string::npos ? at : Find(upper);
    }

    // The nearest cut at or after start wins, whatever the order of the cuts. A cut equal to start
    // gives an empty part.
    size_t EndFrom(size_t start) const
    {
        size_t end = text.size();
        for (size_t cut : cuts)
            if (cut >= start)
                end = std::min(end, cut);
        return end;
    }

    std::string PartFrom(size_t start) const
    {
        // A keyword that ends the text puts start one past the end, where substr would throw;
        // after the clamp the part is empty.
        start = std::min(start, text.size());
        return text.substr(start, EndFrom(start) - start);
    }

    // The text ends before the keyword at `at` and the blank in front of it.
    void CutBefore(size_t at)
    {
        if (at == 0)
            return;
        // Just one blank is left out; a second one in front of it stays with the part.
        cuts.push_back(text[at - 1] == ' ' || text[at - 1] == '\t' ? at - 1 : at);
    }

    // The run of non-blank characters that ends `length` characters after
    // `at`.
    std::string NameEndingAt(size_t at, size_t length) const
    {
        // Walks back to a blank or the start of the text and pays no heed to cuts. In "a b.pan"
        // the extension is at 3, start stops at 2 and the result is "b.pan".
        size_t start = at;
        while (start > 0 && text[start - 1] != ' ' && text[start - 1] != '\t')
            --start;
        return text.substr(start, at + length - start);
    }
};

// Sets *field to a copy of text; false when the copy fails.
bool SetText(char **field, const std::string &text)
{
    // The old string goes first; a failed copy then leaves the field null instead of pointing at
    // freed memory.
    PlatFree(*field);
    *field = PlatStrdup(text.c_str());
    return *field != nullptr;
}

// Reads the number at offset `at`, up to the first character strtod cannot use. No number, an
// infinity, a NaN or a value beyond the float range gives 0, so the narrowing is defined for any
// input.
float NumberAt(const std::string &text, size_t at)
{
    const char *start = text.c_str() + std::min(at, text.size());
    char *end = nullptr;
    double value = std::strtod(start, &end);
    const bool usable = end != start && std::isfinite(value) && std::fabs(value) <= FLT_MAX;
    return usable ? static_cast<float>(value) : 0.0f;
}

// This form takes over the whole text: only a panorama name is looked for. Without the extension
// the entry is marked as autoload but gets no target, which still counts as success.
bool DecodeAutoLoad(const std::string &text, HotSpotEntry *entry)
{
    entry->bAutoLoad = 1;
    // The 10 characters are "@AUTOLOAD" and one blank, counted from the start of the text. The
    // bare keyword has only 9, and the min then keeps the pointer on the terminator.
    const std::string rest = SkipLinkBlanks(text.c_str() + std::min<size_t>(10, text.size()));
    size_t ext = rest.find(".pan");
    if (ext == std::string::npos)
        ext = rest.find(".PAN");
    if (ext == std::string::npos)
        return true;
    entry->bPanTarget = 1;
    return SetText(&entry->pszPanFile, rest.substr(0, ext + 4));
}

// The sprite values in the order they are composed.
struct SpriteKey {
    // Must be 5 characters long, since DecodeSprite reads the number 5 characters after the key's
    // start.
    const char *key;
    float HotSpotEntry::*value;
    // Points to the field that is 1 when a `d` stands before the key: the value is then a change,
    // not an absolute one.
    int32_t HotSpotEntry::*delta;
    bool positiveOnly; // an absolute value is written only when above 0
};

constexpr SpriteKey kSpriteKeys[] = {
    {"Azim=", &HotSpotEntry::fSpriteAzim, &HotSpotEntry::bAzimDelta, false},
    {"Elev=", &HotSpotEntry::fSpriteElev, &HotSpotEntry::bElevDelta, false},
    {"Size=", &HotSpotEntry::fSpriteSize, &HotSpotEntry::bSizeDelta, true},
    {"Rate=", &HotSpotEntry::fSpriteRate, &HotSpotEntry::bRateDelta, false},
    {"Dist=", &HotSpotEntry::fSpriteDist, &HotSpotEntry::bDistDelta, false},
};

// "@SPRITE ID=name" and its values, from 8 characters after the keyword.
bool DecodeSprite(CutText &link, size_t keyword, HotSpotEntry *entry)
{
    entry->bSpriteAction = 1;
    const size_t from = keyword + 8;
    // The range is fixed before this function makes any cut, so it reaches to the next keyword or
    // the end of the text and the values may come in any order.
    const size_t end = link.EndFrom(from);
    const size_t id = link.Find("ID=", from, end);
    if (id != std::string::npos)
        link.CutBefore(id);
    for (const SpriteKey &key : kSpriteKeys) {
        size_t at = link.Find(key.key, from, end);
        if (at == std::string::npos)
            continue;
        // In "@SPRITE ID=bird dAzim=10" the key is at 17 and the `d` at 16, so the cut falls on
        // the blank at 15. The name, which starts at 11, becomes "bird", and 10 is stored as a
        // change.
        const bool change = at > 0 && link.text[at - 1] == 'd';
        entry->*key.delta = change ? 1 : 0;
        link.CutBefore(change ? at - 1 : at);
        entry->*key.value = NumberAt(link.text, at + 5);
    }
    const size_t control = link.Find("Control=", from, end);
    if (control != std::string::npos) {
        entry->bReleaseControl = 1;
        link.CutBefore(control);
    }
    // The name is taken last, since any of the values above may be what ends it. A missing ID is
    // no failure; ComposeSprite writes "unknown" for a null name.
    return id == std::string::npos || SetText(&entry->pszSpriteId, link.PartFrom(id + 3));
}

// A target, audio or music file: the name that ends with its extension.
bool DecodeFile(const CutText &link, const char *lower, const char *upper, int32_t *flag,
                char **name)
{
    // The lower-case spelling is tried first over the whole text, and a mixed-case one is not
    // matched. An absent extension is no failure: flag and name stay as they were.
    size_t at = link.FindEither(lower, upper);
    if (at == std::string::npos)
        return true;
    *flag = 1;
    return SetText(name, link.NameEndingAt(at, 4));
}

// A page address ends after ".html" when the extension is spelled so, else
// after ".htm".
bool DecodePage(const CutText &link, HotSpotEntry *entry)
{
    size_t at = link.FindEither(".htm", ".HTM");
    if (at == std::string::npos)
        return true;
    entry->bUrlTarget = 1;
    const bool html = link.text.compare(at + 1, 4, "html") == 0 ||
                      link.text.compare(at + 1, 4, "HTML") == 0;
    return SetText(&entry->pszUrl, link.NameEndingAt(at, html ? 5 : 4));
}

// Decodes text into entry (cleared by the caller). False when a copy of a
// part cannot be allocated; the entry may then hold some parts.
bool Decode(const std::string &text, HotSpotEntry *entry)
{
    if (text.find("@AUTOLOAD") != std::string::npos)
        return DecodeAutoLoad(text, entry);
    CutText link{text, {}};
    const size_t sprite = link.Find("@SPRITE");
    const size_t external = link.Find("@EXTERNAL");
    // Both cuts are made before any part is read, so each keyword can end the other's part,
    // whichever comes first. In "@EXTERNAL calc @SPRITE ID=x" the cut at 14 leaves "calc" as the
    // command, which starts at 10.
    for (size_t keyword : {sprite, external})
        if (keyword != std::string::npos)
            link.CutBefore(keyword);
    if (!DecodeFile(link, ".pan", ".PAN", &entry->bPanTarget, &entry->pszPanFile) ||
        !DecodePage(link, entry) ||
        !DecodeFile(link, ".wav", ".WAV", &entry->bAudio, &entry->pszAudioFile) ||
        !DecodeFile(link, ".mid", ".MID", &entry->bMusic, &entry->pszMusicFile))
        return false;
    if (external != std::string::npos) {
        entry->bCommand = 1;
        if (!SetText(&entry->pszCommandLine, link.PartFrom(external + 10)))
            return false;
    }
    return sprite == std::string::npos || DecodeSprite(link, sprite, entry);
}

// A handle that resolves to a null record is reported as a null handle at the caller's site, so
// after SVR_OK the callers use *pano without a test.
int32_t LookUp(SvrHandle panorama, int32_t site, SvrPanoramaInfo **pano)
{
    void *record = nullptr;
    int32_t status = _SvrHandleToPanorama(panorama, &record);
    if (status != SVR_OK)
        return svr_status_byte(status);
    *pano = static_cast<SvrPanoramaInfo *>(record);
    return *pano != nullptr ? SVR_OK : svr_status_code(site, SVR_NULL_HANDLE);
}

// ---- Composing ----

// Text appended into a fixed buffer, cut when it is full.
class TextBuilder {
public:
    // Empties the buffer at once, so it must have room for at least one character.
    TextBuilder(char *buffer, size_t size) : m_buffer(buffer), m_size(size) { m_buffer[0] = '\0'; }

    bool Empty() const { return m_length == 0; }

    // Goes through "%s" so that a percent sign in a name is copied and not read as a format.
    void Add(const char *text) { Format("%s", text); }

    // The attribute's 2 and 3 count the hidden this pointer as argument 1.
    void Format(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (m_length + 1 >= m_size)
            return;
        va_list args;
        va_start(args, format);
        int written = std::vsnprintf(m_buffer + m_length, m_size - m_length, format, args);
        va_end(args);
        // vsnprintf returns the length it wanted, not the length it stored. With a size of 8 and 5
        // characters used, adding "abcd" stores 2 of them, and the min sets the length to 7
        // instead of 9.
        if (written > 0)
            m_length = std::min(m_length + static_cast<size_t>(written), m_size - 1);
    }

    // One blank between parts.
    void Separate()
    {
        if (!Empty())
            Add(" ");
    }

private:
    char *m_buffer;
    size_t m_size;
    size_t m_length = 0;
};

const char *OrDefault(const char *text, const char *fallback)
{
    return text != nullptr ? text : fallback;
}

void ComposeSprite(const HotSpotEntry &entry, TextBuilder &out)
{
    out.Separate();
    out.Add("@SPRITE ID=");
    out.Add(OrDefault(entry.pszSpriteId, "unknown"));
    // A change is written only when it is not 0.
    for (const SpriteKey &key : kSpriteKeys) {
        const float value = entry.*key.value;
        const bool change = entry.*key.delta != 0;
        // So an absolute azimuth of 0 is written as "Azim=0", while a size of 0 is left out.
        const bool write = change ? value != 0 : (!key.positiveOnly || value > 0);
        // A change of -5 in azimuth gives " dAzim=-5". %g keeps six significant digits, so
        // 12.34567 comes out as 12.3457.
        if (write)
            out.Format(" %s%s%g", change ? "d" : "", key.key, static_cast<double>(value));
    }
    if (entry.bReleaseControl != 0)
        out.Add(" Control=NULL");
}

// Some parts shut out others: autoload stands alone, a panorama goes before a page, and a sprite
// action before a command. An entry with none of the flags set leaves the buffer empty, which
// ComposeLinkValues takes as no link.
void Compose(const HotSpotEntry &entry, TextBuilder &out)
{
    if (entry.bAutoLoad != 0) {
        out.Add("@AUTOLOAD ");
        out.Add(OrDefault(entry.pszPanFile, "noname.pan"));
        return;
    }
    if (entry.bPanTarget != 0)
        out.Add(OrDefault(entry.pszPanFile, "noname.pan"));
    else if (entry.bUrlTarget != 0)
        out.Add(OrDefault(entry.pszUrl, kPlaceholderPage));
    if (entry.bAudio != 0) {
        out.Separate();
        out.Add(OrDefault(entry.pszAudioFile, "noname.wav"));
    }
    if (entry.bMusic != 0) {
        out.Separate();
        out.Add(OrDefault(entry.pszMusicFile, "noname.mid"));
    }
    if (entry.bSpriteAction != 0) {
        ComposeSprite(entry, out);
    } else if (entry.bCommand != 0) {
        // This blank is written even at the start of the text, unlike the one from Separate.
        out.Add(" @EXTERNAL ");
        if (entry.pszCommandLine != nullptr)
            out.Add(entry.pszCommandLine);
    }
}

void ReleaseLinkTexts(SvrPanoramaInfo *pano)
{
    for (int n = 1; n < SVR_LINK_SLOTS; ++n) {
        PlatFree(pano->apszLink[n]);
        // ParseEditorLinkValue takes a pointer that is not null as a link already defined, so a
        // freed slot has to be cleared.
        pano->apszLink[n] = nullptr;
    }
}

} // namespace

// The copy of the text and the decoded entry are made first, and the panorama's record is written
// only after DefineHotSpot has succeeded; a failure leaves its texts and nLastLink as they were.
int32_t ParseEditorLinkValue(EditorContext *ctx, SvrHandle panorama, const char *line)
{
    SvrPanoramaInfo *pano = nullptr;
    int32_t status = LookUp(panorama, kSiteLinkValue, &pano);
    if (status != SVR_OK)
        return status;
    if (line == nullptr)
        return svr_status_code(kSiteLinkValue, SVR_MISSING);
    LinkLineParts parts;
    // A number that already has a text is refused, so a second line for the same link fails with
    // SVR_LINK and the first one stays.
    if (!CutLinkLine(line, &parts) || pano->apszLink[parts.number] != nullptr)
        return svr_status_code(kSiteLinkValue, SVR_LINK);

    const std::string text(parts.text, parts.length);
    char *stored = PlatStrdup(text.c_str());
    HotSpotEntry entry = FreshHotSpotEntry();
    // Decode may have filled part of entry before it failed, so the failure path releases the
    // entry as well as the copy. After a success neither is released here.
    if (stored == nullptr || !Decode(text, &entry) ||
        DefineHotSpot(ctx, parts.number, &entry) != SVR_OK) {
        PlatFree(stored);
        ReleaseHotSpotEntry(&entry);
        return svr_status_code(kSiteLinkValue, SVR_OUT_OF_MEMORY);
    }
    pano->apszLink[parts.number] = stored;
    // The number of the line parsed last, which need not be the highest.
    pano->nLastLink = static_cast<uint8_t>(parts.number);
    return SVR_OK;
}

int32_t ComposeLinkValues(EditorContext *ctx, SvrHandle panorama)
{
    SvrPanoramaInfo *pano = nullptr;
    int32_t status = LookUp(panorama, kSiteComposeLinks, &pano);
    if (status != SVR_OK)
        return status;
    // The old texts go before any new one is made, so running out of memory leaves the panorama
    // with no link texts at all.
    ReleaseLinkTexts(pano);
    for (int n = 1; n < kHotSpotSlots; ++n) {
        HotSpotEntry &entry = ctx->aHotSpot[n];
        if (entry.pszLinkText == nullptr)
            continue;
        // The builder writes straight into the entry's own buffer, which must hold kLinkTextSize
        // bytes. Its old text is lost even when the entry composes to nothing.
        TextBuilder out(entry.pszLinkText, kLinkTextSize);
        Compose(entry, out);
        if (out.Empty())
            continue;
        pano->apszLink[n] = PlatStrdup(entry.pszLinkText);
        if (pano->apszLink[n] == nullptr) {
            ReleaseLinkTexts(pano);
            return svr_status_code(kSiteComposeLinks, SVR_OUT_OF_MEMORY);
        }
        // n only rises, so the highest number written remains. When nothing is composed the field
        // keeps its earlier value.
        pano->nLastLink = static_cast<uint8_t>(n);
    }
    return SVR_OK;
}
