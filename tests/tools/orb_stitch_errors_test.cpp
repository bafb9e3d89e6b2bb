// orb-stitch's failures: every error names the file and the reason, exits
// with 1 and leaves nothing in the folder but what was there; usage errors
// exit with 2; Ctrl-C during the alignment exits with 130, writing nothing.
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/orb_stitch_fixture.h"

namespace {

// A folder with two small photographs, a file that is no picture and a
// sub-folder.
class StitchFolder : public testing::Test {
protected:
    // The checks run in SetUp because a fixture that could not be written would make the later
    // failures misleading; a failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        photos = WriteRing(EvenRing(3, 96, 72, 150), folder, "photo", ".jpg");
        ASSERT_EQ(photos.size(), 3u);
        // The name promises a picture and the content is plain text, so the refusal has to come
        // from reading the file.
        ASSERT_TRUE(WriteBytes(folder.Path("notes.jpg"), Bytes{'n', 'o', 't', 'e', 's'}));
        ASSERT_EQ(mkdir(folder.Path("sub").c_str(), 0755), 0);
        ASSERT_TRUE(WriteBytes(folder.Path("scene.pan"), Bytes{'b', 'e', 'g', 'i', 'n', '_', 'c',
                                                             'o', 'l', 'o', 'r', '\n'}));
        // Taken last, once the whole folder is in place, so a later difference can come only from
        // the program or the test body.
        before = NamesIn(folder.Path(""));
    }

    ScratchFolder folder;
    // File names without the folder, as WriteRing returns them.
    std::vector<std::string> photos;
    std::set<std::string> before;
};

struct Failure {
    const char *name;
    std::vector<std::string> args;  // "@" stands for the three photographs
    int status;
    const char *message;            // a part of standard error
};

// Joins the prepared folder with one row of the table, so each failure starts from a fresh folder
// of its own.
class StitchFails : public StitchFolder, public testing::WithParamInterface<Failure> {};

TEST_P(StitchFails, SaysWhyAndWritesNothing)
{
    std::vector<std::string> args;
    // For example, {"@", "sub"} becomes photo0.jpg, photo1.jpg, photo2.jpg, sub.
    for (const std::string &arg : GetParam().args) {
        if (arg == "@")
            args.insert(args.end(), photos.begin(), photos.end());
        else
            args.push_back(arg);
    }
    const ToolRun run = RunStitch(folder, args);
    EXPECT_EQ(run.status, GetParam().status) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    // Compares names, not contents: a new, removed or renamed entry fails the test. RunStitch
    // captures the output in another folder, so the captured files do not count here.
    EXPECT_EQ(NamesIn(folder.Path("")), before) << run.err;
}

// The names many0.jpg to many32.jpg, one more than the 32 photographs the program is expected to
// take. No such files are created, so the expected message also requires the count to be checked
// before the files are looked for.
std::vector<std::string> ManyPhotographs()
{
    std::vector<std::string> names;
    for (int i = 0; i < 33; ++i)
        names.push_back("many" + std::to_string(i) + ".jpg");
    return names;
}

