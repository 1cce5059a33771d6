/* SPDX-License-Identifier: Apache-2.0 */
/* A host that makes the calls of one print fail one after the other, through the interposer
 * (interposer.c, preloaded): for each n of a range the n-th call of the chosen kinds fails inside
 * printfixsend2, and then
 *   - a failed call has a message, a successful one a complete output;
 *   - a PDF target is the old file (or absent, when there was none) after a failed call;
 *   - a CUPS queue holds no job of a failed call that is waiting or printed, only cancelled ones;
 *   - no temporary file is left, beside the target or in TMPDIR;
 *   - the next call, with nothing failing, prints.
 * Usage: fault_host INI UDL ID DEST KINDS FIRST LAST STRIDE
 *   DEST: a path ending in .pdf, or cups:QUEUE:OUTPUT (the queue and the file its jobs end up in);
 *   KINDS: any of write, sync, rename, close, new (operator new), ownmalloc (the malloc family called
 *     by libOstrivan's own code), alloc (new and ownmalloc), shaper (the malloc family called by
 *     HarfBuzz, which Qt shapes text with), malloc (every malloc of the process, Qt's included),
 *     comma-separated;
 *   LAST 0: up to the number of such calls a print makes (counted first).
 * Each case is one line on standard output ("case N func: ..."); a fault is a line starting with
 * "FAULT". Exits 1 when there was one, 3 on a usage error. Before each case "start N" is written and
 * flushed, so a caller that sees the program die knows the case that killed it. */
#define _GNU_SOURCE
#include <cups/cups.h>
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <ostrivan.h>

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

static void (*arm)(int, long);
static long (*disarm)(void);
static const char* (*failedCall)(void);
static int (*repeatedSync)(void);

static const char* ini;
static const char* udl;
static const char* orderId;
static const char* target; /* the PDF file, or NULL for a queue */
static char queue[256];
static const char* queueOutput;
static char tmpDir[4096];
static char runtimeDir[4200];
static char targetDir[4096];
static const char* targetName;
static int faults = 0;

static void fault(long n, const char* format, const char* detail) {
    printf("FAULT case %ld: ", n);
    printf(format, detail ? detail : "");
    putchar('\n');
    fflush(stdout);
    ++faults;
}

static void pause10ms(void) {
    struct timespec t = {0, 10 * 1000 * 1000};
    nanosleep(&t, NULL);
}

/* The whole file, malloc'ed, its size in *size; NULL when it cannot be read. */
static char* readAll(const char* path, long* size) {
    FILE* f = fopen(path, "rb");
    char* bytes;
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    *size = ftell(f);
    fseek(f, 0, SEEK_SET);
    bytes = (char*)malloc((size_t)*size + 1);
    if (bytes && fread(bytes, 1, (size_t)*size, f) != (size_t)*size) {
        free(bytes);
        bytes = NULL;
    }
    fclose(f);
    return bytes;
}

static int writeAllTo(const char* path, const char* text) {
    FILE* f = fopen(path, "wb");
    if (!f) return 0;
    fputs(text, f);
    return fclose(f) == 0;
}

/* A complete PDF of the library's: as the first print made it, byte for byte but its creation
 * time, when `baseline` is given; else a PDF that ends with its end-of-file mark. */
static int completePdf(const char* path, const char* baseline, long baselineSize) {
    long size = 0;
    char* bytes = readAll(path, &size);
    int ok = bytes && size > 1000 && memcmp(bytes, "%PDF-", 5) == 0;
    if (ok && baseline && size == baselineSize) {
        /* The time of the print is the one byte range that may differ. */
        char* date = (char*)memmem(bytes, (size_t)size, "/CreationDate (", 15);
        if (date) {
            char* end = (char*)memchr(date, ')', (size_t)(bytes + size - date));
            if (end) memcpy(date, baseline + (date - bytes), (size_t)(end - date));
        }
    }
    if (ok && baseline) ok = size == baselineSize && memcmp(bytes, baseline, (size_t)size) == 0;
    if (ok && !baseline) ok = memmem(bytes + size - 32, 32, "%%EOF", 5) != NULL;
    free(bytes);
    return ok;
}

