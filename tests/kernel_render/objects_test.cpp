// The 3-D object record and its setters.
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/api/orb32.h"
#include "tests/kernel_render/view_fixture.h"
#include "tests/support/memory_check.h"

namespace {

// Owns one kernel object for a scope and deletes it even when an ASSERT leaves the test early. The
// handle must still be live at the end of that scope, so tests in which a call may delete the
// object, such as a failing SvrReadVRMLObject, hold a raw handle instead.
class ScopedObject {
public:
    // EXPECT is used because the fatal ASSERT macros return from the enclosing function and cannot
    // be used in a constructor.
    ScopedObject() { EXPECT_EQ(SvrCreateObject(&m_handle), SVR_OK); }
    // If creation failed the handle is still null, and deleting null is expected to answer 0
    // without doing anything.
    ~ScopedObject() { SvrDeleteObject(m_handle); }
    // A copy would delete the same handle a second time.
    ScopedObject(const ScopedObject &) = delete;
    ScopedObject &operator=(const ScopedObject &) = delete;

    SvrHandle Handle() const { return m_handle; }
    // The handle is the record's address, so tests can read stored fields without going through
    // another export.
    SvrObjectInfo *operator->() const { return static_cast<SvrObjectInfo *>(m_handle); }

private:
    SvrHandle m_handle = nullptr;
};

// The site is multiplied by 256 and the status added: 1101 * 256 + 1 = 281857. SvrCreateObject and
// SvrReadVRMLObject are both expected to return this value when memory runs out.
constexpr int kObjectOutOfMemory = 281857; // site 1101, status 1

} // namespace

TEST(CreateObject, InitialRecord)
{
    // Declared before the object so that it is destroyed after it, once the object's memory has
    // been released.
    LeakGuard guard;
    ScopedObject object;
    EXPECT_EQ(object->anScale[0], 1);
    EXPECT_EQ(object->anScale[1], 1);
    EXPECT_EQ(object->anScale[2], 1);
    // The integer field starts with the bit pattern of the float 1.0, 0x3F800000, and not with the
    // number 1. SvrDirectionObject later stores its plain integer argument in the same field.
    EXPECT_EQ(object->nDirectionMode, std::bit_cast<uint32_t>(1.0f));
    // The OR is zero only when all three coordinates are zero.
    EXPECT_EQ(object->aPosition[0] | object->aPosition[1] | object->aPosition[2], 0);
    EXPECT_EQ(object->afOrient[0], 0.0f);
    EXPECT_EQ(object->fDirAzimuth, 0.0f);
    EXPECT_EQ(object->fDirElevation, 0.0f);
    EXPECT_EQ(object->pModel, nullptr);
    EXPECT_EQ(object->nReserved, 0);
}

TEST(CreateObject, IdentitiesCountUpKernelWide)
{
    // Only differences are compared, since objects created by earlier tests have already advanced
    // the counter.
    ScopedObject first, second, third;
    EXPECT_EQ(second->nObjectId, first->nObjectId + 1);
    EXPECT_EQ(third->nObjectId, first->nObjectId + 2);
}

TEST(CreateObject, FailedAllocationUsesNoIdentityAndLeavesNothing)
{
    int32_t before = 0;
    {
        ScopedObject probe;
        // Only the number outlives the probe; deleting the object does not give its identity back.
        // If it is 7, the successful counting run takes 8 and the object made at the end must get
        // 9.
        before = probe->nObjectId;
    }
    SvrHandle handle = nullptr;
    int status = SVR_OK;
    long failures = 0;
    ForEachAllocationFailure(
        [&] {
            // A recognisable non-null value that is never dereferenced. It is set again in each
            // run because a successful run overwrites it, and it must survive a failed one.
            handle = reinterpret_cast<SvrHandle>(0x20);
            status = SvrCreateObject(&handle);
            // After a failure the handle still holds the marker, which must not be passed to the
            // delete.
            if (status == SVR_OK)
                SvrDeleteObject(handle);
        },
        [&](long) {
            ++failures;
            EXPECT_EQ(status, kObjectOutOfMemory);
            EXPECT_EQ(handle, reinterpret_cast<SvrHandle>(0x20));
        });
    ScopedObject after;
    // The counting run made one object; the failed runs made none.
    EXPECT_EQ(after->nObjectId, before + 2) << failures << " failed runs";
}

TEST(ReadVRMLObject, ReservesAModelBufferOnceAndFreesItWithTheObject)
{
    LeakGuard guard;
    ScopedObject object;
    EXPECT_EQ(SvrReadVRMLObject(object.Handle(), "ignored.wrl"), SVR_OK);
    EXPECT_NE(object->pModel, nullptr);
    // Counted after the first read, so the second read must leave the number of live blocks
    // unchanged. It also passes a null file name, which must still succeed.
    long live = PlatMemLiveBlocks();
    EXPECT_EQ(SvrReadVRMLObject(object.Handle(), nullptr), SVR_OK);
    EXPECT_EQ(PlatMemLiveBlocks(), live) << "a second read replaces the buffer";
}

