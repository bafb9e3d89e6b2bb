// Link values in the editor: the statuses of the line parser, decoding into
// the hot-spot table, composing the panorama's texts back, and what an
// allocation failure leaves.
#include <string>

#include <gtest/gtest.h>

#include "editor/project/hot_spots.h"
#include "tests/editor_project/project_fixture.h"

namespace {

// Runs link_value lines through the editor's parser, which fills two stores together: the text in
// the panorama record and the decoded entry in the context's hot-spot table. Composition goes the
// other way and rebuilds the panorama's texts from the table. TearDown destroys the panorama
// before the fixture's members go, so the leak guard, declared first, outlives both stores. Tests
// that repeat a body for allocation failures must empty what it filled, because a number already
// in use is refused.
class LinkValuesTest : public testing::Test {
protected:
    // A fatal assertion here keeps the test body from running with a null handle.
    void SetUp() override { ASSERT_EQ(SvrCreatePanorama(&m_handle, 0), SVR_OK); }
    void TearDown() override { SvrDestroyPanorama(m_handle); }

    int32_t Parse(const std::string &line)
    {
        return ParseEditorLinkValue(ctx.get(), m_handle, line.c_str());
    }

    // Decodes text as hot spot n and returns its entry.
    const HotSpotEntry &Decoded(const std::string &text, int n = 9)
    {
        // EXPECT is used because a fatal assertion cannot stand in a function that returns a
        // value. The returned reference points into the live table, so each text needs a number
        // not used before.
        EXPECT_EQ(Parse("link_value " + std::to_string(n) + " " + text), SVR_OK) << text;
        return ctx->aHotSpot[n];
    }

    // The handle is the address of the panorama record itself, so the cast gives the tests a view
    // of the stored texts.
    SvrPanoramaInfo *pano() const { return static_cast<SvrPanoramaInfo *>(m_handle); }

    LeakGuard leaks;
    ContextPtr ctx = NewContext();
    SvrHandle m_handle = nullptr;
};

// Compares by content and keeps null apart from an empty text, a difference the decoder makes: a
// bare @EXTERNAL gives an empty command, not a null one.
std::string Text(const char *text)
{
    return text != nullptr ? text : "(null)";
}

// A status is a site number times 256 plus the kernel's code. The line parser reports as 5001 and
// the composer as 5002.
constexpr int32_t kLinkRefused = 5001 * 256 + SVR_LINK;

} // namespace

TEST_F(LinkValuesTest, StatusesOfTheLine)
{
    // The cases run in order on one panorama: the repeated number is refused because the first
    // case has already stored 5. Numbers 0 and 256 lie just outside the usable range.
    struct Case {
        const char *name;
        const char *line;
        int32_t status;
    } cases[] = {
        {"a fresh number", "link_value 5 next.pan", 0},
        {"number 0", "link_value 0 next.pan", kLinkRefused},
        {"number 256", "link_value 256 next.pan", kLinkRefused},
        {"a number of many digits", "link_value 99999999999999999999 a.pan", kLinkRefused},
        {"no number", "link_value next.pan", kLinkRefused},
        {"a negative number", "link_value -3 next.pan", kLinkRefused},
        {"the same number again", "link_value 5 other.pan", kLinkRefused},
        {"no keyword", "value 6 next.pan", kLinkRefused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parse(c.line), c.status);
    }
    ASSERT_NE(pano()->apszLink[5], nullptr);
    EXPECT_STREQ(pano()->apszLink[5], "next.pan") << "a refused line keeps the first text";
    EXPECT_STREQ(ctx->aHotSpot[5].pszPanFile, "next.pan");
    // The seven refused lines must not have defined anything, so the first one's entry is still
    // alone.
    EXPECT_EQ(ctx->nHotSpotCount, 1);
    EXPECT_EQ(ParseEditorLinkValue(ctx.get(), nullptr, "link_value 7 a.pan"),
              5001 * 256 + SVR_NULL_HANDLE);
    EXPECT_EQ(ParseEditorLinkValue(ctx.get(), m_handle, nullptr), 5001 * 256 + SVR_MISSING);
}

