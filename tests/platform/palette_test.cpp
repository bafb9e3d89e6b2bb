/*
 * Follows palettes from creation through colour lookup to realisation on the screen. TestPalette
 * holds a handle for one scope, and Quad and Grey supply the colours. The earlier tests cover size
 * limits, failed allocation, copying, nearest colours and dead handles; the Realisation fixture
 * adds two logging windows, so that a palette selected and realised for one can be traced by the
 * messages both receive. A selection can also be made for a null window, which belongs to neither
 * of them and is therefore cleared after each test.
 */
#include <gtest/gtest.h>

#include "platform/palette.h"
#include "tests/platform/window_fixture.h"
#include "tests/support/memory_check.h"

namespace {

// Arguments come as red, green, blue but are stored blue first, so Quad(255, 0, 0) becomes {0, 0,
// 255, 0}. The casts keep only the low byte: 256 turns into 0.
PlatColorQuad Quad(int red, int green, int blue)
{
    return {static_cast<unsigned char>(blue), static_cast<unsigned char>(green),
            static_cast<unsigned char>(red), 0};
}

// A palette for the life of the object.
class TestPalette {
public:
    explicit TestPalette(std::vector<PlatColorQuad> entries)
    {
        // The status is kept, not checked, so a test that depends on the palette asserts on
        // status() itself.
        m_status = PlatCreatePalette(entries.data(), static_cast<int>(entries.size()), &m_handle);
    }
    ~TestPalette()
    {
        if (m_handle != nullptr)
            PlatDeletePalette(m_handle);
    }
    // Two copies would hold one handle and delete it twice.
    TestPalette(const TestPalette &) = delete;
    TestPalette &operator=(const TestPalette &) = delete;

