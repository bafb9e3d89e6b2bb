/*
 * The kernel's two message boxes and its guarded file open.
 *
 * Both boxes format printf-style into at most 255 characters (longer texts
 * are cut) and show a modal box without owner, icon or any button but OK.
 */
#ifndef KERNEL_CONTROL_KERNEL_MESSAGES_H
#define KERNEL_CONTROL_KERNEL_MESSAGES_H

#include <cstdio>

#include "shared/control_text/box_text.h"

inline constexpr const char *kKernelErrorCaption = "Halotrope Error";
inline constexpr const char *kKernelWarningCaption = "Halotrope Warning";
inline constexpr int kKernelMessageMax = kBoxTextMax;

void ShowKernelError(const char *format, ...) __attribute__((format(printf, 1, 2)));
void ShowKernelWarning(const char *format, ...) __attribute__((format(printf, 1, 2)));

// fopen; when that fails, the kernel's own OrbOpenFile reports it and its
// answer (null) is returned.
std::FILE *KernelOpenFile(const char *path, const char *mode);

#endif