TEST_F(LinkValuesTest, TheKernelStepsStoreTheTrimmedText)
{
    // Blanks before the keyword and around the number are skipped and the tail is trimmed, but the
    // blank inside "room two.pan" belongs to the text.
    ASSERT_EQ(Parse("  link_value   12   room two.pan  \t\n"), SVR_OK);
    EXPECT_STREQ(pano()->apszLink[12], "room two.pan");
    EXPECT_EQ(pano()->nLastLink, 12);
    // A number without text stores an empty text and defines an empty entry.
    ASSERT_EQ(Parse("link_value 13\n"), SVR_OK);
    EXPECT_STREQ(pano()->apszLink[13], "");
    const HotSpotEntry &entry = ctx->aHotSpot[13];
    ASSERT_NE(entry.pszLinkText, nullptr);
    // Adding the seven flags checks in one go that none is set.
    EXPECT_EQ(entry.bPanTarget + entry.bUrlTarget + entry.bAudio + entry.bMusic + entry.bAutoLoad +
                  entry.bSpriteAction + entry.bCommand,
              0);
    // The change flags start at 1, so a value counts as relative until a key without the d prefix
    // says otherwise.
    EXPECT_EQ(entry.bAzimDelta, 1);
    EXPECT_EQ(entry.bDistDelta, 1);
    EXPECT_EQ(ctx->nHotSpotCount, 2);
    // The order array lists numbers as they were defined. The current hot spot is the latest one,
    // and its ordinal is its index in that array: 13 sits at 1.
    EXPECT_EQ(ctx->anHotSpotOrder[0], 12);
    EXPECT_EQ(ctx->anHotSpotOrder[1], 13);
    EXPECT_EQ(ctx->nCurHotSpot, 13);
    EXPECT_EQ(ctx->nCurHotSpotOrdinal, 1);
}

