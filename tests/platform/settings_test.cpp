// The settings store: keys as folders under the configuration root, values
// replaced whole, names that would leave the root refused, damaged files
// read as absent.

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/settings.h"
#include "tests/platform/settings_fixture.h"
#include "tests/support/memory_check.h"

namespace fs = std::filesystem;

namespace {

// The two spellings name the same key: the store turns each part between backslashes into a
// folder. A change to one needs the same change in the other.
constexpr const char *kKey = "Software\\Tarnel\\Halotrope-Author";
constexpr const char *kFolder = "Software/Tarnel/Halotrope-Author";

// The size is given because values hold zero bytes, at which a plain conversion would stop. It may
// also count the literal's own closing zero: "abc" with 4 gives a, b, c and a zero.
std::string Bytes(const char *text, size_t size) { return std::string(text, size); }

// Everything below a folder, as paths relative to it.
std::vector<std::string> Tree(const std::string &folder)
{
    std::vector<std::string> names;
    // With an error code a folder that does not exist gives an empty list instead of an exception,
    // which the tests use to show that nothing was made.
    std::error_code ignored;
    for (const auto &entry : fs::recursive_directory_iterator(folder, ignored))
        names.push_back(fs::relative(entry.path(), folder).string());
    // A directory is read in no fixed order, so the names are sorted before they are compared with
    // a list.
    std::sort(names.begin(), names.end());
    return names;
}

// Puts bytes on the disk behind the store's back, replacing what the file held. The folder must
// already exist. It returns void because ASSERT can be used only in such functions.
void WriteFile(const std::string &path, const std::string &bytes)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// Sets value name of kKey, creating the key with class "Global Settings".
int Save(const char *name, int type, const std::string &bytes)
{
    PlatSettingsKey key = nullptr;
    int status = PlatCreateSettingsKey(kKey, "Global Settings", &key);
    if (status != PLAT_OK)
        return status;
    // The status of the set is kept and returned after the flush and the close, so the key is
    // closed even when the value was refused.
    status = PlatSetSettingValue(key, name, type, bytes.data(), bytes.size());
    EXPECT_EQ(PlatFlushSettingsKey(key), PLAT_OK);
    EXPECT_EQ(PlatCloseSettingsKey(key), PLAT_OK);
    return status;
}

// The size of files this process may write, lowered for the life of the
// object (and SIGXFSZ ignored, so that a write past it fails instead of
// ending the process). Works for root as for anyone.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // The signal's default action ends the process. It is ignored before the limit is lowered,
        // so there is no moment in which a long write could be fatal.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_old;
        // Only the soft limit is lowered. The hard one stays, so the destructor may raise the soft
        // limit again without special rights.
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        // The reverse of the constructor: first the limit goes back up, then the signal gets its
        // old handling.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old = {};
    void (*m_handler)(int) = nullptr;
};

// A value to store: under name in the accepted cases, while the refused ones use name only as a
// label.
struct ValueCase {
    const char *name;
    int type;
    std::string bytes;
};

TEST(Settings, ValuesOfEveryTypeComeBackAsTheyWereSetAndOneFileEach)
{
    SettingsHome home;
    // The list is 23 bytes: two names of 10, a zero after each, and one more zero that ends the
    // list. An empty list is that last zero alone. The binary value contains a newline and text
    // resembling a header, so a reader must go by the size and not search the contents.
    const ValueCase cases[] = {
        {"text", PLAT_SETTING_TEXT, Bytes("Global Settings", 16)},
        {"list", PLAT_SETTING_MULTI_TEXT, Bytes("/a/one.pan\0/b/two.pan\0", 23)},
        {"empty list", PLAT_SETTING_MULTI_TEXT, Bytes("", 1)},
        {"binary", PLAT_SETTING_BINARY, Bytes("\0\n\xff setting-value 1 text 3\n", 26)},
        {"nothing", PLAT_SETTING_BINARY, ""},
    };
    // All the values are saved before the first is read, so one that overwrote another would be
    // noticed.
    for (const ValueCase &value : cases)
        ASSERT_EQ(Save(value.name, value.type, value.bytes), PLAT_OK) << value.name;
    for (const ValueCase &value : cases) {
        SCOPED_TRACE(value.name);
        int type = 0;
        std::optional<std::string> read = SettingsHome::Value(kKey, value.name, &type);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, value.bytes);
        EXPECT_EQ(type, value.type);
    }
    // The documented form, byte for byte.
    EXPECT_EQ(SettingsHome::FileBytes(home.ValueFile(kFolder, "list")),
              "setting-value 1 multi-text 23\n" + cases[1].bytes);
    // Replacing a value leaves one file and no temporary beside it.
    ASSERT_EQ(Save("list", PLAT_SETTING_MULTI_TEXT, Bytes("/c.pan\0", 8)), PLAT_OK);
    // Eight bytes now stand where 23 did, so nothing of the longer value may be left at the end.
    EXPECT_EQ(SettingsHome::Value(kKey, "list"), Bytes("/c.pan\0", 8));
    EXPECT_EQ(Tree(home.Root() + "/" + kFolder),
              (std::vector<std::string>{".class", "binary.value", "empty list.value",
                                        "list.value", "nothing.value", "text.value"}));
}