/* The first name in DIR other than KEEP, copied to `out`; 0 when there is none. */
static int strayFile(const char* dir, const char* keep, char* out, size_t outSize) {
    DIR* d = opendir(dir);
    struct dirent* e;
    int found = 0;
    if (!d) return 0;
    while (!found && (e = readdir(d)) != NULL) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        if (keep && strcmp(e->d_name, keep) == 0) continue;
        snprintf(out, outSize, "%s/%s", dir, e->d_name);
        found = 1;
    }
    closedir(d);
    return found;
}

/* ---- CUPS ---- */

/* The highest job id the queue has had. */
static int lastJob(void) {
    cups_job_t* jobs;
    int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL), i, last = 0;
    for (i = 0; i < count; ++i)
        if (jobs[i].id > last) last = jobs[i].id;
    cupsFreeJobs(count, jobs);
    return last;
}

/* Waits until every job after AFTER has left the queue (up to 20 s); counts those that completed
 * and those still there (waiting, held, printing). */
static void settleJobs(int after, int* completed, int* waiting) {
    int round;
    for (round = 0; round < 2000; ++round) {
        cups_job_t* jobs;
        int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL), i;
        *completed = *waiting = 0;
        for (i = 0; i < count; ++i) {
            if (jobs[i].id <= after) continue;
            if (jobs[i].state == IPP_JSTATE_COMPLETED) ++*completed;
            else if (jobs[i].state < IPP_JSTATE_STOPPED) ++*waiting;
        }
        cupsFreeJobs(count, jobs);
        if (*waiting == 0) return;
        pause10ms();
    }
}

/* ---- the calls ---- */

/* One call; with KINDS, the n-th call of those kinds inside it fails (the host's own strings are
 * made outside that window), and *calls is how many there were. */
static int callLibraryArmed(int kinds, long n, long* calls) {
    char* kind = ostrivan_string_new("0");
    char* id = ostrivan_string_new(orderId);
    char* mode = ostrivan_string_new("0");
    char* iniText = ostrivan_string_new(ini);
    char* udlText = ostrivan_string_new(udl);
    char result[16] = "";
    int ok;
    if (!kind || !id || !mode || !iniText || !udlText) {
        fprintf(stderr, "fault_host: out of memory\n");
        exit(3);
    }
    if (kinds) arm(kinds, n);
    ok = printfixsend2(kind, id, mode, iniText, result, udlText);
    if (kinds) *calls = disarm();
    ostrivan_string_free(kind);
    ostrivan_string_free(id);
    ostrivan_string_free(mode);
    ostrivan_string_free(iniText);
    ostrivan_string_free(udlText);
    return ok;
}

/* The library's last error in UTF-8 (it is GBK), in `out`. */
static void lastError(char* out, size_t outSize) {
    const char* gbk = ostrivan_last_error();
    char* in = (char*)gbk;
    size_t inLeft = strlen(gbk), outLeft = outSize - 1;
    char* o = out;
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == (iconv_t)-1 || iconv(cd, &in, &inLeft, &o, &outLeft) == (size_t)-1) {
        snprintf(out, outSize, "%s", gbk);
        o = out + strlen(out);
    }
    *o = '\0';
    if (cd != (iconv_t)-1) iconv_close(cd);
}

static int callLibrary(void) {
    return callLibraryArmed(0, 0, NULL);
}

static char* baseline;
static long baselineSize;

/* A call with nothing failing; 1 when it printed in full. */
static int cleanPrint(long n, const char* when) {
    int before = target ? 0 : lastJob(), completed = 0, waiting = 0;
    if (!callLibrary()) {
        char detail[1200], error[1100];
        lastError(error, sizeof error);
        snprintf(detail, sizeof detail, "%s: %s", when, error);
        fault(n, "a call with nothing failing failed (%s)", detail);
        return 0;
    }
    if (target) {
        if (!completePdf(target, baseline, baselineSize)) {
            fault(n, "a call with nothing failing reported success, and %s is not the complete PDF", target);
            return 0;
        }
        return 1;
    }
    settleJobs(before, &completed, &waiting);
    if (completed != 1 || !completePdf(queueOutput, NULL, 0)) {
        fault(n, "a call with nothing failing reported success, and the queue did not print it (%s)", when);
        return 0;
    }
    return 1;
}

