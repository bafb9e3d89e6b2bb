// Scene texts for the control-file target, which reads them in a folder of
// four small TIFF files: a.tif and b.tif (colour, 12 x 8 and 8 x 12), p.tif
// (palette, 10 x 10) and top.tif (colour, 6 x 6). Every block kind, rule and
// setting, caps with angles, side lines, sprite lines with behaviours and
// settings, link values of every form, and the errors that end a read.
// Each scene goes in as a cylindrical and as an octahedral panorama, and
// once more with the target's other reads and render flags; a few with
// every set of render flags.
#include <string>

#include "fuzz/input_modes.h"
#include "fuzz/seed_maker/seed_makers.h"

namespace {

// One row of the table: name becomes the stem of each seed name made from the row, and text is the
// control file itself. Both are plain literals, so a row costs nothing to add, but text ends at
// its first NUL: a scene that needs a zero byte can't be written in this form.
struct Scene {
    const char *name;
    const char *text;
    // Last, with a default, so that a row of two strings leaves it out. Setting it adds fourteen
    // seeds to the three that a scene gets anyway.
    bool everyRender = false; // also with each set of render flags
};

// The position of a row matters: it is the number handed to ExtraMode, so a row put in the middle
// shifts the "-mixed" mode of the rows after it, while one added at the end leaves the others as
// they were. Adjacent literals join with nothing between them, so each line of a scene needs its
// own \n. Where a hex escape comes before a letter from a to f, the literal has to be split, as in
// "\x02" "a.tif", or the letter would be read as part of the escape.
const Scene kScenes[] = {
    // Image lines outside any block: the simplest control file.
    {"four-plain", "a.tif 90\nb.tif 90\na.tif 90\nb.tif 90\n", true},
    {"side-extents", "begin_color\n"
                     "a.tif side 30 50\n"
                     "b.tif side 45 45 vdiff=3\n"
                     "b.tif side 10 80 vdiff=-2\n"
                     "a.tif side 60 25\n"
                     "end\n"},
    {"panoramic-layers",
     "maximum_angle 180\nupper_fov 30\nlower_fov 25\n"
     "begin_color\np.tif panorama\nend\n"
     "begin_depth\np.tif panorama\nend\n"
     "begin_link\np.tif panorama\nend\n"
     "top.tif topangle=40\np.tif bottomangle=-35\n",
     true},
    {"colour-panorama-caps", "a.tif panorama\ntop.tif top\nb.tif bottomangle=20\n"},
    {"partial-turn", "begin_color\na.tif 90\nb.tif 90\na.tif 90\nend\n"},
    {"partial-below-maximum", "maximum_angle 300\nbegin_color\na.tif 60\nb.tif 60\nend\n"},
    {"faces-depth-link",
     "begin_color\n"
     "a.tif side 45 45\nb.tif side 45 45\na.tif side 45 45\nb.tif side 45 45\n"
     "top.tif topangle=30\ntop.tif bottom\n"
     "end\n"
     "begin_depth\na.tif 90\nb.tif 90\na.tif 90\nb.tif 90\nend\n"
     "begin_link\np.tif side 20 40\np.tif side 45 45\nend\n"
     "link_value 3 other.pan\n",
     true},
    {"faces-link-from-sides", "begin_color\na.tif 90\nb.tif 90\na.tif 90\nb.tif 90\nend\n"
                              "begin_link\np.tif 90\np.tif 90\np.tif 90\np.tif 90\nend\n"},
    {"faces-then-narrow-side",
     "begin_color\na.tif 90\nb.tif 90\na.tif side 30 30\nb.tif 45\nend\n"},
    // Caps read before the sides that are projected next to them.
    {"caps-before-sides", "top.tif topangle=40\nb.tif bottomangle=30\n"
                          "begin_color\na.tif 90\nb.tif 90\na.tif 90\nb.tif 90\nend\n"},
    {"palette-caps-before-sides", "p.tif top\np.tif bottomangle=20\n"
                                  "p.tif 90\np.tif 90\np.tif 90\np.tif 90\n"},
    {"palette-faces", "begin_color\np.tif 90\np.tif 90\np.tif 90\np.tif 90\np.tif top\n"
                      "p.tif bottom\nend\n"},
    {"five-faces", "begin_color\na.tif 90\nb.tif 90\na.tif 90\nb.tif 90\na.tif 90\nend\n"},
    {"faces-link-panorama", "begin_color\na.tif 90\nb.tif 90\na.tif 90\nb.tif 90\nend\n"
                            "begin_link\np.tif panorama\nend\ntop.tif top\n"},
    {"background-blocks", "begin_background\nbegin_color\na.tif 120\nb.tif 120\na.tif 120\nend\n"
                          "begin_depth\np.tif panorama\nend\nend\n"
                          "begin_background\nbegin_link\na.tif side 80 80\nend\nend\n"},
    {"settings", "JpegDisplayBits=24 PaintLevel=3 ChromaKey=1 RedLow=10 RedHigh=200 "
                 "GreenLow=5 GreenHigh=250 BlueLow=0 BlueHigh=255\n"
                 "nBitsPerPixel=8\nJpeg8bNumColors=300\nJpegPaletteSize=2\n"
                 "begin_color\nJpegPaletteSize=64\nb.tif 120\na.tif 120\nb.tif 120\nend\n"},
    {"display-24", "nBitsPerPixel=24\nJpegDisplayBits=16\np.tif 90\np.tif 90\np.tif 90\np.tif 90\n"
                   "p.tif topangle=10\n"},
    {"palette-merge",
     "begin_color\np.tif panorama\nend\np.tif top\np.tif bottomangle=15\n"
     "begin_sprite\nbegin_color\np.tif 1 2\np.tif 2*5 1 Rate=3\nend\nend\n",
     true},
    {"palette-sides", "p.tif 120\np.tif 120\np.tif 120\np.tif top\n"
                      "begin_sprite\nbegin_color\np.tif 1 2\nend\nend\n"},
    {"palette-cap-colour", "p.tif panorama\ntop.tif top\n"},
    {"sprites",
     "a.tif panorama\n"
     "begin_sprite\n"
     "begin_color\n"
     "p.tif 1 2 PaintLevel=2 ChromaKey=0 RedLow=1 RedHigh=2 GreenLow=3 GreenHigh=4 "
     "BlueLow=5 BlueHigh=6\n"
     "a.tif 2*3 1 Rate=5 Size=2 Azim=10 Elev=-5 Dist=0.5\n"
     "b.tif 2*2*2 3 Size=0 VideoRewind=4\n"
     "top.tif 4 100 Azim=350.5 Elev=12\n"
     "p.tif 0 200 Rate=-1\n"
     "kinovideo 1 1\n"
     "kinovideo.avi 3 2\n"
     "p.tif x*2 1\n"
     "p.tif 1*2*3*4 1\n"
     "p.tif 2\n"
     "end\n"
     "begin_depth\np.tif 1 2\na.tif 2*3 1\nend\n"
     "begin_link\np.tif 1 2\na.tif 2*3 1\nend\n"
     "end\n",
     true},
    {"many-sprites", "a.tif panorama\nbegin_sprite\nbegin_color\n"
                     "p.tif 1 0\np.tif 1 1\np.tif 1 2\np.tif 1 3\np.tif 1 100\np.tif 1 200\n"
                     "p.tif 2 2\np.tif 3 2\np.tif 4 2\np.tif 5 2\np.tif 6 2\np.tif 7 2\n"
                     "p.tif 8 2\np.tif 9 2\np.tif 10 2\np.tif 11 2\np.tif 12 2 Azim=5\n"
                     "p.tif 13 2 Azim=9\nend\nend\n"},
    {"sprites-before-faces", "begin_sprite\nbegin_color\na.tif 2 2 Azim=30\nb.tif 1 1 Azim=300\n"
                             "end\nend\n"
                             "begin_color\na.tif 90\nb.tif 90\na.tif 90\nb.tif 90\nend\n"},
    {"video-strip", "p.tif panorama\nbegin_sprite\nbegin_color\nblack24.tif 6 2\nend\nend\n"},
    {"link-values", "p.tif panorama\n"
                    "link_value 1 scene2.pan\n"
                    "link_value 2 http://host/page.html sound.wav\n"
                    "link_value 3 @AUTOLOAD next.pan\n"
                    "link_value 4 room.PAN tune.mid @SPRITE ID=bird Azim=10 dElev=-5 Size=2 "
                    "dSize=1 Rate=3 dDist=0.5 Control=NULL\n"
                    "link_value 5 page.htm @EXTERNAL run this command\n"
                    "link_value 6\n"
                    "link_value\t7\ttabs.pan\t\n"
                    "  link_value 8 leading.pan   \n"
                    "link_value 255 last.pan\n"
                    "begin_color\nlink_value 9 inside.pan\nend\n"},
    {"link-zero", "p.tif panorama\nlink_value 0 zero.pan\n"},
    {"link-256", "p.tif panorama\nlink_value 256 high.pan\n"},
    {"link-twice", "p.tif panorama\nlink_value 5 first.pan\nlink_value 5 second.pan\n"},
    {"link-no-number", "p.tif panorama\nlink_value abc.pan\n"},
    {"angle-settings", "maximum_angle 800\nmaximum_angle -5\nmaximum_angle\nupper_fov 61\n"
                       "upper_fov 60\nlower_fov 0\nlower_fov 60.5\nupper_fov abc\n"
                       "a.tif 90\nb.tif 90\na.tif 90\nb.tif 90\n"},
    {"cap-angles", "a.tif panorama\ntop.tif topangle=abc\ntop.tif topangle=30\n"
                   "top.tif bottomangle=1e40\ntop.tif bottomangle=-90\n"},
    {"comments-and-blanks", "# a comment\n #not a comment 12\n\n\r\n\tb.tif 90\r\na.tif\t90\r\n"
                            "x\n\x01\x02"
                            "a.tif 90\x03"
                            " b.tif 90\n"},
    // A comment of 254 characters: the image line after it is a line of its own.
    {"long-line", "a.tif 90\n#"
                  "-------------------------------------------------------------------------"
                  "-------------------------------------------------------------------------"
                  "-------------------------------------------------------------------------"
                  "----------------------------------"
                  "b.tif 90\na.tif 90\nb.tif 90\n"},
    {"side-keyword-in-file", "a.tif side 40 40\nb.tif side 40 40\nmy_side.tif side 40 40\n"},
    {"side-keyword-only", "sidewalk.tif 90\n"},
    {"keyword-end-in-name", "legend.tif 90\n"},
    {"missing-files", "none.gif 90\n"},
    {"missing-jpeg", "A.JPG 90\n"},
    {"stub-names", "x.bmp 90\n"},
    // Each of these ends the read with its status.
    {"side-past-projection", "a.tif side 100 20\n"},
    {"side-negative", "a.tif side -5 40\n"},
    {"side-zero", "a.tif side 0 0\n"},
    {"side-too-wide", "a.tif side 180 10\n"},
    {"side-one-extent", "a.tif side 40\n"},
    {"plain-zero-width", "a.tif 0\n"},
    {"plain-too-wide", "a.tif 180\n"},
    {"plain-no-width", "a.tif\n"},
    {"panorama-after-sides", "begin_color\na.tif side 20 20\np.tif panorama\nend\n"},
    {"end-at-top", "end\n"},
    {"sprite-in-block", "begin_color\nbegin_sprite\n"},
    {"background-in-sprites", "begin_sprite\nbegin_background\n"},
    {"layer-in-layer", "begin_color\nbegin_depth\n"},
    {"open-at-end", "p.tif panorama\nbegin_link\np.tif side 30 30\n"},
    {"sprite-end-twice", "p.tif panorama\nbegin_sprite\nend\nend\n"},
    {"empty", ""},
};

// Turns a scene's text into the raw bytes of a seed. The terminating NUL is not included, so the
// "empty" scene gives no bytes at all.
Bytes SceneBytes(const char *text)
{
    // A named string, because the range below needs begin and end of the same object.
    const std::string scene = text;
    return Bytes(scene.begin(), scene.end());
}

// Beside the two panorama types, one more mode byte per scene varies the
// target's other reads, the render flags and the view.
uint8_t ExtraMode(int scene)
{
    // The remainder by 3 walks through one read, the other, then both, so at least one of the two
    // bits is set in a mixed seed. That sets these seeds apart from the other modes built in this
    // file, which set neither by name.
    const uint8_t reads = scene % 3 == 0   ? kModeReadTwice
                          : scene % 3 == 1 ? kModeImageAfter
                                           : kModeReadTwice | kModeImageAfter;
    // Parity picks the panorama type. As 2 and 3 have no common factor, six scenes in a row meet
    // each pairing of type and extra reads once.
    const uint8_t type = scene % 2 == 0 ? 0 : kModeOctahedral;
    // The view fills the top two bits: 0 to 3 shifted by 6 gives 0, 64, 128 or 192, which still
    // fits a byte. Dividing by 3 first holds the view for three scenes, long enough for the reads
    // to go through their cycle, so twelve scenes in a row cover every pairing of view and reads.
    // Scene 12 starts again at view 0.
    const uint8_t view = static_cast<uint8_t>((scene / 3 % 4) << 6);
    // Halving the index gives scenes 2k and 2k + 1 the same flags argument but different panorama
    // types. Scene 7, for example, gets kModeImageAfter, kModeOctahedral, RenderFlagsMode(3) and
    // view 2, which is 128. The parts are joined with OR, so they must keep to separate bits of
    // the mode byte; the result is an int and is cast back.
    return static_cast<uint8_t>(reads | type | RenderFlagsMode(scene / 2) | view);
}

// Adds the same text under each flags value for both panorama types, fourteen seeds in all, with
// names such as "four-plain-cylinder-flags-1".
void AddEveryRender(SeedFolder &folder, const std::string &name, const Bytes &text)
{
    // 1 to 7 are the non-zero combinations of three bits. Zero is left out because the caller has
    // already added the scene in both panorama types with no flags set.
    for (int flags = 1; flags < 8; ++flags) {
        const std::string suffix = "-flags-" + std::to_string(flags);
        AddModedSeed(folder, name + "-cylinder" + suffix, RenderFlagsMode(flags), text);
        AddModedSeed(folder, name + "-octahedral" + suffix,
                     static_cast<uint8_t>(kModeOctahedral | RenderFlagsMode(flags)), text);
    }
}

} // namespace

// Goes through the table once in order. A scene yields three seeds, or seventeen when everyRender
// is set, and they share the same text and differ only in name and mode byte.
void MakeControlFileSeeds(SeedFolder &folder)
{
    // Counts rows for ExtraMode, since the range-based loop gives no position.
    int index = 0;
    for (const Scene &scene : kScenes) {
        const Bytes text = SceneBytes(scene.text);
        // A std::string, so that + appends the suffixes; two C strings can't be added.
        const std::string name = scene.name;
        AddModedSeed(folder, name + "-cylinder", 0, text);
        AddModedSeed(folder, name + "-octahedral", kModeOctahedral, text);
        // The index moves on here, outside any condition, so it goes up by exactly one per scene
        // and stays equal to the row's position in the table.
        AddModedSeed(folder, name + "-mixed", ExtraMode(index++), text);
        if (scene.everyRender)
            AddEveryRender(folder, name, text);
    }
}