TEST(Settings, ABufferTooSmallGetsTheLengthAndIsLeftAlone)
{
    SettingsHome home;
    ASSERT_EQ(Save("v", PLAT_SETTING_TEXT, Bytes("abc", 4)), PLAT_OK);
    char buffer[3] = {'x', 'x', 'x'};
    int type = 0;
    size_t length = 0;
    // The value has 4 bytes with its zero and the buffer 3. The call fails but still reports the
    // 4, and copies no part of the value.
    EXPECT_EQ(PlatReadSettingValue(kKey, "v", &type, buffer, sizeof buffer, &length),
              PLAT_E_ARGUMENT);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(std::string(buffer, 3), "xxx");
    // A null buffer of size 0 is a question for the type and length and succeeds, unlike a real
    // buffer that is too small. SettingsHome::Value relies on this for its first call.
    EXPECT_EQ(PlatReadSettingValue(kKey, "v", &type, nullptr, 0, &length), PLAT_OK);
    EXPECT_EQ(type, PLAT_SETTING_TEXT);
}

TEST(Settings, AMissingKeyIsCreatedOnceWithItsClassAndThenOpens)
{
    SettingsHome home;
    PlatSettingsKey key = nullptr;
    EXPECT_EQ(PlatOpenSettingsKey(kKey, &key), PLAT_E_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_FALSE(fs::exists(home.Root())) << "opening makes nothing";
    ASSERT_EQ(PlatCreateSettingsKey(kKey, "Global Settings", &key), PLAT_OK);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(PlatCloseSettingsKey(key), PLAT_OK);
    const std::string classFile = home.Root() + "/" + kFolder + "/.class";
    // The class is kept in the same form as a text value: a 24 byte header line, then the 15
    // letters and their zero, 40 bytes together.
    const std::string kClassBytes = Bytes("setting-value 1 text 16\nGlobal Settings\0", 40);
    EXPECT_EQ(SettingsHome::FileBytes(classFile), kClassBytes);
    // Masked with all permission bits, the mode must be exactly 0700, with nothing for group or
    // others.
    EXPECT_EQ(fs::status(home.Root() + "/Software").permissions() & fs::perms::all,
              fs::perms::owner_all)
        << "settings are the user's own";
    // Created again: opened, its class kept.
    ASSERT_EQ(PlatCreateSettingsKey(kKey, "Other", &key), PLAT_OK);
    EXPECT_EQ(PlatCloseSettingsKey(key), PLAT_OK);
    EXPECT_EQ(SettingsHome::FileBytes(classFile), kClassBytes);
    ASSERT_EQ(PlatOpenSettingsKey(kKey, &key), PLAT_OK);
    EXPECT_EQ(PlatCloseSettingsKey(key), PLAT_OK);
    // A closed key's handle is dead.
    EXPECT_EQ(PlatSetSettingValue(key, "v", PLAT_SETTING_BINARY, "", 0), PLAT_E_HANDLE);
    EXPECT_EQ(PlatFlushSettingsKey(key), PLAT_E_HANDLE);
    EXPECT_EQ(PlatCloseSettingsKey(key), PLAT_E_HANDLE);
    EXPECT_EQ(PlatCloseSettingsKey(nullptr), PLAT_E_HANDLE);
}

TEST(Settings, KeyPathsThatCouldLeaveTheRootOrMeetTheStoresFilesAreRefused)
{
    SettingsHome home;
    // The loop runs one step past the limit, so the path has PLAT_SETTINGS_MAX_DEPTH + 1 parts,
    // the shortest one that is too deep.
    std::string deep;
    for (int i = 0; i <= PLAT_SETTINGS_MAX_DEPTH; ++i)
        deep += i == 0 ? "k" : "\\k";
    // A separator at either end or doubled gives an empty part. Parts that begin with a dot or end
    // in .value could meet the store's own files, and 256 letters are one more than a Linux file
    // name usually may have.
    const std::string paths[] = {
        "", "\\Software", "Software\\", "Software\\\\Tarnel", ".", "..", "Software\\..\\..\\etc",
        "..\\outside", "Software/../../outside", "/etc", ".hidden", "Software\\.class",
        "Software\\x.value", std::string(256, 'n'), deep,
    };
    for (const std::string &path : paths) {
        SCOPED_TRACE("key \"" + path + "\"");
        // The handle starts as something other than null, so the null found below shows that the
        // failing call cleared it.
        PlatSettingsKey key = reinterpret_cast<PlatSettingsKey>(1);
        EXPECT_EQ(PlatOpenSettingsKey(path.c_str(), &key), PLAT_E_ARGUMENT);
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(PlatCreateSettingsKey(path.c_str(), "c", &key), PLAT_E_ARGUMENT);
        int type = 0;
        size_t length = 0;
        // Reading takes the key path directly, without a handle, so it has to apply the same
        // rules; a path it may not use is an argument error and not an absent value.
        EXPECT_EQ(PlatReadSettingValue(path.c_str(), "v", &type, nullptr, 0, &length),
                  PLAT_E_ARGUMENT);
    }
    EXPECT_EQ(PlatCreateSettingsKey(nullptr, "c", nullptr), PLAT_E_ARGUMENT);
    EXPECT_FALSE(fs::exists(home.Root()));
    EXPECT_TRUE(Tree(home.Path("")).empty()) << "nothing written anywhere in the scratch folder";
    // Names that are merely unusual are folders of their own.
    PlatSettingsKey key = nullptr;
    // Dots inside a part are allowed, even two together, and so are blanks and bytes beyond ASCII;
    // only the beginning and the end of a part are restricted this way.
    ASSERT_EQ(PlatCreateSettingsKey("a b\\c.d\\e..f\\\xc3\xa9", "c", &key), PLAT_OK);
    EXPECT_EQ(PlatCloseSettingsKey(key), PLAT_OK);
    EXPECT_TRUE(fs::is_directory(home.Root() + "/a b/c.d/e..f/\xc3\xa9"));
}

TEST(Settings, ValueNamesAndBytesOutsideTheRulesAreRefusedAndTheOldValueKept)
{
    SettingsHome home;
    ASSERT_EQ(Save("kept", PLAT_SETTING_TEXT, Bytes("old", 4)), PLAT_OK);
    PlatSettingsKey key = nullptr;
    ASSERT_EQ(PlatOpenSettingsKey(kKey, &key), PLAT_OK);
    // The last name has 201 letters, one too many; the 200 letter name further down is the longest
    // that is accepted.
    const std::string names[] = {"", ".", "..", "../kept", "a/b", ".class", ".hidden",
                                 std::string(201, 'v')};
    for (const std::string &name : names) {
        SCOPED_TRACE("value \"" + name + "\"");
        EXPECT_EQ(PlatSetSettingValue(key, name.c_str(), PLAT_SETTING_BINARY, "x", 1),
                  PLAT_E_ARGUMENT);
        int type = 0;
        size_t length = 0;
        EXPECT_EQ(PlatReadSettingValue(kKey, name.c_str(), &type, nullptr, 0, &length),
                  PLAT_E_ARGUMENT);
    }
    EXPECT_EQ(PlatSetSettingValue(key, nullptr, PLAT_SETTING_BINARY, "x", 1), PLAT_E_ARGUMENT);
    EXPECT_EQ(PlatSetSettingValue(key, std::string(200, 'v').c_str(), PLAT_SETTING_BINARY, "x", 1),
              PLAT_OK)
        << "the longest name";
    std::string big(PLAT_SETTING_MAX_SIZE + 1, '\0');
    // A text must end in a zero, and a list needs a last zero even when it is empty. "a" with a
    // single zero ends its string but not the list.
    const ValueCase bad[] = {
        {"text without its zero", PLAT_SETTING_TEXT, "old"},
        {"empty text", PLAT_SETTING_TEXT, ""},
        {"list without its last zero", PLAT_SETTING_MULTI_TEXT, Bytes("a\0", 2)},
        {"empty list without its zero", PLAT_SETTING_MULTI_TEXT, ""},
        {"unknown type", 0, Bytes("\0", 1)},
        {"another unknown type", 9, Bytes("\0", 1)},
        {"too big", PLAT_SETTING_BINARY, big},
    };
    for (const ValueCase &value : bad) {
        SCOPED_TRACE(value.name);
        // Each refused value is aimed at the same name, so the final read shows that none of them
        // touched what was stored there.
        EXPECT_EQ(PlatSetSettingValue(key, "kept", value.type, value.bytes.data(),
                                      value.bytes.size()),
                  PLAT_E_ARGUMENT);
    }
    // A null pointer is refused when the size says that there is a byte to read.
    EXPECT_EQ(PlatSetSettingValue(key, "kept", PLAT_SETTING_BINARY, nullptr, 1), PLAT_E_ARGUMENT);
    EXPECT_EQ(PlatCloseSettingsKey(key), PLAT_OK);
    EXPECT_EQ(SettingsHome::Value(kKey, "kept"), Bytes("old", 4));
}

TEST(Settings, AWriteThatFailsLeavesTheOldValueWholeAndNoTemporary)
{
    SettingsHome home;
    ASSERT_EQ(Save("RecentFiles", PLAT_SETTING_MULTI_TEXT, Bytes("/old.pan\0", 10)), PLAT_OK);
    const std::string folder = home.Root() + "/" + kFolder;
    const std::vector<std::string> before = Tree(folder);
    PlatSettingsKey key = nullptr;
    // The key is opened before the limit is lowered, so the only thing that can run into the limit
    // is the writing of the value.
    ASSERT_EQ(PlatOpenSettingsKey(kKey, &key), PLAT_OK);
    {
        // The disk fills up part of the way through the new value.
        FileSizeLimit limit(4096);
        // The value is 65538 bytes and correctly ended by two zeros, so the rules for lists accept
        // it. The failure therefore comes from the write, after at most 4096 bytes, and is
        // PLAT_E_FAILED and not PLAT_E_ARGUMENT.
        std::string big(64 * 1024, 'x');
        big += std::string(2, '\0');
        EXPECT_EQ(PlatSetSettingValue(key, "RecentFiles", PLAT_SETTING_MULTI_TEXT, big.data(),
                                      big.size()),
                  PLAT_E_FAILED);
    }
    EXPECT_EQ(SettingsHome::Value(kKey, "RecentFiles"), Bytes("/old.pan\0", 10));
    EXPECT_EQ(Tree(folder), before);
    // The rename cannot replace what stands in the value's place.
    fs::create_directories(folder + "/blocked.value/inside");
    EXPECT_EQ(PlatSetSettingValue(key, "blocked", PLAT_SETTING_BINARY, "new", 3), PLAT_E_FAILED);
    EXPECT_TRUE(fs::is_directory(folder + "/blocked.value/inside"));
    // The two extra entries are blocked.value and the folder inside it.
    EXPECT_EQ(Tree(folder).size(), before.size() + 2) << "no temporary left beside it";
    EXPECT_EQ(PlatCloseSettingsKey(key), PLAT_OK);
}

TEST(Settings, AKeyFolderThatRefusesWritesKeepsTheOldValue)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not bind root (the file size limit test covers it)";
    SettingsHome home;
    ASSERT_EQ(Save("v", PLAT_SETTING_TEXT, Bytes("old", 4)), PLAT_OK);
    const std::string folder = home.Root() + "/" + kFolder;
    PlatSettingsKey key = nullptr;
    ASSERT_EQ(PlatOpenSettingsKey(kKey, &key), PLAT_OK);
    // The folder can still be listed and entered, but no file can be created or renamed in it.
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    EXPECT_EQ(PlatSetSettingValue(key, "v", PLAT_SETTING_TEXT, "new", 4), PLAT_E_FAILED);
    // Write permission comes back before the test ends, since the scratch folder could not be
    // emptied without it. The check before this line is an EXPECT, so the line is reached even
    // when that check fails.
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(PlatCloseSettingsKey(key), PLAT_OK);
    EXPECT_EQ(SettingsHome::Value(kKey, "v"), Bytes("old", 4));
}

