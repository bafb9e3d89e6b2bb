// What every view and object export answers for a null handle or a missing
// argument, and that such a call changes nothing.
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "tests/kernel_render/view_fixture.h"

namespace {

// One row of the table: a label for failure output, a call with a single argument left null, and
// the exact status it must return. The loop hands every row a live view and a live object, so the
// other arguments can stay valid and the status shows which check answered.
struct Call {
    std::string name;
    // std::function lets rows that capture the test's locals and rows that capture nothing share
    // one type.
    std::function<int(SvrHandle view, SvrHandle object)> run;
    // Stated per row because no single rule covers the exports: a null view gives 7 from
    // ViewLevel, 17 from ViewOffset and 0 from ViewHome.
    int expected;
};

} // namespace

TEST(NullArguments, StatusPerExportAndNoEffect)
{
    // The rows capture these locals by reference, so they must stay in scope until the loop has
    // ended. They give valid memory to the arguments that are not being tested.
    float values[4] = {1, 2, 3, 4};
    int32_t ints[3] = {1, 2, 3};
    SvrWinInfo window = Window(64, 48);
    int x = 0, y = 0;
    float dAz = 0, dEl = 0;
    // Zeroed, so its pBits is null. The RenderObject rows that pass it still expect 7, which means
    // a null object or view has to be reported whatever the image holds.
    SvrImageInfo image{};
    const Call calls[] = {
        {"CreateView", [](SvrHandle, SvrHandle) { return SvrCreateView(nullptr); }, 17},
        {"DestroyView", [](SvrHandle, SvrHandle) { return SvrDestroyView(nullptr); }, 7},
        {"ViewHome", [](SvrHandle, SvrHandle) { return SvrViewHome(nullptr); }, 0},
        {"ViewLevel", [](SvrHandle, SvrHandle) { return SvrViewLevel(nullptr); }, 7},
        {"ViewRightLeft", [](SvrHandle, SvrHandle) { return SvrViewRightLeft(nullptr, 1); }, 7},
        {"ViewUpDown", [](SvrHandle, SvrHandle) { return SvrViewUpDown(nullptr, 1); }, 7},
        {"ViewTwist", [](SvrHandle, SvrHandle) { return SvrViewTwist(nullptr, 1); }, 7},
        {"ViewInOut", [](SvrHandle, SvrHandle) { return SvrViewInOut(nullptr, 1); }, 7},
        {"ViewSetFOV", [](SvrHandle, SvrHandle) { return SvrViewSetFOV(nullptr, 30); }, 7},
        {"ViewOffset view", [&](SvrHandle, SvrHandle) { return SvrViewOffset(nullptr, values); },
         17},
        {"ViewOffset values", [](SvrHandle v, SvrHandle) { return SvrViewOffset(v, nullptr); },
         17},
        {"GetViewAngles view",
         [&](SvrHandle, SvrHandle) { return SvrGetViewAngles(nullptr, values); }, 7},
        {"GetViewAngles out", [](SvrHandle v, SvrHandle) { return SvrGetViewAngles(v, nullptr); },
         17},
        {"ViewFromXY source",
         [&](SvrHandle v, SvrHandle) { return SvrViewFromXY(nullptr, &window, 1, 1, v); }, 7},
        {"ViewFromXY target",
         [&](SvrHandle v, SvrHandle) { return SvrViewFromXY(v, &window, 1, 1, nullptr); }, 7},
        {"ViewFromXY window",
         [](SvrHandle v, SvrHandle) { return SvrViewFromXY(v, nullptr, 1, 1, v); }, 17},
        {"XYFromAEView view",
         [&](SvrHandle, SvrHandle) {
             // Only the view is null here, so 7 shows the handle being reported rather than a
             // missing pointer.
             return SvrXYFromAEView(&x, &y, &dAz, &dEl, 0, 0, nullptr, &window);
         },
         7},
        {"XYFromAEView window",
         [&](SvrHandle v, SvrHandle) {
             return SvrXYFromAEView(&x, &y, &dAz, &dEl, 0, 0, v, nullptr);
         },
         17},
        {"XYFromAEView x",
         [&](SvrHandle v, SvrHandle) {
             // This row drops the first output pointer and the dElevation row drops the last; with
             // a live view and window both must answer 17.
             return SvrXYFromAEView(nullptr, &y, &dAz, &dEl, 0, 0, v, &window);
         },
         17},
        {"XYFromAEView dElevation",
         [&](SvrHandle v, SvrHandle) {
             return SvrXYFromAEView(&x, &y, &dAz, nullptr, 0, 0, v, &window);
         },
         17},
        {"ViewInterp a", [](SvrHandle v, SvrHandle) { return SvrViewInterp(nullptr, v, v, .5f); },
         7},
        {"ViewInterp b", [](SvrHandle v, SvrHandle) { return SvrViewInterp(v, nullptr, v, .5f); },
         7},
        {"ViewInterp out",
         [](SvrHandle v, SvrHandle) { return SvrViewInterp(v, v, nullptr, .5f); }, 7},
        {"ViewPosition view",
         [&](SvrHandle, SvrHandle) { return SvrViewPosition(nullptr, ints); }, 7},
        {"ViewPosition values",
         [](SvrHandle v, SvrHandle) { return SvrViewPosition(v, nullptr); }, 17},
        {"CreateObject",
         [](SvrHandle, SvrHandle) { return svr_status_byte(SvrCreateObject(nullptr)); }, 17},
        {"ReadVRMLObject",
         [](SvrHandle, SvrHandle) { return SvrReadVRMLObject(nullptr, "x.wrl"); }, 7},
        {"DirectionObject",
         [](SvrHandle, SvrHandle) { return SvrDirectionObject(nullptr, 1, 2, 3); }, 7},
        {"PostionObject object",
         [&](SvrHandle, SvrHandle) { return SvrPostionObject(nullptr, ints); }, 7},
        {"PostionObject values",
         [](SvrHandle, SvrHandle o) { return SvrPostionObject(o, nullptr); }, 17},
        {"ScaleObject", [](SvrHandle, SvrHandle) { return SvrScaleObject(nullptr, 1, 2, 3); }, 7},
        {"ScaleTypeObject object",
         [&](SvrHandle, SvrHandle) { return SvrScaleTypeObject(nullptr, ints); }, 7},
        {"ScaleTypeObject values",
         [](SvrHandle, SvrHandle o) { return SvrScaleTypeObject(o, nullptr); }, 17},
        {"OrientObject object",
         [&](SvrHandle, SvrHandle) { return SvrOrientObject(nullptr, ints); }, 7},
        {"OrientObject values",
         [](SvrHandle, SvrHandle o) { return SvrOrientObject(o, nullptr); }, 17},
        {"DeleteObject", [](SvrHandle, SvrHandle) { return SvrDeleteObject(nullptr); }, 0},
        {"RenderObject object",
         [&](SvrHandle v, SvrHandle) { return SvrRenderObject(nullptr, v, &image); }, 7},
        {"RenderObject view",
         [&](SvrHandle, SvrHandle o) { return SvrRenderObject(o, nullptr, &image); }, 7},
        {"RenderObject image",
         [](SvrHandle v, SvrHandle o) { return SvrRenderObject(o, v, nullptr); }, 17},
        {"ObjectFree", [](SvrHandle, SvrHandle) { return SvrObjectFree(nullptr); }, 588817},
    };
    // The view and object are rebuilt for every row, so a call that damages one of them cannot
    // disturb the rows after it.
    for (const Call &call : calls) {
        SCOPED_TRACE(call.name);
        ScopedView view;
        // Distinct non-zero settings give the record contents that a stray reset or write would
        // visibly change.
        SetOctahedral(view.Record(), 50, 20, 10, 5);
        SvrHandle object = nullptr;
        // ASSERT ends the test on failure, because the handle is dereferenced two lines further
        // down.
        ASSERT_EQ(SvrCreateObject(&object), SVR_OK);
        // Both snapshots are copies by value taken before the call. A handle is the address of its
        // record, which is why the object can be cast and copied directly.
        const SvrViewInfo viewBefore = view.Record();
        const SvrObjectInfo objectBefore = *static_cast<SvrObjectInfo *>(object);
        EXPECT_EQ(call.run(view.Handle(), object), call.expected);
        // Comparing the whole record also covers fields that no export in the table is known to
        // touch.
        EXPECT_EQ(std::memcmp(&viewBefore, view.Handle(), sizeof viewBefore), 0);
        EXPECT_EQ(std::memcmp(&objectBefore, object, sizeof objectBefore), 0);
        // The DeleteObject and ObjectFree rows pass null, so this object is still alive and is
        // released exactly once.
        SvrDeleteObject(object);
    }
}