    PlatPalette handle() const { return m_handle; }
    int status() const { return m_status; }

private:
    PlatPalette m_handle = nullptr;
    int m_status = PLAT_OK;
};

// Entry i is the grey (i, i, i), so a shorter run equals the start of a longer one: Grey(32)
// matches the first 32 entries of Grey(64), which the realisation tests rely on.
std::vector<PlatColorQuad> Grey(int count)
{
    std::vector<PlatColorQuad> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back(Quad(i, i, i));
    return entries;
}

TEST(Palettes, SizesFromOneTo256EntriesAreAccepted)
{
    LeakGuard leaks;
    // One entry more than a palette may hold, so even the refused count of 257 has real memory
    // behind it.
    std::vector<PlatColorQuad> entries = Grey(257);
    struct Case {
        int count;
        int status;
    } cases[] = {{0, PLAT_E_ARGUMENT}, {-3, PLAT_E_ARGUMENT}, {257, PLAT_E_ARGUMENT},
                 {1, PLAT_OK},         {64, PLAT_OK},       {256, PLAT_OK}};
    for (const Case &c : cases) {
        // Starting from a non-null junk handle shows that a refused creation sets the output to
        // null.
        PlatPalette palette = reinterpret_cast<PlatPalette>(static_cast<uintptr_t>(1));
        EXPECT_EQ(PlatCreatePalette(entries.data(), c.count, &palette), c.status) << c.count;
        if (c.status != PLAT_OK) {
            EXPECT_EQ(palette, nullptr) << c.count;
            continue;
        }
        int size = 0;
        EXPECT_EQ(PlatGetPaletteSize(palette, &size), PLAT_OK);
        EXPECT_EQ(size, c.count);
        EXPECT_EQ(PlatDeletePalette(palette), PLAT_OK);
    }
    PlatPalette palette = nullptr;
    EXPECT_EQ(PlatCreatePalette(nullptr, 4, &palette), PLAT_E_ARGUMENT);
    EXPECT_EQ(PlatCreatePalette(entries.data(), 4, nullptr), PLAT_E_ARGUMENT);
}

TEST(Palettes, CreationWithoutMemoryLeavesNoPalette)
{
    std::vector<PlatColorQuad> entries = Grey(16);
    PlatPalette palette = nullptr;
    int status = PLAT_OK;
    // The sweep runs the first function with one allocation after another failing and calls the
    // second after each failed run. Status and palette live outside both so that the check can see
    // what the run left behind. A run that succeeds must delete its palette, or the sweep itself
    // would leak.
    ForEachAllocationFailure(
        [&] {
            status = PlatCreatePalette(entries.data(), 16, &palette);
            if (status == PLAT_OK)
                PlatDeletePalette(palette);
        },
        [&](long) {
            EXPECT_EQ(status, PLAT_E_MEMORY);
            EXPECT_EQ(palette, nullptr);
        });
}

TEST(Palettes, EntriesAreCopiedAndReadBackWithinRange)
{
    std::vector<PlatColorQuad> entries = {Quad(255, 0, 0), Quad(0, 255, 0), Quad(0, 0, 255)};
    TestPalette palette(entries);
    ASSERT_EQ(palette.status(), PLAT_OK);
    entries[0] = Quad(1, 1, 1); // the palette keeps its own copy
    PlatColorQuad seen[3] = {};
    // Starts at entry 1 and copies two, so green lands in seen[0] and blue in seen[1].
    ASSERT_EQ(PlatGetPaletteEntries(palette.handle(), 1, 2, seen), PLAT_OK);
    EXPECT_EQ(seen[0].nGreen, 255);
    EXPECT_EQ(seen[1].nBlue, 255);
    ASSERT_EQ(PlatGetPaletteEntries(palette.handle(), 0, 1, seen), PLAT_OK);
    EXPECT_EQ(seen[0].nRed, 255);
    // Entries 2 and 3 are asked for, but the last of the three is 2; the whole request is refused,
    // not shortened.
    EXPECT_EQ(PlatGetPaletteEntries(palette.handle(), 2, 2, seen), PLAT_E_ARGUMENT);
    EXPECT_EQ(PlatGetPaletteEntries(palette.handle(), -1, 1, seen), PLAT_E_ARGUMENT);
    EXPECT_EQ(PlatGetPaletteEntries(palette.handle(), 0, -1, seen), PLAT_E_ARGUMENT);
    EXPECT_EQ(PlatGetPaletteEntries(palette.handle(), 0, 1, nullptr), PLAT_E_ARGUMENT);
    // An empty range may start just past the last entry, since 3 + 0 does not exceed the size of
    // 3.
    EXPECT_EQ(PlatGetPaletteEntries(palette.handle(), 3, 0, seen), PLAT_OK);
}

// Ties go to the lowest index. By squared differences (150, 0, 150) lies 25000 from both red and
// blue and 45000 from black, so red at index 2 wins; (0, 100, 0) lies 10000 from both black and
// green, so black at 0 wins. For (150, 150, 200) white is 25075 away and blue 45000.
TEST(Palettes, NearestIndexTakesTheFirstOfEqualDistances)
{
    TestPalette palette({Quad(0, 0, 0), Quad(0, 200, 0), Quad(200, 0, 0), Quad(0, 200, 0),
                         Quad(0, 0, 200), Quad(255, 255, 255)});
    struct Case {
        const char *name;
        int red, green, blue;
        int index;
    } cases[] = {
        {"exact black", 0, 0, 0, 0},
        {"exact white", 255, 255, 255, 5},
        {"duplicate entries: the first", 0, 200, 0, 1},
        {"as far from red as from blue: red comes first", 150, 0, 150, 2},
        {"as far from black as from green: black comes first", 0, 100, 0, 0},
        {"nearer blue", 0, 0, 150, 4},
        {"nearer white than blue", 150, 150, 200, 5},
    };
    for (const Case &c : cases) {
        // No palette has an index of -1, so an output left unwritten fails the comparison.
        int index = -1;
        EXPECT_EQ(PlatNearestPaletteIndex(palette.handle(), c.red, c.green, c.blue, &index),
                  PLAT_OK)
            << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
    int index = 0;
    EXPECT_EQ(PlatNearestPaletteIndex(palette.handle(), 256, 0, 0, &index), PLAT_E_ARGUMENT);
    EXPECT_EQ(PlatNearestPaletteIndex(palette.handle(), 0, -1, 0, &index), PLAT_E_ARGUMENT);
    EXPECT_EQ(PlatNearestPaletteIndex(palette.handle(), 0, 0, 0, nullptr), PLAT_E_ARGUMENT);
}

TEST(Palettes, DeletedAndNullPalettesAnswerHandleStatus)
{
    PlatPalette deleted = nullptr;
    std::vector<PlatColorQuad> entries = Grey(4);
    ASSERT_EQ(PlatCreatePalette(entries.data(), 4, &deleted), PLAT_OK);
    ASSERT_EQ(PlatDeletePalette(deleted), PLAT_OK);
    TestWindow window;
    // A handle that was once valid must be refused just like a null one, by each function that
    // takes a palette.
    for (PlatPalette bad : {deleted, static_cast<PlatPalette>(nullptr)}) {
        int value = 0;
        PlatColorQuad entry = {};
        EXPECT_EQ(PlatDeletePalette(bad), PLAT_E_HANDLE);
        EXPECT_EQ(PlatGetPaletteSize(bad, &value), PLAT_E_HANDLE);
        EXPECT_EQ(PlatGetPaletteEntries(bad, 0, 1, &entry), PLAT_E_HANDLE);
        EXPECT_EQ(PlatNearestPaletteIndex(bad, 0, 0, 0, &value), PLAT_E_HANDLE);
    }
    EXPECT_EQ(PlatSelectPalette(window.handle(), deleted, nullptr), PLAT_E_HANDLE);
    EXPECT_EQ(PlatSelectPalette(reinterpret_cast<PlatWindow>(deleted), nullptr, nullptr),
              PLAT_E_HANDLE)
        << "a palette handle is no window";
    Pump();
}

// Gives each test a visible and a hidden window with empty logs, and two palettes of which the
// smaller repeats the start of the larger.
class Realisation : public testing::Test {
protected:
    void SetUp() override
    {
        // Messages still queued from creating the windows are delivered first, so that clearing
        // the logs removes them too.
        Pump();
        first.log().messages.clear();
        second.log().messages.clear();
    }
    void TearDown() override
    {
        // The null window's selection is not tied to a fixture window and would otherwise still
        // name a palette that is about to be deleted.
        PlatSelectPalette(nullptr, nullptr, nullptr);
        Pump();
    }

    // The wParam of each PALETTE_CHANGED a window received.
    static std::vector<uintptr_t> Changes(TestWindow &window)
    {
        std::vector<uintptr_t> senders;
        for (const PlatMessage &m : window.log().Of(PLAT_MSG_PALETTE_CHANGED))
            senders.push_back(m.wParam);
        // The whole log is emptied, so the next call reports only what arrived after this one.
        window.log().messages.clear();
        return senders;
    }

    // Members are destroyed in reverse order, so the palettes are deleted before the windows they
    // were selected into.
    TestWindow first;
    TestWindow second{{0, 0, 8, 8}, 0}; // hidden windows hear of it too
    TestPalette cube{Grey(64)};
    TestPalette other{Grey(32)};
};

TEST_F(Realisation, SelectionIsPerWindowAndReturnsThePrevious)
{
    // Starts as a real handle, so the null expected next must have been written by the call.
    PlatPalette previous = cube.handle();
    ASSERT_EQ(PlatSelectPalette(first.handle(), cube.handle(), &previous), PLAT_OK);
    EXPECT_EQ(previous, nullptr);
    ASSERT_EQ(PlatSelectPalette(first.handle(), other.handle(), &previous), PLAT_OK);
    EXPECT_EQ(previous, cube.handle());
    // The first window holds a palette by now; a null previous here shows that the second has its
    // own selection.
    ASSERT_EQ(PlatSelectPalette(second.handle(), nullptr, &previous), PLAT_OK);
    EXPECT_EQ(previous, nullptr);
    ASSERT_EQ(PlatSelectPalette(nullptr, cube.handle(), &previous), PLAT_OK);
    EXPECT_EQ(previous, nullptr);
    ASSERT_EQ(PlatSelectPalette(nullptr, nullptr, &previous), PLAT_OK);
    EXPECT_EQ(previous, cube.handle());
}

TEST_F(Realisation, OnATrueColourScreenRealisingChangesNothing)
{
    ASSERT_EQ(PlatSelectPalette(first.handle(), cube.handle(), nullptr), PLAT_OK);
    // Set to -1 so that the expected 0 cannot be a value left over from before the call.
    int changed = -1;
    EXPECT_EQ(PlatRealizePalette(first.handle(), &changed), PLAT_OK);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(PlatRealizePalette(second.handle(), &changed), PLAT_OK) << "nothing selected";
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(Changes(first).empty());
    EXPECT_TRUE(Changes(second).empty());
    EXPECT_EQ(PlatRealizePalette(reinterpret_cast<PlatWindow>(cube.handle()), &changed),
              PLAT_E_HANDLE);
}

TEST_F(Realisation, OnAnEightBitScreenEveryWindowHearsOfAChange)
{
    // The setting holds until the end of the test and makes the screen count as a palette display,
    // where realising has an effect.
    ScreenBitsSetting eightBits("8");
    ASSERT_EQ(PlatSelectPalette(first.handle(), cube.handle(), nullptr), PLAT_OK);
    int changed = 0;
    ASSERT_EQ(PlatRealizePalette(first.handle(), &changed), PLAT_OK);
    EXPECT_GT(changed, 0);
    // The message's wParam names the window that realised its palette, and that window receives
    // the message as well.
    auto sender = reinterpret_cast<uintptr_t>(first.handle());
    EXPECT_EQ(Changes(first), (std::vector<uintptr_t>{sender}));
    EXPECT_EQ(Changes(second), (std::vector<uintptr_t>{sender}));

    ASSERT_EQ(PlatRealizePalette(first.handle(), &changed), PLAT_OK);
    EXPECT_EQ(changed, 0) << "the screen holds these colours already";
    EXPECT_TRUE(Changes(second).empty());

    // The 32 greys are the cube palette's first 32: only its other 32
    // entries change, when realised for the screen itself.
    ASSERT_EQ(PlatSelectPalette(nullptr, other.handle(), nullptr), PLAT_OK);
    ASSERT_EQ(PlatRealizePalette(nullptr, &changed), PLAT_OK);
    EXPECT_EQ(changed, 32);
    // Realising for the null window leaves no sender to name, so wParam is 0.
    EXPECT_EQ(Changes(second), (std::vector<uintptr_t>{0}));
}

TEST_F(Realisation, RefusedRealisationIsReported)
{
    ASSERT_EQ(PlatSelectPalette(first.handle(), cube.handle(), nullptr), PLAT_OK);
    PlatTestFailRealization(1);
    int status = PlatRealizePalette(first.handle(), nullptr);
    // The refusal is lifted before the second attempt, which has to succeed with the selection
    // still in place.
    PlatTestFailRealization(0);
    EXPECT_EQ(status, PLAT_E_FAILED);
    EXPECT_EQ(PlatRealizePalette(first.handle(), nullptr), PLAT_OK);
}

} // namespace
