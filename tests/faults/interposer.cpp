// SPDX-License-Identifier: Apache-2.0
// A test-only LD_PRELOAD library that counts, and on request fails, the calls a print makes to
// write data (write, pwrite, writev, send ...), to sync it (fsync, fdatasync), to publish it (rename,
// renameat, linkat), to close a file (close) and to allocate memory. Allocations come in four
// kinds: operator new (all its forms; a failure throws std::bad_alloc), the malloc family called
// straight from libOstrivan's own code, the same called from HarfBuzz (the shaper Qt lays text out
// with), and every malloc of the process (Qt's containers among them). It is armed by the host around one call: ostrivan_fault_arm(kinds, n) makes the n-th call
// of those kinds on the arming thread fail once (0: only count), ostrivan_fault_disarm() ends the
// window and returns the count. Calls libc makes internally (fclose's close) do not pass through
// the dynamic linker and are not seen. It can also hold the time of day still
// (OSTRIVAN_FAULT_CLOCK), so that one print's file is the next one's.
#include <dlfcn.h>
#include <link.h>
#include <errno.h>
#include <execinfo.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>

#define EXPORT extern "C" __attribute__((visibility("default")))
#define TLS __thread __attribute__((tls_model("initial-exec")))

enum {
    FaultWrite = 1,
    FaultSync = 2,
    FaultRename = 4,
    FaultClose = 8,
    FaultMalloc = 16,
    FaultNew = 32,
    FaultOwnMalloc = 64,
    FaultShaperMalloc = 128
};

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);

static TLS int armedKinds;  /* kinds counted on this thread; 0 outside the window */
static TLS int inside;      /* set while the interposer itself runs (dlsym allocates) */
static TLS long seen;       /* calls of the armed kinds so far */
static TLS long failAt;     /* the call that fails; 0 for none */
static TLS const char* failedName;
static TLS int repeatedSync; /* the failed call was a sync of a file already synced in the window */
static TLS int syncedFds[16];
static TLS int syncedCount;
static int backtraces = -1; /* OSTRIVAN_FAULT_BACKTRACE=1: the stack of each failed call on stderr */
/* The code of a library, for the mallocs it makes itself. */
struct Code {
    const char* name;
    uintptr_t start, end;
    bool contains(void* at) const {
        return reinterpret_cast<uintptr_t>(at) >= start && reinterpret_cast<uintptr_t>(at) < end;
    }
};
static Code ownCode{"libOstrivan.so", 0, 0};
static Code shaperCode{"libharfbuzz.so", 0, 0}; /* the shaper Qt lays text out with */

static int findCode(struct dl_phdr_info* info, size_t, void*) {
    for (Code* code : {&ownCode, &shaperCode}) {
        if (!info->dlpi_name || !strstr(info->dlpi_name, code->name)) continue;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& segment = info->dlpi_phdr[i];
            if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
            code->start = info->dlpi_addr + segment.p_vaddr;
            code->end = code->start + segment.p_memsz;
        }
    }
    return 0;
}

/* Whether this call of KIND is the one that fails; counts it. */
static int shouldFail(int kind, const char* name) __attribute__((noinline));
static int shouldFail(int kind, const char* name) {
    if (!(armedKinds & kind) || inside) return 0;
    if (++seen != failAt) return 0;
    failedName = name;
    if (backtraces > 0) {
        void* frames[64];
        int count;
        inside = 1;
        count = backtrace(frames, 64);
        fprintf(stderr, "fault: %s failed (call %ld)\n", name, seen);
        backtrace_symbols_fd(frames, count, 2);
        inside = 0;
    }
    return 1;
}

#define NEXT(type, name, ...)                                                        \
    static type (*next)(__VA_ARGS__);                                                \
    if (!next) {                                                                     \
        inside++;                                                                    \
        next = reinterpret_cast<type (*)(__VA_ARGS__)>(dlsym(RTLD_NEXT, name));      \
        inside--;                                                                    \
    }

EXPORT void ostrivan_fault_arm(int kinds, long n) {
    if (!ownCode.start) {
        inside++;
        dl_iterate_phdr(findCode, nullptr);
        inside--;
    }
    if (backtraces < 0) {
        const char* setting = getenv("OSTRIVAN_FAULT_BACKTRACE");
        void* frame[1];
        backtraces = setting && *setting == '1';
        if (backtraces) backtrace(frame, 1); /* loads libgcc_s now, not inside a failing malloc */
    }
    seen = 0;
    failAt = n;
    failedName = NULL;
    repeatedSync = 0;
    syncedCount = 0;
    armedKinds = kinds;
}

EXPORT long ostrivan_fault_disarm(void) {
    armedKinds = 0;
    return seen;
}

/* The function whose call failed in the last window, or NULL when none did. */
EXPORT const char* ostrivan_fault_failed(void) { return failedName; }

/* Whether the failed call was a sync of a file that an earlier sync in the window had already
 * brought to the disk (nothing of it was lost). */