TEST(ReadVRMLObject, FailureDeletesTheObject)
{
    int created = SVR_OK;
    int read = SVR_OK;
    ForEachAllocationFailure(
        [&] {
            // A raw handle is needed because a failed read has already deleted the object, and a
            // scoped owner would delete it again.
            SvrHandle handle = nullptr;
            // Reset in every run, since the early return below would otherwise leave the result of
            // the previous run.
            read = SVR_OK;
            created = SvrCreateObject(&handle);
            if (created != SVR_OK)
                return;
            read = SvrReadVRMLObject(handle, "model.wrl");
            if (read == SVR_OK)
                SvrDeleteObject(handle);
        },
        [&](long failing) {
            // The count starts at 1. The first allocation belongs to SvrCreateObject; a later one
            // belongs to the read, so creation must have succeeded by then.
            if (failing == 1) {
                EXPECT_EQ(created, kObjectOutOfMemory);
            } else {
                EXPECT_EQ(created, SVR_OK);
                EXPECT_EQ(read, kObjectOutOfMemory);
            }
        });
}

TEST(ObjectFree, ReleasesTheModelAndClearsTheRecord)
{
    LeakGuard guard;
    SvrHandle handle = nullptr;
    ASSERT_EQ(SvrCreateObject(&handle), SVR_OK);
    ASSERT_EQ(SvrReadVRMLObject(handle, ""), SVR_OK);
    auto *record = static_cast<SvrObjectInfo *>(handle);
    // This empties the record but does not release it, so the bytes can still be compared and the
    // handle must still be deleted afterwards.
    EXPECT_EQ(SvrObjectFree(record), SVR_OK);
    SvrObjectInfo zero{};
    // The scale and the identity are covered too, so the record does not go back to its initial
    // state, where the scale is 1.
    EXPECT_EQ(std::memcmp(record, &zero, sizeof zero), 0);
    EXPECT_EQ(SvrObjectFree(nullptr), 588817);
    EXPECT_EQ(SvrDeleteObject(handle), SVR_OK);
}

TEST(ObjectSetters, StoreTheirValues)
{
    ScopedObject object;
    // The middle value is 2139095041 as an integer. Passing through a float would round it to
    // 2139095040, so the comparison proves that positions stay integers.
    const int32_t position[3] = {-5, 0x7F800001, 12};
    EXPECT_EQ(SvrPostionObject(object.Handle(), position), SVR_OK);
    EXPECT_EQ(std::memcmp(object->aPosition, position, sizeof position), 0);

    // Negative and zero scales are stored as given, with no clamping.
    const int32_t scale[3] = {3, -4, 0};
    EXPECT_EQ(SvrScaleTypeObject(object.Handle(), scale), SVR_OK);
    EXPECT_EQ(std::memcmp(object->anScale, scale, sizeof scale), 0);

    // Orientations are converted to float. 16777217 is 2^24 + 1, which a float cannot hold, so it
    // is stored as 16777216.
    const int32_t orient[3] = {90, -45, 16777217};
    EXPECT_EQ(SvrOrientObject(object.Handle(), orient), SVR_OK);
    EXPECT_EQ(object->afOrient[0], 90.0f);
    EXPECT_EQ(object->afOrient[1], -45.0f);
    EXPECT_EQ(object->afOrient[2], 16777216.0f);
}

TEST(ScaleObject, TruncatesTowardZero)
{
    // -0.5 giving 0 rules out rounding down, and 2.9 giving 2 rules out rounding to nearest. The
    // values of 1e10 and -1e10 must saturate at the int limits, as a plain C++ cast is undefined
    // out of range.
    struct Case {
        float value;
        int32_t expected;
    } cases[] = {
        {2.9f, 2}, {-0.5f, 0}, {-2.9f, -2}, {1.0f, 1}, {0.0f, 0}, {1e10f, INT_MAX},
        {-1e10f, INT_MIN},
    };
    for (const Case &c : cases) {
        ScopedObject object;
        ASSERT_EQ(SvrScaleObject(object.Handle(), c.value, c.value, c.value), SVR_OK);
        EXPECT_EQ(object->anScale[0], c.expected) << c.value;
        EXPECT_EQ(object->anScale[2], c.expected) << c.value;
    }
}

