// Fuzzes the settings store's reader: the input is the file of one value.
// Whatever it holds, the read never reaches past the file and leaves nothing
// behind; a value it accepts has a known type and the form of that type, and
// written again reads back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/memory.h"
#include "platform/settings.h"

namespace {

constexpr size_t kMaxInput = 1 << 16;
constexpr const char *kKey = "Fuzz";
std::string g_file; // the value's file

void Read(int *status, int *type, std::string *bytes)
{
    size_t length = 0;
    *status = PlatReadSettingValue(kKey, "v", type, nullptr, 0, &length);
    if (*status != PLAT_OK)
        return;
    bytes->assign(length, '\0');
    *status = PlatReadSettingValue(kKey, "v", type, bytes->data(), bytes->size(), &length);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char pattern[] = "/tmp/fuzz_settings_XXXXXX";
    const char *root = mkdtemp(pattern);
    if (root == nullptr || setenv("XDG_CONFIG_HOME", root, 1) != 0)
        std::abort();
    PlatSettingsKey key = nullptr;
    if (PlatCreateSettingsKey(kKey, "fuzz", &key) != PLAT_OK)
        std::abort();
    PlatCloseSettingsKey(key);
    g_file = std::string(root) + "/Fuzz/v.value";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    std::FILE *file = std::fopen(g_file.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    const long live = PlatMemLiveBlocks();
    int status = 0;
    int type = 0;
    std::string bytes;
    Read(&status, &type, &bytes);
    if (PlatMemLiveBlocks() != live)
        std::abort();
    if (status == PLAT_E_NOT_FOUND)
        return 0;
    if (status != PLAT_OK || bytes.size() >= size)
        std::abort();
    PlatSettingsKey key = nullptr;
    if (PlatOpenSettingsKey(kKey, &key) != PLAT_OK ||
        PlatSetSettingValue(key, "v", type, bytes.data(), bytes.size()) != PLAT_OK ||
        PlatCloseSettingsKey(key) != PLAT_OK)
        std::abort();
    int againStatus = 0;
    int againType = 0;
    std::string again;
    Read(&againStatus, &againType, &again);
    if (againStatus != PLAT_OK || againType != type || again != bytes)
        std::abort();
    return 0;
}