TEST_F(LinkValuesTest, DecodesEveryPart)
{
    struct Expected {
        int32_t pan, url, audio, music, autoLoad, sprite, command;
        const char *panFile, *page, *audioFile, *musicFile, *spriteId, *commandLine;
    };
    // The table shows the decoder's rules: endings match in either case, words without a known
    // ending are passed over, @EXTERNAL takes the rest of the line, and a part that is absent
    // leaves its text null.
    struct Case {
        const char *text;
        Expected expected;
    } cases[] = {
        {"next.pan", {1, 0, 0, 0, 0, 0, 0, "next.pan", nullptr, nullptr, nullptr, nullptr, nullptr}},
        {"go to rooms/NEXT.PAN now",
         {1, 0, 0, 0, 0, 0, 0, "rooms/NEXT.PAN", nullptr, nullptr, nullptr, nullptr, nullptr}},
        {"@AUTOLOAD   hall.pan",
         {1, 0, 0, 0, 1, 0, 0, "hall.pan", nullptr, nullptr, nullptr, nullptr, nullptr}},
        {"@AUTOLOAD", {0, 0, 0, 0, 1, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
        {"http://example.org/a.html",
         {0, 1, 0, 0, 0, 0, 0, nullptr, "http://example.org/a.html", nullptr, nullptr, nullptr,
          nullptr}},
        {"http://example.org/a.htm tune.wav",
         {0, 1, 1, 0, 0, 0, 0, nullptr, "http://example.org/a.htm", "tune.wav", nullptr, nullptr,
          nullptr}},
        {"door.pan knock.WAV theme.mid",
         {1, 0, 1, 1, 0, 0, 0, "door.pan", nullptr, "knock.WAV", "theme.mid", nullptr, nullptr}},
        {"door.pan @EXTERNAL notepad readme.txt",
         {1, 0, 0, 0, 0, 0, 1, "door.pan", nullptr, nullptr, nullptr, nullptr,
          "notepad readme.txt"}},
        {"@EXTERNAL", {0, 0, 0, 0, 0, 0, 1, nullptr, nullptr, nullptr, nullptr, nullptr, ""}},
        {"go.pan @SPRITE ID=cat dAzim=15",
         {1, 0, 0, 0, 0, 1, 0, "go.pan", nullptr, nullptr, nullptr, "cat", nullptr}},
        {"@SPRITE ID=bird Control=NULL",
         {0, 0, 0, 0, 0, 1, 0, nullptr, nullptr, nullptr, nullptr, "bird", nullptr}},
        {"@SPRITE", {0, 0, 0, 0, 0, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    };
    // Starts at 1 because 0 is refused, and counts up because a number can be parsed just once per
    // panorama.
    int n = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const HotSpotEntry &entry = Decoded(c.text, n++);
        const Expected &e = c.expected;
        EXPECT_EQ(entry.bPanTarget, e.pan);
        EXPECT_EQ(entry.bUrlTarget, e.url);
        EXPECT_EQ(entry.bAudio, e.audio);
        EXPECT_EQ(entry.bMusic, e.music);
        EXPECT_EQ(entry.bAutoLoad, e.autoLoad);
        EXPECT_EQ(entry.bSpriteAction, e.sprite);
        EXPECT_EQ(entry.bCommand, e.command);
        EXPECT_EQ(Text(entry.pszPanFile), Text(e.panFile));
        EXPECT_EQ(Text(entry.pszUrl), Text(e.page));
        EXPECT_EQ(Text(entry.pszAudioFile), Text(e.audioFile));
        EXPECT_EQ(Text(entry.pszMusicFile), Text(e.musicFile));
        EXPECT_EQ(Text(entry.pszSpriteId), Text(e.spriteId));
        EXPECT_EQ(Text(entry.pszCommandLine), Text(e.commandLine));
    }
}

TEST_F(LinkValuesTest, DecodesSpriteValuesAndTheirChangeFlags)
{
    // A key with a d in front, such as dElev, sets the change flag to 1; the plain key sets it to
    // 0. Control=NULL is the one key here that sets a flag and no number.
    const HotSpotEntry &entry =
        Decoded("@SPRITE ID=bird Azim=10 dElev=-5 Size=2.5 dRate=3 Dist=0.25 Control=NULL");
    EXPECT_EQ(Text(entry.pszSpriteId), "bird");
    EXPECT_FLOAT_EQ(entry.fSpriteAzim, 10);
    EXPECT_EQ(entry.bAzimDelta, 0);
    EXPECT_FLOAT_EQ(entry.fSpriteElev, -5);
    EXPECT_EQ(entry.bElevDelta, 1);
    EXPECT_FLOAT_EQ(entry.fSpriteSize, 2.5f);
    EXPECT_EQ(entry.bSizeDelta, 0);
    EXPECT_FLOAT_EQ(entry.fSpriteRate, 3);
    EXPECT_EQ(entry.bRateDelta, 1);
    EXPECT_FLOAT_EQ(entry.fSpriteDist, 0.25f);
    EXPECT_EQ(entry.bDistDelta, 0);
    EXPECT_EQ(entry.bReleaseControl, 1);

    // Numbers that are not finite, or beyond a float, are no values.
    const HotSpotEntry &odd = Decoded("@SPRITE ID=x Azim=nan Elev=1e300 Size=inf", 10);
    EXPECT_EQ(odd.fSpriteAzim, 0);
    EXPECT_EQ(odd.fSpriteElev, 0);
    EXPECT_EQ(odd.fSpriteSize, 0);
    // The key alone settles the flag: Azim has no d, so the flag is cleared even though its value
    // was rejected and stays 0.
    EXPECT_EQ(odd.bAzimDelta, 0);
}

TEST_F(LinkValuesTest, ComposedTextsReadBackTheSame)
{
    // These texts are already in the form the composer writes, so they can be compared character
    // by character. The last begins with a blank that parsing trims off and composing puts back,
    // which shows that the stored text was written anew.
    const char *texts[] = {
        "@AUTOLOAD hall.pan",
        "door.pan knock.wav theme.mid",
        "http://example.org/a.html",
        "http://example.org/a.htm tune.wav",
        "@SPRITE ID=bird Azim=10 dElev=-5",
        "go.pan @SPRITE ID=cat dAzim=15 Size=2 Control=NULL",
        "door.pan @EXTERNAL notepad readme.txt",
        " @EXTERNAL run.sh",
    };
    int n = 1;
    for (const char *text : texts)
        Decoded(text, n++);
    ASSERT_EQ(ComposeLinkValues(ctx.get(), m_handle), SVR_OK);
    n = 1;
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        ASSERT_NE(pano()->apszLink[n], nullptr);
        EXPECT_STREQ(pano()->apszLink[n], text);
        ++n;
    }
    EXPECT_EQ(pano()->nLastLink, 8);
}

TEST_F(LinkValuesTest, ComposesDefaultsAndPrecedence)
{
    auto define = [&](int n, HotSpotEntry entry) { ASSERT_EQ(DefineHotSpot(ctx.get(), n, &entry), 0); };
    HotSpotEntry placeholders = FreshHotSpotEntry();
    // Flags without names make the composer fill in its placeholders, one for each part.
    placeholders.bUrlTarget = placeholders.bAudio = placeholders.bMusic = 1;
    define(3, placeholders);
    HotSpotEntry both = FreshHotSpotEntry();
    // With both set, the sprite action wins and no @EXTERNAL is written. The rate loses its d
    // because its change flag is 0, and the size is left out for want of a value.
    both.bSpriteAction = both.bCommand = 1;
    both.bSizeDelta = 0;
    both.fSpriteRate = 0.1f;
    both.bRateDelta = 0;
    define(4, both);
    HotSpotEntry command = FreshHotSpotEntry();
    command.bPanTarget = command.bCommand = 1;
    define(5, command);
    HotSpotEntry autoLoad = FreshHotSpotEntry();
    // Auto-load writes a panorama name even though no panorama target is set, and the audio part
    // is left out.
    autoLoad.bAutoLoad = autoLoad.bAudio = 1;
    define(6, autoLoad);
    define(7, FreshHotSpotEntry());
    HotSpotEntry tiny = FreshHotSpotEntry();
    tiny.bSpriteAction = 1;
    // A tiny value still counts as set and is written with an exponent.
    tiny.fSpriteAzim = 1e-7f;
    define(2, tiny);

    pano()->apszLink[0] = PlatStrdup("entry 0 stays");
    // No hot spot 200 exists, so composing must remove this text, while number 0 lies outside the
    // composer's range and is kept.
    pano()->apszLink[200] = PlatStrdup("an earlier text");
    ASSERT_EQ(ComposeLinkValues(ctx.get(), m_handle), SVR_OK);
    EXPECT_STREQ(pano()->apszLink[0], "entry 0 stays");
    EXPECT_EQ(pano()->apszLink[200], nullptr);
    EXPECT_EQ(Text(pano()->apszLink[2]), "@SPRITE ID=unknown dAzim=1e-07");
    EXPECT_EQ(Text(pano()->apszLink[3]), std::string(kPlaceholderPage) + " noname.wav noname.mid");
    EXPECT_EQ(Text(pano()->apszLink[4]), "@SPRITE ID=unknown Rate=0.1");
    EXPECT_EQ(Text(pano()->apszLink[5]), "noname.pan @EXTERNAL ");
    EXPECT_EQ(Text(pano()->apszLink[6]), "@AUTOLOAD noname.pan");
    EXPECT_EQ(pano()->apszLink[7], nullptr) << "an empty text is not stored";
    EXPECT_STREQ(ctx->aHotSpot[7].pszLinkText, "");
    // The last link is the highest number with a stored text: 7 composed to nothing and 200 was
    // cleared, which leaves 6.
    EXPECT_EQ(pano()->nLastLink, 6);
}

TEST_F(LinkValuesTest, LongTextsAreCutAt255Characters)
{
    HotSpotEntry entry = FreshHotSpotEntry();
    entry.bCommand = 1;
    entry.pszCommandLine = PlatStrdup(std::string(400, 'x').c_str());
    ASSERT_EQ(DefineHotSpot(ctx.get(), 1, &entry), SVR_OK);
    ASSERT_EQ(ComposeLinkValues(ctx.get(), m_handle), SVR_OK);
    ASSERT_NE(pano()->apszLink[1], nullptr);
    // The lead-in " @EXTERNAL " takes 11 of the 255 characters, which leaves 244 for the command.
    EXPECT_EQ(std::string(pano()->apszLink[1]), " @EXTERNAL " + std::string(244, 'x'));
}

TEST_F(LinkValuesTest, AFailedParseChangesNothing)
{
    ForEachAllocationFailure(
        [&] {
            // Panorama, music and sprite name all need strings of their own, so the failure can
            // also fall after part of the entry is built.
            int32_t status = Parse("link_value 4 go.pan music.mid @SPRITE ID=a Azim=1");
            if (status != SVR_OK) {
                EXPECT_EQ(status, 5001 * 256 + SVR_OUT_OF_MEMORY);
                EXPECT_EQ(pano()->apszLink[4], nullptr);
                EXPECT_EQ(ctx->aHotSpot[4].pszLinkText, nullptr);
                EXPECT_EQ(ctx->aHotSpot[4].pszPanFile, nullptr);
                EXPECT_EQ(ctx->nHotSpotCount, 0);
            }
            // Both stores must be emptied by hand. Otherwise a run after a success would be
            // refused for the repeated number and not for lack of memory. Nulling the pointer also
            // keeps TearDown from freeing the text again.
            ReleaseHotSpots(ctx.get());
            PlatFree(pano()->apszLink[4]);
            pano()->apszLink[4] = nullptr;
        },
        [](long) {});
}

TEST_F(LinkValuesTest, AFailedCompositionLeavesNoTexts)
{
    auto releaseTexts = [&] {
        for (int n = 1; n < SVR_LINK_SLOTS; ++n) {
            PlatFree(pano()->apszLink[n]);
            pano()->apszLink[n] = nullptr;
        }
    };
    // Three entries, one apart from the others, let a failure strike after earlier texts have been
    // composed.
    for (int n : {2, 30, 31})
        Decoded("room" + std::to_string(n) + ".pan", n);
    // Parsing stored texts of its own; with those gone, whatever is found later came from the
    // composer.
    releaseTexts();
    ForEachAllocationFailure(
        [&] {
            int32_t status = ComposeLinkValues(ctx.get(), m_handle);
            if (status != SVR_OK) {
                EXPECT_EQ(status, 5002 * 256 + SVR_OUT_OF_MEMORY);
                // All or nothing: texts composed before the failure must be taken back too.
                for (int n = 1; n < SVR_LINK_SLOTS; ++n)
                    EXPECT_EQ(pano()->apszLink[n], nullptr);
            }
            releaseTexts();
        },
        [](long) {});
}

TEST_F(LinkValuesTest, ADefinitionAgainReplacesTheEntryAndKeepsItsPlace)
{
    // Defining 8 again directly is allowed, unlike parsing the same number twice. It keeps
    // position 0, so the order stays 8, 5 with a count of 2, and the current ordinal goes back to
    // 0.
    for (int n : {8, 5, 8}) {
        HotSpotEntry entry = FreshHotSpotEntry();
        entry.bPanTarget = 1;
        entry.pszPanFile = PlatStrdup(("room" + std::to_string(n) + ".pan").c_str());
        ASSERT_EQ(DefineHotSpot(ctx.get(), n, &entry), SVR_OK);
    }
    EXPECT_EQ(ctx->nHotSpotCount, 2);
    EXPECT_EQ(ctx->anHotSpotOrder[0], 8);
    EXPECT_EQ(ctx->anHotSpotOrder[1], 5);
    EXPECT_EQ(ctx->nCurHotSpot, 8);
    EXPECT_EQ(ctx->nCurHotSpotOrdinal, 0);
}