TEST(DirectionObject, BringsAnglesIntoRangeByWholeSteps)
{
    // Azimuth moves in steps of 360 into 0 to 360, and elevation in steps of 90 into -90 to 90.
    // Both ends are kept, so 720 stops at 360 and -720 at 0. For example, -1085 + 4 * 360 = 355,
    // and 275 - 3 * 90 = 5.
    struct Case {
        float azimuth, elevation, storedAzimuth, storedElevation;
    } cases[] = {
        {-30, 100, 330, 10},   {-30, -100, 330, -10}, {0, 0, 0, 0},         {360, 90, 360, 90},
        {720, 180, 360, 90},   {-360, -90, 0, -90},   {-720, -180, 0, -90}, {725, 275, 5, 5},
        {-1085, -275, 355, -5}, {359.5f, 89.5f, 359.5f, 89.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.azimuth << "/" << c.elevation);
        ScopedObject object;
        ASSERT_EQ(SvrDirectionObject(object.Handle(), c.azimuth, c.elevation, 0xABCD), SVR_OK);
        EXPECT_FLOAT_EQ(object->fDirAzimuth, c.storedAzimuth);
        EXPECT_FLOAT_EQ(object->fDirElevation, c.storedElevation);
        EXPECT_EQ(object->nDirectionMode, 0xABCDu);
    }
}

TEST(DirectionObject, HugeAndInfiniteAnglesEndInsteadOfLoopingForever)
{
    ScopedObject object;
    // Neighbouring floats near 1e30 lie much further apart than 360, so subtracting one step
    // leaves the value unchanged and a simple loop would never finish.
    ASSERT_EQ(SvrDirectionObject(object.Handle(), -1e30f, 1e30f, 1), SVR_OK);
    EXPECT_GE(object->fDirAzimuth, 0.0f);
    EXPECT_LE(object->fDirAzimuth, 360.0f);
    EXPECT_GE(object->fDirElevation, -90.0f);
    EXPECT_LE(object->fDirElevation, 90.0f);
    // Infinity does not change by stepping either. Only the return and its status are checked
    // here, not the stored angles.
    ASSERT_EQ(SvrDirectionObject(object.Handle(), -INFINITY, INFINITY, 1), SVR_OK);
}

TEST(RenderObject, ClearsTheImagePixelsOnly)
{
    // The clear is one contiguous run that ignores the stride. For 3 x 2 at one byte with stride
    // 4, bytes 0 to 5 become zero while bytes 6 and 7 keep 0xEE, although byte 6 is the last pixel
    // of the second row.
    struct Case {
        int width, height, bytesPerPixel, stride;
        size_t cleared;
    } cases[] = {
        {3, 2, 4, 12, 24}, // the four-byte 3 x 2 image: 24 bytes
        {3, 2, 1, 4, 6},   // one byte per pixel: the first width x height bytes
        {5, 1, 1, 8, 5},
    };
    ScopedObject object;
    ScopedView view;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bytesPerPixel);
        // The buffer is larger than each image in the table, so a write beyond the image shows up
        // in the 0xEE tail.
        std::vector<uint8_t> pixels(64, 0xEE);
        SvrImageInfo image{};
        image.nWidth = c.width;
        image.nHeight = c.height;
        image.nBytesPerPixel = c.bytesPerPixel;
        image.nStride = c.stride;
        image.nSize = c.stride * c.height;
        image.pBits = pixels.data();
        ASSERT_EQ(SvrRenderObject(object.Handle(), view.Handle(), &image), SVR_OK);
        for (size_t i = 0; i < pixels.size(); ++i)
            EXPECT_EQ(pixels[i], i < c.cleared ? 0 : 0xEE) << "byte " << i;
    }
}

TEST(RenderObject, NeverClearsPastTheImageSize)
{
    ScopedObject object;
    ScopedView view;
    std::vector<uint8_t> pixels(64, 0xEE);
    SvrImageInfo image{};
    image.nWidth = 4;
    image.nHeight = 4;
    // Four-byte pixels would make 4 * 4 * 4 = 64 bytes, the whole buffer, but nSize is 48. The
    // clear must stop there, so byte 47 is zero and byte 48 is untouched.
    image.nBytesPerPixel = 3; // not a kernel format: cleared as four-byte pixels
    image.nStride = 12;
    image.nSize = 48;
    image.pBits = pixels.data();
    ASSERT_EQ(SvrRenderObject(object.Handle(), view.Handle(), &image), SVR_OK);
    EXPECT_EQ(pixels[47], 0);
    EXPECT_EQ(pixels[48], 0xEE);

    // The other image fields stay valid, so the status comes from the null pixel pointer alone.
    image.pBits = nullptr;
    EXPECT_EQ(SvrRenderObject(object.Handle(), view.Handle(), &image), SVR_MISSING);
}
