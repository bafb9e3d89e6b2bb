// Output files: the temporary file beside the target, the rename only on
// success, and nothing left behind by a failure.
#include "editor/project/output_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "tests/editor_stitch/output_fixture.h"
#include "tests/support/memory_check.h"

namespace {

TEST(OutputFile, WritesBesideTheTargetAndRenamesOnCommit)
{
    // The three checkpoints follow the order of the calls: after the open the temporary file has
    // its name, after the write the target still reads "earlier", and after the commit the target
    // holds the new bytes and the handle is empty again.
    ScratchFolder folder;
    const std::string path = folder.Path("pano.jpg");
    WriteBytes(path, "earlier");
    OutputFile out;
    ASSERT_EQ(OpenOutputFile(path.c_str(), &out), 0);
    // rfind with start position 0 can match only at the beginning, so the result 0 means "starts
    // with". The temporary file has to share the target's folder, because a rename cannot cross
    // file systems.
    EXPECT_EQ(std::string(out.pszTempPath).rfind(folder.Path(".pano.jpg."), 0), 0u)
        << out.pszTempPath;
    EXPECT_TRUE(WriteOutput(&out, "new bytes", 9));
    EXPECT_EQ(ReadBytes(path), OutputBytes({'e', 'a', 'r', 'l', 'i', 'e', 'r'}))
        << "the target stays as it was until the commit";
    EXPECT_EQ(CommitOutputFile(&out), 0);
    EXPECT_EQ(out.pFile, nullptr);
    EXPECT_EQ(out.pszTempPath, nullptr);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"pano.jpg"});
    const OutputBytes bytes = ReadBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new bytes");
}

TEST(OutputFile, NewFilesTakeThePermissionsOfTheUmask)
{
    ScratchFolder folder;
    // The mask belongs to the whole process, so the old one is put back right after the commit.
    // With 022 a new file gets 0666 & ~022 = 0644; a file left at the 0600 that mkstemp gives
    // would fail the check.
    const mode_t old = umask(022);
    OutputFile out;
    ASSERT_EQ(OpenOutputFile(folder.Path("a.tif").c_str(), &out), 0);
    ASSERT_EQ(CommitOutputFile(&out), 0);
    umask(old);
    struct stat info {};
    ASSERT_EQ(stat(folder.Path("a.tif").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(OutputFile, AbandonRemovesTheTemporaryFile)
{
    ScratchFolder folder;
    OutputFile out;
    ASSERT_EQ(OpenOutputFile(folder.Path("a.tif").c_str(), &out), 0);
    WriteOutput(&out, "x", 1);
    AbandonOutputFile(&out);
    EXPECT_TRUE(folder.Names().empty());
    AbandonOutputFile(&out); // holding nothing is fine
}

TEST(OutputFile, AFailedWriteIsKeptAndTheCommitRefused)
{
    ScratchFolder folder;
    const std::string path = folder.Path("a.tif");
    WriteBytes(path, "earlier");
    OutputFile out;
    ASSERT_EQ(OpenOutputFile(path.c_str(), &out), 0);
    const std::string block(20000, 'x');
    {
        FileSizeLimit full(10000);
        EXPECT_FALSE(WriteOutput(&out, block.data(), block.size()));
        // This single byte would fit below the limit of 10000 if nothing had gone wrong before, so
        // its refusal shows that the first error is remembered. The commit then reports that same
        // error, EFBIG, instead of renaming a truncated file over the target.
        EXPECT_FALSE(WriteOutput(&out, "y", 1)) << "later writes are skipped";
        EXPECT_EQ(CommitOutputFile(&out), EFBIG);
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.tif"});
    EXPECT_EQ(ReadBytes(path).size(), 7u);
}

TEST(OutputFile, AFailedRenameRemovesTheTemporaryFile)
{
    ScratchFolder folder;
    const std::string path = folder.Path("taken");
    // A file cannot be renamed over a directory, so the open and the write succeed and the commit
    // fails at its last step.
    std::filesystem::create_directories(path + "/inside");
    OutputFile out;
    ASSERT_EQ(OpenOutputFile(path.c_str(), &out), 0);
    WriteOutput(&out, "x", 1);
    EXPECT_NE(CommitOutputFile(&out), 0);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"taken"});
    EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
}

TEST(OutputFile, OpenFailures)
{
    ScratchFolder folder;
    OutputFile out;
    // The folder "none" does not exist, so the temporary file cannot be created there. The handle
    // must still come back empty.
    EXPECT_EQ(OpenOutputFile(folder.Path("none/a.tif").c_str(), &out), ENOENT);
    EXPECT_EQ(out.pFile, nullptr);
    EXPECT_EQ(out.pszTempPath, nullptr);
    LeakGuard guard;
    PlatMemFailAt(1);
    EXPECT_EQ(OpenOutputFile(folder.Path("a.tif").c_str(), &out), ENOMEM);
    PlatMemFailAt(0);
    EXPECT_TRUE(folder.Names().empty());
}

TEST(OutputFile, AFileNameWithoutFolderStaysInTheCurrentFolder)
{
    ScratchFolder folder;
    const auto old = std::filesystem::current_path();
    // The current folder is also process-wide, so it is restored before the test ends.
    std::filesystem::current_path(folder.Path(""));
    OutputFile out;
    ASSERT_EQ(OpenOutputFile("plain.jpg", &out), 0);
    EXPECT_EQ(std::string(out.pszTempPath).rfind(".plain.jpg.", 0), 0u) << out.pszTempPath;
    EXPECT_EQ(CommitOutputFile(&out), 0);
    std::filesystem::current_path(old);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"plain.jpg"});
}

} // namespace
