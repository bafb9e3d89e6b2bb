// Files written all or none: staged beside their targets, renamed over them
// only together; abandoned, they leave every earlier file as it was.
#include <sys/stat.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/image_fixtures.h"
#include "tests/tools/tool_run.h"
#include "tools/cli_support/command_line.h"
#include "tools/cli_support/staged_files.h"

namespace {

void WriteAll(StagedFiles *files, const std::string &text)
{
    for (size_t k = 0; k < files->staged.size(); ++k) {
        ASSERT_TRUE(WriteBytes(files->staged[k], Bytes(text.begin(), text.end())));
        files->written[k] = true;
    }
}

TEST(StagedFiles, CommittedTogetherUnderTheirNames)
{
    ScratchFolder folder;
    StagedFiles files = StageFiles({folder.Path("a.png"), folder.Path("b.png")});
    WriteAll(&files, "new");
    EXPECT_EQ(NamesIn(folder.Path("")).count("a.png"), 0u) << "nothing under a target yet";
    EXPECT_EQ(CommitStagedFiles(&files), 0);
    EXPECT_EQ(NamesIn(folder.Path("")), (std::set<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(TextOfFile(folder.Path("b.png")), "new");
}

TEST(StagedFiles, AbandonedLeaveEarlierFilesAsTheyWere)
{
    ScratchFolder folder;
    ASSERT_TRUE(WriteBytes(folder.Path("a.png"), Bytes{'o', 'l', 'd'}));
    StagedFiles files = StageFiles({folder.Path("a.png"), folder.Path("b.png")});
    WriteAll(&files, "new");
    AbandonStagedFiles(&files);
    EXPECT_EQ(NamesIn(folder.Path("")), (std::set<std::string>{"a.png"}));
    EXPECT_EQ(TextOfFile(folder.Path("a.png")), "old");
}

TEST(StagedFiles, OneFileIsWrittenUnderItsOwnName)
{
    ScratchFolder folder;
    StagedFiles files = StageFiles({folder.Path("only.png")});
    EXPECT_EQ(files.staged[0], folder.Path("only.png"));
    WriteAll(&files, "it");
    EXPECT_EQ(CommitStagedFiles(&files), 0);
    EXPECT_EQ(TextOfFile(folder.Path("only.png")), "it");
}

// A run that may still be given up after writing stages even a single file,
// so that giving up leaves the earlier file.
TEST(StagedFiles, EveryFileStagedLeavesAnEarlierOneUntilCommitted)
{
    ScratchFolder folder;
    ASSERT_TRUE(WriteBytes(folder.Path("only.jpg"), Bytes{'o', 'l', 'd'}));
    StagedFiles given = StageFiles({folder.Path("only.jpg")}, Staging::Every);
    EXPECT_NE(given.staged[0], folder.Path("only.jpg"));
    WriteAll(&given, "new");
    AbandonStagedFiles(&given);
    EXPECT_EQ(NamesIn(folder.Path("")), (std::set<std::string>{"only.jpg"}));
    EXPECT_EQ(TextOfFile(folder.Path("only.jpg")), "old");

    StagedFiles kept = StageFiles({folder.Path("only.jpg")}, Staging::Every);
    WriteAll(&kept, "new");
    EXPECT_EQ(CommitStagedFiles(&kept), 0);
    EXPECT_EQ(NamesIn(folder.Path("")), (std::set<std::string>{"only.jpg"}));
    EXPECT_EQ(TextOfFile(folder.Path("only.jpg")), "new");
}

// A target that cannot be replaced (a folder with a file in it) is named by
// its index; its staged file does not stay behind.
TEST(StagedFiles, AFailedRenameNamesItsTarget)
{
    ScratchFolder folder;
    ASSERT_EQ(mkdir(folder.Path("busy").c_str(), 0755), 0);
    ASSERT_TRUE(WriteBytes(folder.Path("busy/inside"), Bytes{'x'}));
    StagedFiles files = StageFiles({folder.Path("a.jpg"), folder.Path("busy")});
    WriteAll(&files, "new");
    size_t failed = 99;
    EXPECT_NE(CommitStagedFiles(&files, &failed), 0);
    EXPECT_EQ(failed, 1u);
    EXPECT_EQ(NamesIn(folder.Path("")), (std::set<std::string>{"a.jpg", "busy"}));
}

TEST(NumberedPath, NumbersBeforeTheExtension)
{
    EXPECT_EQ(NumberedPath("view.png", 1, 1), "view.png");
    EXPECT_EQ(NumberedPath("view.png", 3, 4), "view-3.png");
    EXPECT_EQ(NumberedPath("out/view.tif", 7, 12), "out/view-07.tif");
    EXPECT_EQ(NumberedPath("out.d/view", 2, 2), "out.d/view-2");
    EXPECT_EQ(NumberedPath(".png", 2, 2), ".png-2");
}

} // namespace
