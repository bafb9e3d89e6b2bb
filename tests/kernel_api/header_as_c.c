/* A C program that includes the kernel's header and calls it. */
#include "kernel/api/orb32.h"

int main(void)
{
    char label[16];
    SvrHandle panorama = 0;
    if (SvrLabelVersion(label) != 14)
        return 1;
    if (SvrCreatePanorama(&panorama, 0) != SVR_OK)
        return 1;
    return SvrDestroyPanorama(panorama) == SVR_OK ? 0 : 1;
}
