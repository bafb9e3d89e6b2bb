// The 3-D object record: creation with a kernel-wide serial number, the
// reserved model buffer, release, and rendering, which in this kernel only
// clears the view image (objects are a frame for later drawing).

#include <algorithm>
#include <bit>
#include <cstring>

#include "kernel/control/handle_lookup.h"
#include "platform/memory.h"

namespace {

constexpr int32_t kSiteObjectMemory = 1101;
constexpr int32_t kSiteObjectFree = 2300;

// Size of the model buffer a VRML read reserves.
constexpr size_t kModelBytes = 4;

// Serial numbers of created objects, for the life of the kernel.
int32_t g_nextObjectId = 0;

} // namespace

// Creates an object (scale 1, 1, 1, direction mode 1.0f, the next serial
// number) and stores its handle. Returns the whole code: 281857 when out of
// memory (handle untouched, no number used), a code of status 17 when
// object is null.
extern "C" SVR_API int SvrCreateObject(SvrHandle *object)
{
    if (object == nullptr)
        return svr_status_code(kSiteObjectMemory, SVR_MISSING);
    auto *record = static_cast<SvrObjectInfo *>(PlatCalloc(1, sizeof(SvrObjectInfo)));
    if (record == nullptr)
        return svr_status_code(kSiteObjectMemory, SVR_OUT_OF_MEMORY);
    record->nObjectId = g_nextObjectId++;
    for (int32_t &scale : record->anScale)
        scale = 1;
    record->nDirectionMode = std::bit_cast<uint32_t>(1.0f);
    *object = record;
    return SVR_OK;
}

// Releases the model buffer and clears the record, which stays with the
// caller. Returns the whole code: 588817 for a null record.
extern "C" SVR_API int SvrObjectFree(SvrObjectInfo *object)
{
    if (object == nullptr)
        return svr_status_code(kSiteObjectFree, SVR_MISSING);
    PlatFree(object->pModel);
    std::memset(object, 0, sizeof *object);
    return SVR_OK;
}

// Frees the object and its record; a null object is ignored (0).
extern "C" SVR_API int SvrDeleteObject(SvrHandle object)
{
    SvrObjectInfo *record = nullptr;
    int status = LookUpLiveRecord(object, &record);
    if (status == SVR_NULL_HANDLE)
        return SVR_OK;
    if (status != SVR_OK)
        return status;
    SvrObjectFree(record);
    PlatFree(record);
    return SVR_OK;
}

// Reserves the object's model buffer; the file is not read. When the buffer
// cannot be had the object is deleted and 281857 returned. A buffer from an
// earlier read is replaced, not lost.
extern "C" SVR_API int SvrReadVRMLObject(SvrHandle object, const char *)
{
    SvrObjectInfo *record = nullptr;
    int status = LookUpLiveRecord(object, &record);
    if (status != SVR_OK)
        return status;
    void *model = PlatMalloc(kModelBytes);
    if (model == nullptr) {
        SvrDeleteObject(object);
        return svr_status_code(kSiteObjectMemory, SVR_OUT_OF_MEMORY);
    }
    PlatFree(record->pModel);
    record->pModel = model;
    return SVR_OK;
}

// Clears the image's first nWidth x nHeight pixels (bytes for a 1-byte
// image, else four-byte pixels), never past its nSize bytes. 7 for a null
// object or view, 17 for a missing image or pixel buffer.
extern "C" SVR_API int SvrRenderObject(SvrHandle object, SvrHandle view, SvrImageInfo *image)
{
    SvrObjectInfo *record = nullptr;
    SvrViewInfo *seen = nullptr;
    int status = LookUpLiveRecord(object, &record);
    if (status == SVR_OK)
        status = LookUpLiveRecord(view, &seen);
    if (status != SVR_OK)
        return status;
    if (image == nullptr || image->pBits == nullptr)
        return SVR_MISSING;
    if (image->nWidth <= 0 || image->nHeight <= 0 || image->nSize <= 0)
        return SVR_OK;
    size_t pixelBytes = image->nBytesPerPixel == 1 ? 1 : 4;
    size_t bytes = static_cast<size_t>(image->nWidth) * static_cast<size_t>(image->nHeight);
    bytes = std::min(bytes * pixelBytes, static_cast<size_t>(image->nSize));
    std::memset(image->pBits, 0, bytes);
    return SVR_OK;
}