static int parseKinds(const char* text) {
    static const struct {
        const char* name;
        int kind;
    } names[] = {{"write", FaultWrite}, {"sync", FaultSync}, {"rename", FaultRename}, {"close", FaultClose},
                 {"malloc", FaultMalloc}, {"new", FaultNew}, {"ownmalloc", FaultOwnMalloc}, {"shaper", FaultShaperMalloc},
                 {"alloc", FaultNew | FaultOwnMalloc}};
    int kinds = 0;
    char* copy = strdup(text);
    char* word;
    for (word = strtok(copy, ","); word; word = strtok(NULL, ",")) {
        size_t k;
        for (k = 0; k < sizeof names / sizeof names[0]; ++k)
            if (strcmp(word, names[k].name) == 0) kinds |= names[k].kind;
    }
    free(copy);
    return kinds;
}

/* OSTRIVAN_FAULT_KEEP=DIR: a target found wrong is kept there as case-N.pdf, to be looked at. */
static void keep(long n) {
    const char* dir = getenv("OSTRIVAN_FAULT_KEEP");
    char path[4200];
    if (!dir || !*dir) return;
    snprintf(path, sizeof path, "%s/case-%ld.pdf", dir, n);
    if (link(target, path) != 0) perror("fault_host: keeping the target");
}

/* One case: the n-th call fails. Returns 0 when the sweep cannot go on. */
static int runCase(int kinds, long n) {
    static const char oldPdf[] = "%PDF-1.4 the earlier file, which a failed print leaves as it is\n";
    const int hadOld = n % 2 == 1; /* odd cases with an earlier file at the target, even ones without */
    int before = 0, ok, completed = 0, waiting = 0;
    long calls;
    const char* failed;
    char stray[4096];
    char error[4400];

    if (target) {
        unlink(target);
        if (hadOld && !writeAllTo(target, oldPdf)) {
            fault(n, "cannot write the earlier file %s", target);
            return 0;
        }
    } else {
        before = lastJob();
    }
    printf("start %ld\n", n);
    fflush(stdout);
    ok = callLibraryArmed(kinds, n, &calls);
    failed = failedCall();
    lastError(error, sizeof error);
    if (!failed) {
        /* Without an earlier file the PDF is published in fewer calls. */
        printf("case %ld: not reached, the print made %ld such calls\n", n, calls);
        return 1;
    }
    if (ok) {
        printf("case %ld %s: printed all the same\n", n, failed);
        /* Data whose sync failed may not be on the disk: that print is not done (unless an earlier
         * sync of the same file had succeeded). */
        if ((strcmp(failed, "fsync") == 0 || strcmp(failed, "fdatasync") == 0) && !repeatedSync())
            fault(n, "success reported although %s of the output failed", failed);
        if (target && !completePdf(target, baseline, baselineSize)) {
            fault(n, "success reported, but the target is not the complete PDF (%s failed)", failed);
            keep(n);
        }
        if (!target) {
            settleJobs(before, &completed, &waiting);
            if (completed != 1) fault(n, "success reported, but the queue printed no job (%s failed)", failed);
        }
    } else {
        printf("case %ld %s: %s\n", n, failed, error);
        if (!*error) fault(n, "a failed call without a message (%s failed)", failed);
        if (target) {
            long size = 0;
            char* now = readAll(target, &size);
            if (hadOld && (!now || size != (long)strlen(oldPdf) || memcmp(now, oldPdf, (size_t)size) != 0))
                fault(n, "after a failed call the earlier file is gone or changed (%s failed)", failed);
            if (!hadOld && now) fault(n, "after a failed call there is a file at the target (%s failed)", failed);
            free(now);
        } else {
            settleJobs(before, &completed, &waiting);
            if (completed > 0) fault(n, "the call failed, but its job printed (%s failed)", failed);
            if (waiting > 0) fault(n, "the call failed and left its job waiting in the queue (%s failed)", failed);
        }
    }
    if (target && strayFile(targetDir, targetName, stray, sizeof stray))
        fault(n, "a file left beside the target: %s", stray);
    if (strayFile(tmpDir, NULL, stray, sizeof stray)) fault(n, "a temporary file left: %s", stray);
    cleanPrint(n, "the call after the failed one");
    return 1;
}

