// Lines for the link-value parser: every form of link text the editor
// writes, and the numbers and spacings the parser must refuse or cut.
#include <string>

#include "fuzz/seed_maker/seed_makers.h"

namespace {

// One seed: name becomes the file name inside the target's folder, text the file's whole content.
struct Line {
    const char *name;
    const char *text;
};

// Names must be unique, since two rows with one name would be written to the same path and still
// both be counted. The numbers 0, 255 and 256 sit on and around the limits of one byte, and the
// 20-digit one is too large for 64 bits.
const Line kLines[] = {
    {"scene", "link_value 1 scene2.pan"},
    {"scene-upper", "link_value 12 ROOM.PAN"},
    {"page-html", "link_value 2 http://host/page.html"},
    {"page-htm", "link_value 3 http://host/noname.htm"},
    {"page-sound-music", "link_value 4 http://host/a.HTML ding.WAV tune.MID"},
    {"autoload", "link_value 5 @AUTOLOAD   next.pan"},
    {"sprite-absolute", "link_value 6 @SPRITE ID=bird Azim=10 Elev=-5 Size=2 Rate=3 Dist=0.5"},
    {"sprite-changes",
     "link_value 7 room.pan @SPRITE ID=fish dAzim=1.5 dElev=-2 dSize=0.1 dRate=-1 dDist=2e-3 "
     "Control=NULL"},
    {"sprite-bare", "link_value 8 @SPRITE ID="},
    {"external", "link_value 9 page.htm @EXTERNAL run this  command"},
    {"external-only", "link_value 10 @EXTERNAL"},
    {"empty-text", "link_value 11"},
    {"trailing-blanks", "link_value 13 text with blanks   \t "},
    {"tabs", "\tlink_value\t14\ttabs.pan"},
    {"in-a-name", "my_link_value 15 inside.pan"},
    {"highest", "link_value 255 last.pan"},
    {"zero", "link_value 0 zero.pan"},
    {"too-high", "link_value 256 high.pan"},
    {"many-digits", "link_value 000000000000000000000000000000000042 padded.pan"},
    {"huge", "link_value 99999999999999999999 huge.pan"},
    {"negative", "link_value -3 negative.pan"},
    {"no-number", "link_value abc.pan"},
    {"keyword-only", "link_value"},
    {"no-keyword", "link value 5 x.pan"},
};

} // namespace

void MakeLinkValueSeeds(SeedFolder &folder)
{
    for (const Line &line : kLines) {
        // The copy stops at the terminating null, so a seed holds neither a null nor a line end:
        // "link_value" alone gives 10 bytes, and each \t in the table is one real tab byte.
        const std::string text = line.text;
        AddSeed(folder, line.name, Bytes(text.begin(), text.end()));
    }
}
