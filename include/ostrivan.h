/* SPDX-License-Identifier: Apache-2.0 */
/*
 * libOstrivan: prints the maintenance dispatch list ("维修派工单") of one work order.
 *
 * This is the whole interface a host sees: one print call, one error query, the version, and inline helpers
 * that build the host's reference-counted string form. Usable from C and C++.
 *
 * The reference-counted string form (arguments ReportKind, MaintainId, PrintMode, IniFileName,
 * DataLinkFile):
 *
 *     int32 count | int32 length | length bytes of GBK text | 0
 *                                  ^ the argument points here
 *
 * - the 4 bytes before the text hold its length in bytes, the 4 before those a reference count;
 * - a negative count marks a constant string: it is never counted and never written, so it may
 *   live in read-only memory;
 * - a null pointer is the empty string.
 * During a call the library takes one reference on each of the five strings (an atomic increment,
 * skipped for null and constant strings) and gives it back before it returns, also when the call
 * fails; it keeps no argument after the call. The count must be 4-byte aligned.
 */
#ifndef OSTRIVAN_H
#define OSTRIVAN_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#if defined(__GNUC__)
#define OSTRIVAN_EXPORT __attribute__((visibility("default")))
#else
#define OSTRIVAN_EXPORT
#endif

/* The version of this header (and so of the library a host is built against). The major version
 * is the export's ABI: libOstrivan.so.1. The build, the package and ostrivan-print all take the
 * version from these three lines. */
#define OSTRIVAN_VERSION_MAJOR 1
#define OSTRIVAN_VERSION_MINOR 0
#define OSTRIVAN_VERSION_PATCH 0

#ifdef __cplusplus
#define OSTRIVAN_NOEXCEPT noexcept
extern "C" {
#else
#define OSTRIVAN_NOEXCEPT
#endif

/*
 * Prints the dispatch list of work order MaintainId, or does nothing, as ReportKind and the INI
 * file say. Steps, in this order:
 *  1. takes a reference on the five strings;
 *  2. writes "OK" and a zero byte into ResultText (a writable buffer of at least 3 bytes; it
 *     reads "OK" after every call, failed ones included);
 *  3. prints at once when PrintMode is exactly "0", else opens the preview;
 *  4. reads section "工程部", key "维修派工单使用水晶报表" of the INI file IniFileName (GBK); the
 *     value "YES" (exactly) selects the report template report/prjsend.rpt beside the host
 *     program, anything else, a missing key or a missing file the built-in dispatch list.
 *     A name without a folder is looked up in the Windows folder ($OSTRIVAN_DRIVE_C/Windows);
 *     "c:\..." paths are mapped under $OSTRIVAN_DRIVE_C;
 *  5. converts ReportKind to an integer: 0 prints (DataLinkFile serves the template route
 *     only), any other number prints nothing;
 *  6. gives the references back.
 * All texts are GBK. Returns 1 when the call ended normally (whether or not anything printed)
 * and 0 when it failed; the reason is then ostrivan_last_error(). No C++ exception leaves it.
 * Calls must come one at a time, from the host's UI thread; a call returns when the pages have
 * gone to the printer or the preview has been closed.
 */
OSTRIVAN_EXPORT unsigned char printfixsend2(const char* ReportKind, const char* MaintainId,
                                            const char* PrintMode, const char* IniFileName, char* ResultText,
                                            const char* DataLinkFile) OSTRIVAN_NOEXCEPT;

/*
 * The message of the calling thread's last failed printfixsend2 call, as GBK text ending in a
 * zero byte; "" after a call that ended normally (and before any call). The text stays valid
 * until the thread's next call of printfixsend2. Never null.
 */
OSTRIVAN_EXPORT const char* ostrivan_last_error(void) OSTRIVAN_NOEXCEPT;

/*
 * The version of the library the host runs with, "MAJOR.MINOR.PATCH" (for example "1.0.0"): the
 * OSTRIVAN_VERSION_* of the header it was built from. Static text, never null. A host built against
 * 1.x runs with any later 1.x; this tells it which one it got.
 */
OSTRIVAN_EXPORT const char* ostrivan_version(void) OSTRIVAN_NOEXCEPT;

/* Types for hosts that load the library with dlopen/dlsym. */
typedef unsigned char (*ostrivan_printfixsend2_fn)(const char*, const char*, const char*, const char*, char*,
                                                   const char*);
typedef const char* (*ostrivan_last_error_fn)(void);
typedef const char* (*ostrivan_version_fn)(void);

/*
 * Builds a string in the reference-counted form from `length` bytes of GBK text (a copy), with
 * a reference count of 1 held by the caller. Returns null when memory runs out or length < 0.
 * Free it with ostrivan_string_free.
 */
static inline char* ostrivan_string_new_n(const char* gbk, int32_t length) {
    char* block;
    int32_t header[2];
    if (length < 0) return NULL;
    block = (char*)malloc(2 * sizeof(int32_t) + (size_t)length + 1);
    if (!block) return NULL;
    header[0] = 1;
    header[1] = length;
    memcpy(block, header, sizeof header);
    if (length > 0) memcpy(block + sizeof header, gbk, (size_t)length);
    block[sizeof header + (size_t)length] = '\0';
    return block + sizeof header;
}

/* The same for text ending in a zero byte; null gives the empty string. */
static inline char* ostrivan_string_new(const char* gbk) {
    return ostrivan_string_new_n(gbk ? gbk : "", gbk ? (int32_t)strlen(gbk) : 0);
}

/* Frees a string made by ostrivan_string_new(_n); null is ignored. */
static inline void ostrivan_string_free(char* text) {
    if (text) free(text - 2 * sizeof(int32_t));
}

/* The reference count of a string in the host form (negative: constant); 0 for null. */
static inline int32_t ostrivan_string_refcount(const char* text) {
    int32_t count = 0;
    if (text) memcpy(&count, text - 2 * sizeof(int32_t), sizeof count);
    return count;
}

/* The length in bytes of a string in the host form; 0 for null. */
static inline int32_t ostrivan_string_length(const char* text) {
    int32_t length = 0;
    if (text) memcpy(&length, text - sizeof(int32_t), sizeof length);
    return length;
}

#ifdef __cplusplus
}
#endif

#endif /* OSTRIVAN_H */