// Rows with status 1 concern files, rows with status 2 the command line itself. The first field
// becomes part of the test's name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Errors, StitchFails,
    testing::Values(
        Failure{"Missing", {"photo0.jpg", "gone.jpg"}, 1, "gone.jpg: missing"},
        Failure{"NotAnImage", {"@", "notes.jpg"}, 1, "notes.jpg: not an image"},
        Failure{"NotAFile", {"@", "sub"}, 1, "sub: not a file"},
        Failure{"TooManyPhotographs", ManyPhotographs(), 1, "many32.jpg: too many photographs"},
        Failure{"CapTooMany", [] { auto m = ManyPhotographs(); m.pop_back(); m.push_back("--top");
                                   // Dropping many32.jpg leaves 32 names, so the cap photo0.jpg is
                                   // the 33rd picture: caps count towards the same limit.
                                   m.push_back("photo0.jpg"); return m; }(),
                1, "photo0.jpg: too many photographs"},
        Failure{"MissingCap", {"@", "--bottom", "down.jpg"}, 1, "down.jpg: missing"},
        Failure{"NoOutputFolder", {"@", "-o", "nowhere/pano.jpg"}, 1,
                "nowhere/pano.jpg: the output folder"},
        Failure{"OutputFolderIsAFile", {"@", "-o", "photo0.jpg/pano.jpg"}, 1, "output folder"},
        Failure{"EditListFolder", {"@", "--edit-list", "nowhere/ring.edt"}, 1,
                "nowhere/ring.edt: the output folder"},
        Failure{"BrokenControlFile", {"scene.pan"}, 1, "scene.pan: the control file cannot be read"},
        Failure{"EditListWithoutImages", {"sub.edt"}, 1, "sub.edt: missing"},
        Failure{"NoFiles", {}, 2, "FILES is required"},
        Failure{"UnknownSearch", {"@", "--search", "sideways"}, 2, "--search"},
        Failure{"UnknownPattern", {"@", "--pattern", "huge"}, 2, "--pattern"},
        Failure{"FocalAndFov", {"@", "--focal-length", "20", "--hfov", "60"}, 2, "excludes"},
        Failure{"WrapAndOpen", {"@", "--wrap", "--open"}, 2, "excludes"},
        Failure{"BadFilm", {"@", "--film", "36by24"}, 2, "--film"},
        Failure{"BadResolution", {"@", "--resolution", "1000"}, 2, "--resolution"},
        Failure{"OutputFormat", {"@", "-o", "pano.png"}, 2, ".jpg or .tif"},
        Failure{"EditListName", {"@", "--edit-list", "ring.txt"}, 2, ".edt"},
        Failure{"ControlFileAndPhotographs", {"scene.pan", "photo0.jpg"}, 2, "control file"},
        Failure{"UnknownOption", {"@", "--sharpen"}, 2, "--sharpen"},
        Failure{"WrapTwoPhotographs", {"photo0.jpg", "photo1.jpg", "--wrap"}, 2, "--wrap"}),
    [](const testing::TestParamInfo<Failure> &param) { return std::string(param.param.name); });

TEST_F(StitchFolder, UnreadablePhotographIsNamed)
{
    // Permission bits do not stop root from reading, so the failure could not be provoked.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    // The folder can still be cleaned up afterwards, since deleting a file needs write permission
    // on its folder and not on the file.
    ASSERT_EQ(chmod(folder.Path("photo1.jpg").c_str(), 0), 0);
    const ToolRun run = RunStitch(folder, photos);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("photo1.jpg: unreadable"), std::string::npos) << run.err;
    EXPECT_EQ(NamesIn(folder.Path("")), before);
}