TEST(Settings, AFailedCreationRemovesTheFoldersItMade)
{
    SettingsHome home;
    // This folder exists before the call, so the clean-up must leave it; only folders that the
    // failing call made itself may go.
    fs::create_directories(home.Root() + "/Software");
    PlatSettingsKey key = nullptr;
    {
        // The class cannot be written: Tarnel and Halotrope-Author go again.
        FileSizeLimit limit(0);
        EXPECT_EQ(PlatCreateSettingsKey(kKey, "Global Settings", &key), PLAT_E_FAILED);
    }
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(Tree(home.Root()), std::vector<std::string>{"Software"});
    // A file where a folder should be.
    WriteFile(home.Root() + "/Software/Tarnel", "a file");
    EXPECT_EQ(PlatCreateSettingsKey(kKey, "Global Settings", &key), PLAT_E_FAILED);
    // A file in the way is a failure and not a missing key, so opening does not answer
    // PLAT_E_NOT_FOUND here.
    EXPECT_EQ(PlatOpenSettingsKey(kKey, &key), PLAT_E_FAILED);
    EXPECT_EQ(SettingsHome::FileBytes(home.Root() + "/Software/Tarnel"), "a file");
    EXPECT_EQ(Tree(home.Root()), (std::vector<std::string>{"Software", "Software/Tarnel"}));
}

