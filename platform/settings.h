/*
 * The settings store: the user's saved settings, as keys holding named
 * values, kept in files under the user's configuration folder.
 *
 * Keys. A key is named by a path of components separated by "\"
 * ("Software\Tarnel\Halotrope-Author") and is a folder of the same names
 * under the root: $XDG_CONFIG_HOME when it is set to an absolute path, else
 * $HOME/.config. A component must be a plain folder name: not empty, at most
 * 255 bytes, without "/", not starting with "." (so never "." or "..") and
 * not ending in ".value"; a key has at most PLAT_SETTINGS_MAX_DEPTH
 * components. The store thus never reaches outside its root, and its own
 * files (below) never meet a key's folder. A key is created with a class
 * text, as a label of what it holds.
 *
 * Values. A value's name follows the same rules as a component (the
 * ".value" ending aside) and has at most 200 bytes. A value has a type and
 * holds at most PLAT_SETTING_MAX_SIZE bytes: text ends with a zero byte;
 * multi-text is texts each followed by a zero byte, then one more zero byte
 * (a single zero byte when there is none); binary is any bytes.
 *
 * Files. In a key's folder, the value NAME is the file "NAME.value" and the
 * class is the file ".class" (a text value). Each holds one header line and
 * then the value's exact bytes, and nothing after them:
 *
 *     setting-value 1 TYPE SIZE\n
 *
 * with TYPE one of "text", "multi-text" and "binary" and SIZE the number of
 * bytes that follow, in decimal. A file is written whole to a temporary
 * file in the same folder (".NAME.value.<pid>.<n>.tmp"), flushed to disk
 * and renamed over the old one, so that a failure leaves the old file as it
 * was. A file that does not have exactly this form is damaged and read as
 * absent.
 *
 * The root may be a link; a link standing in a key's or a value's place is
 * not followed (the key or value cannot be opened). A key's handle must not
 * be closed while another thread uses it.
 *
 * This service is the same for every backend, so it has no entry in the
 * backend table. Names are C strings: a zero byte ends them.
 */
#ifndef PLATFORM_SETTINGS_H
#define PLATFORM_SETTINGS_H

#include <stddef.h>

#include "platform_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An open key of the settings store. */
typedef struct PlatSettingsKeyRecord *PlatSettingsKey;

/* Types of a value. */
enum PlatSettingType {
    PLAT_SETTING_TEXT = 1,
    PLAT_SETTING_MULTI_TEXT = 2,
    PLAT_SETTING_BINARY = 3
};

#define PLAT_SETTINGS_MAX_DEPTH 32
#define PLAT_SETTING_MAX_SIZE (1u << 20)

/* Opens the existing key named by path for writing; stores its handle in
 * *key (null on failure). PLAT_E_NOT_FOUND when the key does not exist,
 * PLAT_E_ARGUMENT for a path that breaks the naming rules, PLAT_E_FAILED
 * when there is no root or a folder cannot be opened. */
PLAT_API int PlatOpenSettingsKey(const char *path, PlatSettingsKey *key);

/* Opens the key named by path for writing, first creating it (and the
 * folders above it, the root included) with the class className when it
 * does not exist; an existing key keeps its class. On failure the folders
 * it made are removed again and *key is null. */
PLAT_API int PlatCreateSettingsKey(const char *path, const char *className, PlatSettingsKey *key);

/* Sets the value name of the key to size bytes of data of the given type,
 * replacing the old value whole or, on failure (PLAT_E_FAILED), leaving it
 * as it was. PLAT_E_ARGUMENT for a bad name, an unknown type, more than
 * PLAT_SETTING_MAX_SIZE bytes, or bytes not of the type's form. */
PLAT_API int PlatSetSettingValue(PlatSettingsKey key, const char *name, int type, const void *data,
                                 size_t size);

/* Makes the key's changes durable (its folder's entries flushed to disk). */
PLAT_API int PlatFlushSettingsKey(PlatSettingsKey key);

/* Closes the key; its handle then answers PLAT_E_HANDLE. */
PLAT_API int PlatCloseSettingsKey(PlatSettingsKey key);

/* Reads the value name of the key named by path: its type into *type, its
 * size into *length and its bytes into buffer, which holds size bytes.
 * A null buffer with size 0 asks for the type and length alone.
 * PLAT_E_NOT_FOUND when the key or the value is absent, damaged or cannot
 * be read; PLAT_E_ARGUMENT (with *length set, buffer untouched) when the
 * bytes do not fit, or for a path or name that breaks the rules;
 * PLAT_E_MEMORY when the file's buffer cannot be allocated. */
PLAT_API int PlatReadSettingValue(const char *path, const char *name, int *type, void *buffer,
                                  size_t size, size_t *length);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_SETTINGS_H */