EXPORT int ostrivan_fault_repeated_sync(void) { return repeatedSync; }

/* A malloc-family call fails as a malloc of the process, as one of libOstrivan's own when the
 * caller is its code, or as one of the shaper's. */
static int allocationFails(const char* name, void* caller) {
    if ((armedKinds & FaultOwnMalloc) && ownCode.contains(caller)) return shouldFail(FaultOwnMalloc, name);
    if ((armedKinds & FaultShaperMalloc) && shaperCode.contains(caller)) return shouldFail(FaultShaperMalloc, name);
    return shouldFail(FaultMalloc, name);
}
#define ALLOCATION_FAILS(name) allocationFails(name, __builtin_return_address(0))

/* ---- memory ---- */

/* ---- operator new: the process's own, allocating from libc ---- */

static void* newBlock(std::size_t size, std::size_t alignment, const char* name) {
    if (shouldFail(FaultNew, name)) return nullptr;
    if (size == 0) size = 1;
    return alignment > alignof(std::max_align_t) ? __libc_memalign(alignment, size) : __libc_malloc(size);
}

static void* newOrThrow(std::size_t size, std::size_t alignment, const char* name) {
    void* block = newBlock(size, alignment, name);
    if (!block) throw std::bad_alloc();
    return block;
}

#define REPLACED __attribute__((visibility("default")))
REPLACED void* operator new(std::size_t size) { return newOrThrow(size, 0, "operator new"); }
REPLACED void* operator new[](std::size_t size) { return newOrThrow(size, 0, "operator new[]"); }
REPLACED void* operator new(std::size_t size, std::align_val_t a) {
    return newOrThrow(size, std::size_t(a), "operator new");
}
REPLACED void* operator new[](std::size_t size, std::align_val_t a) {
    return newOrThrow(size, std::size_t(a), "operator new[]");
}
REPLACED void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return newBlock(size, 0, "operator new"); }
REPLACED void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return newBlock(size, 0, "operator new[]");
}
REPLACED void operator delete(void* block) noexcept { free(block); }
REPLACED void operator delete[](void* block) noexcept { free(block); }
REPLACED void operator delete(void* block, std::size_t) noexcept { free(block); }
REPLACED void operator delete[](void* block, std::size_t) noexcept { free(block); }
REPLACED void operator delete(void* block, std::align_val_t) noexcept { free(block); }
REPLACED void operator delete[](void* block, std::align_val_t) noexcept { free(block); }
REPLACED void operator delete(void* block, std::size_t, std::align_val_t) noexcept { free(block); }
REPLACED void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { free(block); }

/* ---- the malloc family ---- */

EXPORT void* malloc(size_t size) {
    if (ALLOCATION_FAILS("malloc")) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_malloc(size);
}

EXPORT void* calloc(size_t count, size_t size) {
    if (ALLOCATION_FAILS("calloc")) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_calloc(count, size);
}

EXPORT void* realloc(void* block, size_t size) {
    /* realloc(p, 0) frees: no allocation to fail. */
    if (size != 0 && ALLOCATION_FAILS("realloc")) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_realloc(block, size);
}

EXPORT void* memalign(size_t alignment, size_t size) {
    if (ALLOCATION_FAILS("memalign")) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_memalign(alignment, size);
}

EXPORT void* aligned_alloc(size_t alignment, size_t size) {
    if (ALLOCATION_FAILS("aligned_alloc")) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_memalign(alignment, size);
}

EXPORT int posix_memalign(void** out, size_t alignment, size_t size) {
    void* block;
    if (ALLOCATION_FAILS("posix_memalign")) return ENOMEM;
    block = __libc_memalign(alignment, size);
    if (!block) return ENOMEM;
    *out = block;
    return 0;
}

/* ---- writing ---- */

EXPORT ssize_t write(int fd, const void* data, size_t size) {
    NEXT(ssize_t, "write", int, const void*, size_t);
    if (shouldFail(FaultWrite, "write")) {
        errno = ENOSPC;
        return -1;
    }
    return next(fd, data, size);
}

EXPORT ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
    NEXT(ssize_t, "pwrite", int, const void*, size_t, off_t);
    if (shouldFail(FaultWrite, "pwrite")) {
        errno = ENOSPC;
        return -1;
    }
    return next(fd, data, size, at);
}

EXPORT ssize_t pwrite64(int fd, const void* data, size_t size, off_t at) {
    NEXT(ssize_t, "pwrite64", int, const void*, size_t, off_t);
    if (shouldFail(FaultWrite, "pwrite64")) {
        errno = ENOSPC;
        return -1;
    }
    return next(fd, data, size, at);
}

EXPORT ssize_t writev(int fd, const struct iovec* parts, int count) {
    NEXT(ssize_t, "writev", int, const struct iovec*, int);
    if (shouldFail(FaultWrite, "writev")) {
        errno = ENOSPC;
        return -1;
    }
    return next(fd, parts, count);
}

