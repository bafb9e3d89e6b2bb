/* The millisecond clock. */
#ifndef PLATFORM_CLOCK_H
#define PLATFORM_CLOCK_H

#include <stdint.h>

#include "platform_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Milliseconds since an arbitrary start; wraps after about 49 days. */
PLAT_API uint32_t PlatMilliseconds(void);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_CLOCK_H */
