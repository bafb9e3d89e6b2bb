/* Compiles the public header as C, so that its layout checks also hold for
 * C programs. */
#include "kernel/api/orb32.h"
