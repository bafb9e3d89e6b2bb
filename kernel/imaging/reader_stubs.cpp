// Formats the kernel recognises by name but has no reader for.
#include "kernel/control/kernel_messages.h"
#include "kernel/imaging/image_layer.h"
#include "kernel/imaging/image_readers.h"

int ReadStubFile(const char *path, SvrImageInfo *image, int layer, const char *message)
{
    std::FILE *file = KernelOpenFile(path, "rb");
    if (file == nullptr)
        return kReadUnreadable;
    ShowKernelError("%s", message);
    uint8_t *pixels = nullptr;
    int status = AllocateLayer(image, layer, 0, 0, 1, &pixels);
    std::fclose(file);
    return status;
}