TEST(Settings, ALinkInsideTheStoreIsNotFollowed)
{
    SettingsHome home;
    fs::create_directories(home.Root());
    // The key behind the link is complete and its value well formed, 23 bytes of header and 4 of
    // text. The link is then the only reason left for the store to refuse it.
    fs::create_directories(home.Path("elsewhere/Tarnel/Halotrope-Author"));
    WriteFile(home.Path("elsewhere/Tarnel/Halotrope-Author/v.value"),
              Bytes("setting-value 1 text 4\nout\0", 27));
    fs::create_directory_symlink(home.Path("elsewhere"), home.Root() + "/Software");
    PlatSettingsKey key = nullptr;
    EXPECT_EQ(PlatOpenSettingsKey(kKey, &key), PLAT_E_FAILED);
    EXPECT_EQ(PlatCreateSettingsKey(kKey, "Global Settings", &key), PLAT_E_FAILED);
    EXPECT_EQ(SettingsHome::Value(kKey, "v"), std::nullopt);
    // The refused creation has also left nothing behind the link, not even a class file.
    EXPECT_EQ(Tree(home.Path("elsewhere")),
              (std::vector<std::string>{"Tarnel", "Tarnel/Halotrope-Author",
                                        "Tarnel/Halotrope-Author/v.value"}));
}

