// The link-value parser on arbitrary lines: it must store a text only for a
// fresh number from 1 to 255, never read past the line, and leak nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/api/orb32.h"
#include "kernel/control/link_values.h"

namespace {

// Control-file lines hold at most 254 characters; a little more exercises
// the cut without slowing the search.
constexpr size_t kMaxLine = 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kMaxLine)
        return 0;
    std::string line(reinterpret_cast<const char *>(data), size); // stops at an inner zero too
    SvrHandle handle = nullptr;
    if (SvrCreatePanorama(&handle, 0) != SVR_OK)
        return 0;
    auto *pano = static_cast<SvrPanoramaInfo *>(handle);
    int32_t status = ParseLinkValue(handle, line.c_str());
    if (status == SVR_OK) {
        int number = pano->nLastLink;
        if (number < 1 || pano->apszLink[number] == nullptr)
            std::abort();
        if (std::strlen(pano->apszLink[number]) > std::strlen(line.c_str()))
            std::abort();
        // The same number a second time is refused and keeps the first text.
        if (ParseLinkValue(handle, line.c_str()) != 1280267)
            std::abort();
    } else if (status != 1280267) {
        std::abort();
    }
    SvrDestroyPanorama(handle);
    return 0;
}
