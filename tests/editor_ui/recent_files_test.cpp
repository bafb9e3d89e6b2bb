// The recent-files list: control files dropped on the main window go to the
// top of the list, which is saved to the settings store each time it
// changes; the same file again changes nothing.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "editor/ui/recent_files.h"
#include "tests/editor_ui/desk_fixture.h"

namespace fs = std::filesystem;

namespace {

// Drives the recent-files list in two ways: by control files dropped on the running program's main
// window, and by direct calls to AddRecentFile and RecentFilesValue on a bare list. A drop is
// pumped to its end before anything is checked, so the list in memory and the saved value are then
// both settled. ValueOf builds the expected bytes from plain names, and the tests compare them
// with what the store reads back. Where a test must show that nothing was saved, it deletes the
// value file first and looks whether it comes back.
constexpr const char *kKeyFolder = "Software/Tarnel/Halotrope-Author";

// The saved value of entries: each followed by a zero byte, then one more.
std::string ValueOf(const std::vector<std::string> &entries)
{
    // Adding the character '\0' appends a real zero byte, where the literal "\0" would append
    // nothing. The entries "/b" and "/a" give "/b\0/a\0\0", seven bytes; no entries give the
    // closing zero alone.
    std::string value;
    for (const std::string &entry : entries)
        value += entry + '\0';
    return value + '\0';
}

std::vector<std::string> EntriesOf(const RecentFiles &list)
{
    std::vector<std::string> entries;
    for (int i = 0; i < list.nEntries; ++i)
        entries.emplace_back(list.aszEntry[i]);
    return entries;
}

class RecentFilesTest : public DeskTest {
protected:
    // The program starts with no files, so what a test finds in the list came from its own drops.
    // A fatal failure here keeps the test body from running without a desk.
    void SetUp() override { ASSERT_EQ(Start({}), 0); }

    // A control file of one photograph; its path.
    std::string Scene(const std::string &name)
    {
        // Every scene names the same a.jpg beside it, so one photograph serves however many
        // control files a test makes.
        if (!fs::exists(folder.Path("a.jpg")))
            Photo("a.jpg");
        return Text(name, "a.jpg 90\n");
    }

    void Drop(const std::vector<std::string> &paths)
    {
        // The pointers reach into the strings of paths, which outlive the call. All the paths go
        // in one drop, in the order given.
        std::vector<const char *> names;
        for (const std::string &path : paths)
            names.push_back(path.c_str());
        int count = static_cast<int>(names.size());
        ASSERT_EQ(PlatHeadlessDropFiles(desk->hMainWnd, names.data(), count), PLAT_OK);
        Pump();
    }

    std::vector<std::string> Entries() const { return EntriesOf(desk->recent); }

    // The value as the store reads it back, checked to be multi-text.
    std::optional<std::string> Saved() const
    {
        // The type is checked only when a value was found, so a missing value comes back as
        // nullopt without a failure of its own.
        int type = 0;
        std::optional<std::string> value =
            SettingsHome::Value(kSettingsKey, kRecentFilesValue, &type);
        if (value.has_value()) {
            EXPECT_EQ(type, PLAT_SETTING_MULTI_TEXT);
        }
        return value;
    }

