// Reading and cutting control-file lines.
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/control/control_lines.h"

namespace {

// Collects lines until ReadControlLine returns false. The bytes go through fwrite with an explicit
// count, so a zero byte inside a test string reaches the file.
std::vector<std::string> Lines(const std::string &bytes)
{
    std::FILE *file = tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // A stream that was just written must be repositioned before it is read, and reading has to
    // start at the first byte.
    std::rewind(file);
    std::vector<std::string> lines;
    std::string line;
    while (ReadControlLine(file, &line))
        lines.push_back(line);
    std::fclose(file);
    return lines;
}

} // namespace

TEST(ControlLines, ControlCharactersEndLinesAndRunsAreSkipped)
{
    // The literal is split before "c" because c is a hex digit and would otherwise be taken into
    // the \x02 escape. The tab stays inside its line, while \x01 and \x02 end it.
    EXPECT_EQ(Lines("a.jpg 90\r\n\r\n\nb.jpg\t90\x01\x02" "c\n"),
              (std::vector<std::string>{"a.jpg 90", "b.jpg\t90", "c"}));
    EXPECT_EQ(Lines(""), std::vector<std::string>{});
    EXPECT_EQ(Lines("\n\r\n"), std::vector<std::string>{});
    // The length 3 is needed: without it the string would stop at the zero byte and hold only "x".
    EXPECT_EQ(Lines(std::string("x\0y", 3)), (std::vector<std::string>{"x", "y"}));
    // bytes of 128 and above belong to the line
    EXPECT_EQ(Lines("caf\xe9.jpg 90"), (std::vector<std::string>{"caf\xe9.jpg 90"}));
}

TEST(ControlLines, The255thCharacterStartsTheNextLine)
{
    // 254 + 3 = 257 characters without a line end: the first line takes the 254 a's, and "b", the
    // 255th character, opens the second.
    std::string longLine(254, 'a');
    longLine += "bcd";
    auto lines = Lines(longLine + "\nnext");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(254, 'a'));
    EXPECT_EQ(lines[1], "bcd");
    EXPECT_EQ(lines[2], "next");
}

TEST(ControlLines, CutIntoNameAndValue)
{
    // Outer blanks are dropped and the cut falls at the last run of blanks, so "side1.jpg side 30
    // 50" keeps "side1.jpg side 30" as the name. A line with no inner blank is all name.
    struct Case {
        const char *line, *name, *value;
    } cases[] = {
        {"side1.jpg side 30 50", "side1.jpg side 30", "50"},
        {"  \tpano.jpg   panorama  ", "pano.jpg", "panorama"},
        {"end", "end", ""},
        {"  end  ", "end", ""},
        {"my file.jpg 90", "my file.jpg", "90"},
        {"a\t\tb", "a", "b"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        ControlLineParts parts = CutControlLine(c.line);
        EXPECT_EQ(parts.name, c.name) << c.line;
        EXPECT_EQ(parts.value, c.value) << c.line;
    }
}

TEST(ControlLines, IgnoredLines)
{
    // A single character is too short to count, and a hash marks a comment only as the very first
    // character.
    EXPECT_TRUE(IsIgnoredControlLine("x"));
    EXPECT_TRUE(IsIgnoredControlLine("# a comment"));
    EXPECT_FALSE(IsIgnoredControlLine(" # not a comment"));
    EXPECT_FALSE(IsIgnoredControlLine("ab"));
}

TEST(ControlLines, NumbersAfterKeys)
{
    double number = 0;
    EXPECT_TRUE(NumberAfter("top angle=45.5", "angle=", &number));
    EXPECT_DOUBLE_EQ(number, 45.5);
    EXPECT_TRUE(NumberAfter("PaintLevel= 3 ChromaKey=1", "PaintLevel=", &number));
    EXPECT_DOUBLE_EQ(number, 3);
    EXPECT_FALSE(NumberAfter("PaintLevel=", "PaintLevel=", &number));
    EXPECT_FALSE(NumberAfter("PaintLevel=x", "PaintLevel=", &number));
    EXPECT_FALSE(NumberAfter("ChromaKey=1", "PaintLevel=", &number));
    EXPECT_FALSE(NumberAfter("Rate=inf", "Rate=", &number)) << "only finite numbers";

    size_t end = 0;
    // Offset 4 is the blank after "side". The end of one number is the start of the next search,
    // giving 30, then 50, then false; a start beyond the text also gives false.
    EXPECT_TRUE(LeadingNumber("side 30 50", 4, &number, &end));
    EXPECT_DOUBLE_EQ(number, 30);
    EXPECT_TRUE(LeadingNumber("side 30 50", end, &number, &end));
    EXPECT_DOUBLE_EQ(number, 50);
    EXPECT_FALSE(LeadingNumber("side 30 50", end, &number, &end));
    EXPECT_FALSE(LeadingNumber("abc", 10, &number, &end));
}

TEST(ControlLines, TruncationSaturates)
{
    EXPECT_EQ(TruncToInt(2.9), 2);
    EXPECT_EQ(TruncToInt(-2.9), -2);
    // Converting a double outside the range of int is undefined in C++, so the limits have to be
    // applied before the cast.
    EXPECT_EQ(TruncToInt(1e30), INT_MAX);
    EXPECT_EQ(TruncToInt(-1e30), INT_MIN);
}

TEST(ControlLines, LowerExtensionInPlace)
{
    // Only what follows the last dot is lowered, which leaves "Dir.X" alone; with no dot the whole
    // text is lowered.
    struct Case {
        const char *given, *lowered;
    } cases[] = {
        {"/Scenes/Hall.PAN", "/Scenes/Hall.pan"},
        {"Dir.X/PIC.JPG", "Dir.X/PIC.jpg"},
        {"NODOT", "nodot"},
        {"a.b.C", "a.b.c"},
    };
    for (const Case &c : cases) {
        std::string path = c.given;
        LowerExtension(path.data());
        EXPECT_EQ(path, c.lowered);
    }
}