// The complete contents of a value file that the store must not accept, with a label for the
// failure message.
struct DamagedCase {
    const char *what;
    std::string bytes;
};

TEST(Settings, DamagedValuesReadAsAbsent)
{
    SettingsHome home;
    ASSERT_EQ(Save("v", PLAT_SETTING_TEXT, Bytes("ok", 3)), PLAT_OK);
    const std::string file = home.ValueFile(kFolder, "v");
    // Where a case is about the header, the bytes after it are kept plausible, and the other way
    // round, so that each tests its own rule. The last one really holds the 1048577 bytes it
    // announces, one more than the limit, so its size is wrong only for being too large.
    const DamagedCase cases[] = {
        {"empty file", ""},
        {"no header", "just some text"},
        {"header cut", "setting-value 1 te"},
        {"other version", Bytes("setting-value 2 text 1\n\0", 24)},
        {"unknown type", Bytes("setting-value 1 number 1\n\0", 26)},
        {"no size", Bytes("setting-value 1 text\n\0", 22)},
        {"empty size", Bytes("setting-value 1 text \n\0", 23)},
        {"negative size", Bytes("setting-value 1 binary -1\n", 26)},
        {"size with junk", Bytes("setting-value 1 text 1x\n\0", 25)},
        {"size past any number", "setting-value 1 binary 99999999999999999999999\n"},
        {"bytes cut short", "setting-value 1 binary 5\nabc"},
        {"bytes past the size", "setting-value 1 binary 2\nabc"},
        {"text without its zero", "setting-value 1 text 2\nab"},
        {"list without its last zero", Bytes("setting-value 1 multi-text 2\na\0", 31)},
        {"size past the limit", "setting-value 1 binary 1048577\n" + std::string(1048577, 'x')},
    };
    for (const DamagedCase &damaged : cases) {
        SCOPED_TRACE(damaged.what);
        WriteFile(file, damaged.bytes);
        int type = 0;
        size_t length = 0;
        // Damage is reported just like absence, so a caller needs only one way to fall back on its
        // default.
        EXPECT_EQ(PlatReadSettingValue(kKey, "v", &type, nullptr, 0, &length), PLAT_E_NOT_FOUND);
    }
    fs::remove(file);
    EXPECT_EQ(SettingsHome::Value(kKey, "v"), std::nullopt) << "absent";
    fs::create_directory(file);
    EXPECT_EQ(SettingsHome::Value(kKey, "v"), std::nullopt) << "a folder in its place";
    fs::remove(file);
    // The file that the link points to is a valid value, so it is the link itself that makes the
    // read fail.
    WriteFile(home.Path("good"), Bytes("setting-value 1 text 3\nok\0", 26));
    fs::create_symlink(home.Path("good"), file);
    EXPECT_EQ(SettingsHome::Value(kKey, "v"), std::nullopt) << "a link is not followed";
    EXPECT_EQ(SettingsHome::Value("No\\Such\\Key", "v"), std::nullopt);
}