    std::string ValueFile() const { return settings.ValueFile(kKeyFolder, kRecentFilesValue); }
};

TEST_F(RecentFilesTest, TheFirstDroppedControlFileCreatesTheKeyAndItsValueByteForByte)
{
    // An image goes first: it is imported like any drop, yet must leave the list and the store
    // untouched, down to the store's root folder not existing.
    Drop({Photo("photo.jpg")});
    EXPECT_EQ(desk->pProject->nSlots, 1);
    EXPECT_TRUE(Entries().empty()) << "an image is no control file";
    EXPECT_FALSE(fs::exists(settings.Root())) << "nothing saved";

    std::string scene = Scene("scene.pan");
    Drop({scene});
    EXPECT_STREQ(desk->szControlFile, scene.c_str());
    EXPECT_EQ(Entries(), std::vector<std::string>{scene});
    EXPECT_EQ(Saved(), ValueOf({scene}));
    // The length in the header counts the path and two zero bytes, the entry's own and the one
    // that closes the list.
    EXPECT_EQ(SettingsHome::FileBytes(ValueFile()),
              "setting-value 1 multi-text " + std::to_string(scene.size() + 2) + "\n" + scene +
                  std::string(2, '\0'));
    // The length is given because the literal holds a zero that must be kept: 24 bytes of header
    // line, 15 of text and the zero make 40.
    EXPECT_EQ(SettingsHome::FileBytes(settings.Root() + "/" + kKeyFolder + "/.class"),
              std::string("setting-value 1 text 16\nGlobal Settings\0", 40));
}

TEST_F(RecentFilesTest, AControlFileDroppedAgainStaysWhereItIsAndNothingIsSaved)
{
    std::string a = Scene("a.pan");
    std::string b = Scene("b.pan");
    Drop({a});
    Drop({b});
    EXPECT_EQ(Saved(), ValueOf({b, a}));
    // With the file gone, a save of any kind would show by creating it again.
    ASSERT_TRUE(fs::remove(ValueFile()));
    Drop({a});
    EXPECT_STREQ(desk->szControlFile, a.c_str()) << "the file is opened all the same";
    EXPECT_EQ(Entries(), (std::vector<std::string>{b, a})) << "not moved to the top";
    EXPECT_FALSE(fs::exists(ValueFile())) << "not saved again";
    // The same name in another case is another file.
    std::string upper = Scene("A.pan");
    Drop({upper});
    // The value file was deleted above, so finding b and a in it too shows that a save writes the
    // whole list, not just the new entry.
    EXPECT_EQ(Saved(), ValueOf({upper, b, a}));
}

TEST_F(RecentFilesTest, ElevenControlFilesLeaveTheLastTenNewestFirst)
{
    std::vector<std::string> scenes;
    for (int i = 0; i < 11; ++i)
        scenes.push_back(Scene("scene" + std::to_string(i) + ".pan"));
    Drop(scenes);
    // Reading backwards from the end gives scene10 down to scene1; scene0, the oldest, has fallen
    // off.
    std::vector<std::string> expected(scenes.rbegin(), scenes.rbegin() + 10);
    EXPECT_EQ(desk->recent.nEntries, kRecentFiles);
    EXPECT_EQ(Entries(), expected);
    EXPECT_EQ(Saved(), ValueOf(expected));
    EXPECT_STREQ(desk->szControlFile, scenes.back().c_str());
}

TEST_F(RecentFilesTest, AStoreThatCannotBeReachedLeavesTheDropAsItWas)
{
    // The configuration root is a file: the key can be neither opened nor
    // created.
    std::string blocker = Text("not-a-folder", "x");
    // The program is already running when the root changes, so it is the save after the drop that
    // meets the blocked folder, not the start.
    EnvironmentSetting config("XDG_CONFIG_HOME", blocker.c_str());
    std::string scene = Scene("scene.pan");
    boxes.Clear();
    Drop({scene});
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(desk->pProject->nSlots, 1);
    EXPECT_EQ(Entries(), std::vector<std::string>{scene}) << "kept for the next save";
    EXPECT_EQ(SettingsHome::FileBytes(blocker), "x");
}

TEST(RecentFileList, APathPastTheFieldIsCutAndFoundAgainCut)
{
    SettingsHome home;
    RecentFiles list = {};
    // The path has 1 + 299 + 4 = 304 characters, more than an entry holds; the entry keeps the
    // first kRecentFileSize - 1 and its terminator.
    std::string longPath = "/" + std::string(299, 'p') + ".pan";
    ASSERT_EQ(AddRecentFile(&list, longPath.c_str()), 0);
    ASSERT_EQ(list.nEntries, 1);
    EXPECT_EQ(std::string(list.aszEntry[0]), longPath.substr(0, kRecentFileSize - 1));
    std::string file = home.ValueFile(kKeyFolder, kRecentFilesValue);
    ASSERT_TRUE(fs::remove(file));
    // The lookup must compare the path as cut: the full path matches no stored entry, and would be
    // added a second time.
    ASSERT_EQ(AddRecentFile(&list, longPath.c_str()), 0);
    EXPECT_EQ(list.nEntries, 1);
    EXPECT_FALSE(fs::exists(file)) << "the cut path is already in the list";
}

TEST(RecentFileList, TheValueOfAnEmptyListIsOneZeroByteAndOfAFullOneHoldsEveryByte)
{
    RecentFiles list = {};
    char value[kRecentValueSize];
    ASSERT_EQ(RecentFilesValue(&list, value), 1u);
    EXPECT_EQ(value[0], '\0');
    SettingsHome home;
    std::vector<std::string> entries;
    for (int i = 0; i < kRecentFiles; ++i) {
        // Each path fills its field to the last character before the terminator, and a different
        // letter for each keeps them from being taken as repeats.
        std::string path = std::string(kRecentFileSize - 1, static_cast<char>('a' + i));
        ASSERT_EQ(AddRecentFile(&list, path.c_str()), 0);
        entries.insert(entries.begin(), path);
    }
    EXPECT_EQ(RecentFilesValue(&list, value), kRecentValueSize);
    // The explicit length carries the comparison past the zero bytes between entries, where a
    // plain C string would stop at the first.
    EXPECT_EQ(std::string(value, kRecentValueSize), ValueOf(entries));
    EXPECT_EQ(SettingsHome::Value(kSettingsKey, kRecentFilesValue), ValueOf(entries));
}

} // namespace