int main(int argc, char** argv) {
    int kinds;
    long first, last, stride, n, calls;
    char* colon;

    if (argc != 9) {
        fprintf(stderr, "usage: fault_host INI UDL ID DEST KINDS FIRST LAST STRIDE\n");
        return 3;
    }
    ini = argv[1];
    udl = argv[2];
    orderId = argv[3];
    kinds = parseKinds(argv[5]);
    first = atol(argv[6]);
    last = atol(argv[7]);
    stride = atol(argv[8]);
    arm = (void (*)(int, long))dlsym(RTLD_DEFAULT, "ostrivan_fault_arm");
    disarm = (long (*)(void))dlsym(RTLD_DEFAULT, "ostrivan_fault_disarm");
    failedCall = (const char* (*)(void))dlsym(RTLD_DEFAULT, "ostrivan_fault_failed");
    repeatedSync = (int (*)(void))dlsym(RTLD_DEFAULT, "ostrivan_fault_repeated_sync");
    if (!arm || !disarm || !failedCall || !repeatedSync || !kinds || first < 1 || stride < 1) {
        fprintf(stderr, "fault_host: needs the interposer (LD_PRELOAD), known KINDS, FIRST >= 1, STRIDE >= 1\n");
        return 3;
    }
    if (strncmp(argv[4], "cups:", 5) == 0 && (colon = strchr(argv[4] + 5, ':')) != NULL) {
        snprintf(queue, sizeof queue, "%.*s", (int)(colon - argv[4] - 5), argv[4] + 5);
        queueOutput = colon + 1;
        setenv("OSTRIVAN_PRINTER", queue, 1);
    } else {
        char* slash;
        target = argv[4];
        snprintf(targetDir, sizeof targetDir, "%s", target);
        slash = strrchr(targetDir, '/');
        if (!slash) {
            fprintf(stderr, "fault_host: the PDF target needs its folder\n");
            return 3;
        }
        *slash = '\0';
        targetName = target + (slash - targetDir) + 1;
        setenv("OSTRIVAN_PRINTER", target, 1);
    }
    /* The library's temporary files (a CUPS job's spool file) go to a folder of their own. */
    snprintf(tmpDir, sizeof tmpDir, "%s/fault-tmp-XXXXXX", getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    if (!mkdtemp(tmpDir)) {
        perror("fault_host: mkdtemp");
        return 3;
    }
    setenv("TMPDIR", tmpDir, 1);
    /* Qt makes a runtime folder of its own in TMPDIR when there is none. */
    snprintf(runtimeDir, sizeof runtimeDir, "%s-runtime", tmpDir);
    if (!getenv("XDG_RUNTIME_DIR") && mkdir(runtimeDir, 0700) == 0) setenv("XDG_RUNTIME_DIR", runtimeDir, 1);

    /* The first call sets the library up (Qt, fonts); the sweep is of the calls a host makes after it. */
    if (target) unlink(target);
    if (!cleanPrint(0, "the first call")) return 1;
    if (target) baseline = readAll(target, &baselineSize);
    if (!callLibraryArmed(kinds, 0, &calls)) {
        char error[1100];
        lastError(error, sizeof error);
        fault(0, "the counted call failed: %s", error);
        return 1;
    }
    printf("calls %ld\n", calls);
    fflush(stdout);
    if (last == 0 || last > calls) last = calls;
    for (n = first; n <= last; n += stride)
        if (!runCase(kinds, n)) break;
    rmdir(tmpDir);
    rmdir(runtimeDir);
    printf("done %d fault(s)\n", faults);
    return faults > 0 ? 1 : 0;
}