TEST(Settings, ReadingAndCreatingLeaveNothingBehindWhenAnAllocationFails)
{
    SettingsHome home;
    ForEachAllocationFailure(
        [&] {
            // Each round starts without a store, so creation goes through all its steps again,
            // whichever allocation is made to fail.
            fs::remove_all(home.Root());
            PlatSettingsKey key = nullptr;
            if (PlatCreateSettingsKey(kKey, "Global Settings", &key) != PLAT_OK)
                return;
            PlatSetSettingValue(key, "v", PLAT_SETTING_TEXT, "new", 4);
            PlatCloseSettingsKey(key);
            SettingsHome::Value(kKey, "v");
        },
        [&](long failing) {
            // When the very first allocation fails, creation cannot have reached the disk yet.
            if (failing == 1) {
                EXPECT_FALSE(fs::exists(home.Root() + "/Software")) << "nothing made";
            }
        });
    int type = 0;
    size_t length = 0;
    // Running out of memory has its own status: taken for an absent value, it could lead a caller
    // to overwrite a good setting with a default. Passing 0 turns the failure off again.
    PlatMemFailAt(1);
    EXPECT_EQ(PlatReadSettingValue(kKey, "v", &type, nullptr, 0, &length), PLAT_E_MEMORY);
    PlatMemFailAt(0);
}

struct RootCase {
    const char *what;
    const char *config;     // XDG_CONFIG_HOME: null unset, "@" the scratch folder's "xdg"
    bool home;              // HOME set to the scratch folder's "home"
    const char *expected;   // the folder the key lands in, or null when none
};

TEST(Settings, TheRootIsTheAbsoluteConfigHomeOrElseHomesConfigFolder)
{
    const RootCase cases[] = {
        {"config home set", "@", true, "xdg"},
        {"config home unset", nullptr, true, "home/.config"},
        {"config home empty", "", true, "home/.config"},
        {"config home relative", "relative/config", true, "home/.config"},
        {"neither", nullptr, false, nullptr},
    };
    for (const RootCase &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        std::string xdg = scratch.Path("xdg");
        std::string homeFolder = scratch.Path("home");
        fs::create_directory(homeFolder);
        // The scratch path is known only at run time, so the table writes "@" for it; the other
        // entries, null among them, are passed on as they are.
        EnvironmentSetting config("XDG_CONFIG_HOME",
                                  c.config != nullptr && std::string(c.config) == "@" ? xdg.c_str()
                                                                                      : c.config);
        EnvironmentSetting home("HOME", c.home ? homeFolder.c_str() : nullptr);
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        // A relative setting would be resolved against the working folder. Moving that into the
        // scratch folder means that a store which used it would create its folder there, where the
        // last check looks. The old working folder is restored right after the save.
        ASSERT_EQ(chdir(scratch.Path("").c_str()), 0);
        int status = Save("v", PLAT_SETTING_TEXT, Bytes("x", 2));
        EXPECT_EQ(chdir(here), 0);
        // With neither variable set there is no root, so the save must fail and there is no file
        // to look for.
        if (c.expected == nullptr) {
            EXPECT_EQ(status, PLAT_E_FAILED);
            continue;
        }
        EXPECT_EQ(status, PLAT_OK);
        EXPECT_TRUE(fs::exists(scratch.Path(c.expected) + "/" + kFolder + "/v.value"));
        // Read back while both variables are still set, so reading has to arrive at the same root
        // as writing did.
        EXPECT_EQ(SettingsHome::Value(kKey, "v"), Bytes("x", 2));
        EXPECT_FALSE(fs::exists(scratch.Path("relative"))) << "a relative setting is ignored";
    }
}

} // namespace