/* libcups writes to the print server's socket with send. */
EXPORT ssize_t send(int fd, const void* data, size_t size, int flags) {
    NEXT(ssize_t, "send", int, const void*, size_t, int);
    if (shouldFail(FaultWrite, "send")) {
        errno = EPIPE;
        return -1;
    }
    return next(fd, data, size, flags);
}

EXPORT ssize_t sendto(int fd, const void* data, size_t size, int flags, const struct sockaddr* to,
                      socklen_t length) {
    NEXT(ssize_t, "sendto", int, const void*, size_t, int, const struct sockaddr*, socklen_t);
    if (shouldFail(FaultWrite, "sendto")) {
        errno = EPIPE;
        return -1;
    }
    return next(fd, data, size, flags, to, length);
}

EXPORT ssize_t sendmsg(int fd, const struct msghdr* message, int flags) {
    NEXT(ssize_t, "sendmsg", int, const struct msghdr*, int);
    if (shouldFail(FaultWrite, "sendmsg")) {
        errno = EPIPE;
        return -1;
    }
    return next(fd, message, flags);
}

/* ---- syncing ---- */

static int wasSynced(int fd) {
    for (int i = 0; i < syncedCount; ++i)
        if (syncedFds[i] == fd) return 1;
    return 0;
}

static void forgetSynced(int fd) {
    for (int i = 0; i < syncedCount; ++i)
        if (syncedFds[i] == fd) syncedFds[i] = syncedFds[--syncedCount];
}

static int syncFails(int fd, const char* name) {
    if (!shouldFail(FaultSync, name)) {
        if (armedKinds && !wasSynced(fd) && syncedCount < 16) syncedFds[syncedCount++] = fd;
        return 0;
    }
    repeatedSync = wasSynced(fd);
    return 1;
}

EXPORT int fsync(int fd) {
    NEXT(int, "fsync", int);
    if (syncFails(fd, "fsync")) {
        errno = EIO;
        return -1;
    }
    return next(fd);
}

EXPORT int fdatasync(int fd) {
    NEXT(int, "fdatasync", int);
    if (syncFails(fd, "fdatasync")) {
        errno = EIO;
        return -1;
    }
    return next(fd);
}

/* ---- publishing ---- */

EXPORT int rename(const char* from, const char* to) {
    NEXT(int, "rename", const char*, const char*);
    if (shouldFail(FaultRename, "rename")) {
        errno = EIO;
        return -1;
    }
    return next(from, to);
}

EXPORT int renameat(int fromDir, const char* from, int toDir, const char* to) {
    NEXT(int, "renameat", int, const char*, int, const char*);
    if (shouldFail(FaultRename, "renameat")) {
        errno = EIO;
        return -1;
    }
    return next(fromDir, from, toDir, to);
}

EXPORT int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    NEXT(int, "renameat2", int, const char*, int, const char*, unsigned);
    if (shouldFail(FaultRename, "renameat2")) {
        errno = EIO;
        return -1;
    }
    return next(fromDir, from, toDir, to, flags);
}

/* Qt gives an unnamed temporary file (O_TMPFILE) its name with linkat. */
EXPORT int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    NEXT(int, "linkat", int, const char*, int, const char*, int);
    if (shouldFail(FaultRename, "linkat")) {
        errno = EIO;
        return -1;
    }
    return next(fromDir, from, toDir, to, flags);
}

/* ---- the clock ---- */

/* OSTRIVAN_FAULT_CLOCK=SECONDS: the time of day stands still there (the clocks that measure
 * intervals go on), so that every print of a run shows the same time and makes the same file. */
static time_t fixedClock() {
    static time_t fixed = -1;
    if (fixed == -1) {
        const char* setting = getenv("OSTRIVAN_FAULT_CLOCK");
        fixed = setting && *setting ? time_t(strtoll(setting, nullptr, 10)) : 0;
    }
    return fixed;
}

EXPORT int clock_gettime(clockid_t clock, struct timespec* at) {
    NEXT(int, "clock_gettime", clockid_t, struct timespec*);
    if ((clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE) && fixedClock() > 0) {
        at->tv_sec = fixedClock();
        at->tv_nsec = 0;
        return 0;
    }
    return next(clock, at);
}

EXPORT int gettimeofday(struct timeval* at, void* zone) {
    NEXT(int, "gettimeofday", struct timeval*, void*);
    if (fixedClock() > 0) {
        at->tv_sec = fixedClock();
        at->tv_usec = 0;
        return 0;
    }
    return next(at, zone);
}

EXPORT time_t time(time_t* out) {
    NEXT(time_t, "time", time_t*);
    if (fixedClock() <= 0) return next(out);
    if (out) *out = fixedClock();
    return fixedClock();
}

/* ---- closing ---- */

/* A failed close has still closed the file on Linux (as NFS reports a lost write at close). */
EXPORT int close(int fd) {
    NEXT(int, "close", int);
    forgetSynced(fd);
    if (shouldFail(FaultClose, "close")) {
        next(fd);
        errno = EIO;
        return -1;
    }
    return next(fd);
}