// Three strips of 24000 x 6 pixels, 120 degrees each, close into a panorama
// of some 87000 columns: more than JPEG holds, not more than TIFF does.
TEST(OrbStitchSize, PanoramaTooLargeForJpegIsRefused)
{
    ScratchFolder folder;
    RgbPicture strip;
    strip.width = 24000;
    strip.height = 6;
    // One uniform grey, 24000 * 6 * 3 = 432000 bytes, so the strips hold no detail that a search
    // could line up.
    strip.rgb.assign(static_cast<size_t>(strip.width) * strip.height * 3, 100);
    std::vector<std::string> args;
    for (int i = 0; i < 3; ++i) {
        args.push_back("strip" + std::to_string(i) + ".tif");
        ASSERT_TRUE(WriteRingTiff(folder.Path(args.back()), strip));
    }
    args.insert(args.end(), {"--hfov", "120", "--search", "off"});
    const std::set<std::string> before = NamesIn(folder.Path(""));
    // No -o is given, so the refusal is expected to name the default output, panorama.jpg.
    ToolRun run = RunStitch(folder, args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("panorama.jpg: the panorama is "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("too large for JPEG"), std::string::npos) << run.err;
    EXPECT_EQ(NamesIn(folder.Path("")), before);

    // The same strips and options with a TIFF output must succeed, which ties the refusal above to
    // the format and not to the input.
    args.insert(args.end(), {"-o", "wide.tif"});
    run = RunStitch(folder, args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Exists(folder.Path("wide.tif")));
}

TEST(OrbStitchHelp, HelpAndVersionExitZero)
{
    ScratchFolder folder;
    // Neither flag comes with photographs, although a run without files is otherwise a usage error
    // with status 2.
    for (const char *flag : {"--help", "--version"}) {
        const ToolRun run = RunStitch(folder, {flag});
        EXPECT_EQ(run.status, 0) << flag;
        EXPECT_TRUE(NamesIn(folder.Path("")).empty());
    }
}

// Ctrl-C once the alignment has started: the worker is stopped, nothing is
// written, the exit status is 130.
TEST(OrbStitchInterrupt, CtrlCDuringAlignmentWritesNothing)
{
    ScratchFolder folder;
    std::vector<std::string> args = WriteRing(EvenRing(8, 800, 600, 60), folder, "photo", ".jpg");
    ASSERT_EQ(args.size(), 8u);
    args.insert(args.end(), {"--hfov", "60", "--pattern", "large", "--edit-list", "ring.edt"});
    const std::set<std::string> before = NamesIn(folder.Path(""));
    // The error text goes to a second folder, so stderr.txt does not appear in the comparison of
    // names at the end.
    const ScratchFolder capture;
    const std::string errPath = capture.Path("stderr.txt");
    const pid_t child = StartTool(ORB_STITCH_PROGRAM, args, folder.Path(""), "/dev/null", errPath);
    ASSERT_GT(child, 0);
    // Bounds the wait if the stage never shows up. The steady clock is not moved by changes of the
    // system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool aligning = false;
    while (!aligning && std::chrono::steady_clock::now() < deadline) {
        // The leading newline accepts the word only at the start of a line after the first one,
        // not inside some other message.
        aligning = TextOfFile(errPath).find("\nalign ") != std::string::npos;
        if (!aligning)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(aligning) << TextOfFile(errPath);
    kill(child, SIGINT);
    const int status = WaitTool(child);
    // Read after the child has ended, so its last words are in the file.
    const std::string err = TextOfFile(errPath);
    // 130 is the shell's convention for an interrupt: 128 plus signal number 2.
    EXPECT_EQ(status, 130) << err;
    // A finished alignment would mean that the signal came too late and the test had not shown an
    // interruption during that stage.
    EXPECT_EQ(err.find("\nalign    100%"), std::string::npos) << "the alignment ran to its end";
    EXPECT_NE(err.find("interrupted: nothing written"), std::string::npos) << err;
    EXPECT_EQ(NamesIn(folder.Path("")), before);
}

} // namespace

namespace {

// Everything the program writes to a terminal (standard error on a pty).
std::string RunOnTerminal(const ScratchFolder &folder, const std::vector<std::string> &args)
{
    // The words are prepared before the fork, which leaves the child little more to do than change
    // folder and start the program.
    std::vector<std::string> words = CommandWords(ORB_STITCH_PROGRAM, args);
    std::vector<char *> argv = ArgvOf(words);
    int master = -1;
    // forkpty makes the new terminal the child's standard input, output and error, so the text
    // holds both output streams in the order written.
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        if (chdir(folder.Path("").c_str()) == 0)
            execv(argv[0], argv.data());
        // _exit skips the exit handlers and buffered output that the child inherited from the test
        // program; 127 is the shell's status for a command that could not be started.
        _exit(127);
    }
    std::string text;
    char buffer[4096];
    // Once the child has closed its side, Linux reports an error on the master rather than end of
    // file; either ends the loop. Reading comes before waiting, because a child facing a full
    // terminal buffer would block and never exit.
    for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    close(master);
    WaitTool(child);
    return text;
}

// On a terminal each stage keeps one line: redrawn in place with its bar,
// percentage, time elapsed and time left, ending at 100 percent.
TEST(OrbStitchProgress, OneLinePerStageOnATerminal)
{
    ScratchFolder folder;
    std::vector<std::string> args = WriteRing(EvenRing(6, 160, 120, 90), folder, "photo", ".jpg");
    args.insert(args.end(), {"--hfov", "90"});
    const std::string text = RunOnTerminal(folder, args);
    std::vector<std::string> finals;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        // The terminal turns each newline into a carriage return and a newline, so a return is
        // left at the end of the line.
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        // What stays of the line once redrawn: the text after the last clear.
        const size_t clear = line.rfind("\r\033[K");
        // The clear sequence is four bytes: return, escape, bracket, K. Of a line drawn at 50% and
        // redrawn at 100%, just the second drawing is kept.
        if (clear != std::string::npos)
            line = line.substr(clear + 4);
        // rfind with position 0 tests for a prefix. The program's own messages are left out, so
        // the stage lines remain to be counted.
        if (line.rfind("orb-stitch: ", 0) != 0)
            finals.push_back(line);
    }
    ASSERT_EQ(finals.size(), 6u) << text;
    const char *stages[] = {"import", "build", "align", "balance", "blend", "save"};
    for (size_t i = 0; i < finals.size(); ++i) {
        EXPECT_EQ(finals[i].rfind(stages[i], 0), 0u) << finals[i];
        EXPECT_NE(finals[i].find("[########################] 100%"), std::string::npos) << finals[i];
        EXPECT_NE(finals[i].find(" elapsed  0:00.0 left"), std::string::npos) << finals[i];
    }
    // Searched in the full text, as finals is expected to hold nothing but the six stage lines.
    EXPECT_NE(text.find("wrote "), std::string::npos) << text;
}

} // namespace
