/* SPDX-License-Identifier: Apache-2.0 */
/* A host that knows the library only through dlopen and the public header, as the maintenance
 * host does: checks results, error texts, reference counts and that constants stay untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <ostrivan.h>

/* Failed checks are counted instead of ending the program, so later checks still run; the total
   decides the exit code. */
static int failures = 0;

/* The do and while pair makes this one statement that fits under a loop without braces, as in
   expectCall. The message arguments are evaluated only when the condition fails. */
#define CHECK(cond, ...)                                    \
    do {                                                    \
        if (!(cond)) {                                      \
            fprintf(stderr, "%s:%d: ", __FILE__, __LINE__); \
            fprintf(stderr, __VA_ARGS__);                   \
            fputc('\n', stderr);                            \
            ++failures;                                     \
        }                                                   \
    } while (0)

/* [工程部] 维修派工单使用水晶报表=YES, in GBK */
static const char yesIni[] =
    "[\xB9\xA4\xB3\xCC\xB2\xBF]\r\n"
    "\xCE\xAC\xD0\xDE\xC5\xC9\xB9\xA4\xB5\xA5\xCA\xB9\xD3\xC3\xCB\xAE\xBE\xA7\xB1\xA8\xB1\xED=YES\r\n";

/* Constants live in one page that is made read-only: a write to one of them ends the program. */
static char* constantPage;
static size_t constantUsed;

/* Lays out a string as the library expects it: an int32 count, an int32 length, the text and a
   zero byte; the pointer returned is to the text. A count of -1 marks a constant, which must not
   be counted. The page has to be writable while this runs. */
static const char* constant(const char* text) {
    int32_t header[2];
    char* at = constantPage + constantUsed;
    header[0] = -1;
    header[1] = (int32_t)strlen(text);
    memcpy(at, header, sizeof header);
    memcpy(at + sizeof header, text, strlen(text) + 1);
    /* Rounds up to four so that the next header is aligned. The text 1 needs 8 + 1 + 1 = 10 bytes;
       adding 3 gives 13, and clearing the low two bits gives 12. */
    constantUsed += (sizeof header + strlen(text) + 1 + 3) & ~(size_t)3;
    return at + sizeof header;
}

/* A file that cannot be written ends the program with 2, as a broken setup says nothing about the
   library. */
static void writeFile(const char* path, const char* text) {
    FILE* f = fopen(path, "wb");
    if (!f || fputs(text, f) < 0 || fclose(f) != 0) {
        fprintf(stderr, "cannot write %s\n", path);
        exit(2);
    }
}

static ostrivan_printfixsend2_fn print;
static ostrivan_last_error_fn lastError;

/* One call with five strings; checks the result, "OK", the error text and the counts. */
static void expectCall(const char* const args[5], unsigned char expected, const char* expectedError) {
    /* Filled with z so that OK must come from this very call, whether it succeeds or fails. */
    char result[8] = "zzzzzzz";
    int32_t before[5];
    unsigned char got;
    int i;
    /* Counts are compared with their values before the call, not with a fixed number, so counted
       strings, constants and null pointers go through the same check. */
    for (i = 0; i < 5; ++i) before[i] = ostrivan_string_refcount(args[i]);
    got = print(args[0], args[1], args[2], args[3], result, args[4]);
    CHECK(got == expected, "kind '%s': returned %d, expected %d (error: %s)", args[0] ? args[0] : "(null)",
          got, expected, lastError());
    CHECK(strcmp(result, "OK") == 0, "kind '%s': result text '%s'", args[0] ? args[0] : "(null)", result);
    CHECK(strcmp(lastError(), expectedError) == 0, "kind '%s': last error '%s', expected '%s'",
          args[0] ? args[0] : "(null)", lastError(), expectedError);
    for (i = 0; i < 5; ++i)
        CHECK(ostrivan_string_refcount(args[i]) == before[i],
              "argument %d: count %d after the call, %d before", i + 1, ostrivan_string_refcount(args[i]),
              before[i]);
}

int main(int argc, char** argv) {
    char dir[] = "/tmp/ostrivan-dlopen-XXXXXX";
    char driveC[64], iniPath[96], missingIni[96];
    void* library;
    long pageSize = sysconf(_SC_PAGESIZE);
    /* Paired by index with kindResults. None of these reads as the integer 0, so no print is
       started: 1 and -1 succeed without one, and the others are refused as integers. */
    static const char* const kinds[] = {"1", "-1", "abc", "", "0 ", "$", "2147483648"};
    static const unsigned char kindResults[] = {1, 1, 0, 0, 0, 0, 0};
    const char* inis[2];
    int k, n, c;

    if (argc != 2) {
        fprintf(stderr, "usage: dlopen_host path/to/libOstrivan.so\n");
        return 2;
    }
    if (!mkdtemp(dir)) return 2;
    snprintf(driveC, sizeof driveC, "%s/drive_c", dir);
    setenv("OSTRIVAN_DRIVE_C", driveC, 1);
    snprintf(iniPath, sizeof iniPath, "%s/route.ini", dir);
    snprintf(missingIni, sizeof missingIni, "%s/missing.ini", dir);
    writeFile(iniPath, yesIni);

    /* RTLD_NOW resolves the functions at once, so an undefined one shows up here and not in the
       middle of a call. RTLD_LOCAL keeps the library's names out of the global scope, so they are
       looked up through this handle. */
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    *(void**)&print = dlsym(library, "printfixsend2");
    *(void**)&lastError = dlsym(library, "ostrivan_last_error");
    if (!print || !lastError) {
        fprintf(stderr, "dlsym: %s\n", dlerror());
        return 1;
    }
    CHECK(strcmp(lastError(), "") == 0, "last error before any call: '%s'", lastError());
    {
        /* The library it loaded says the version of the header this host was built from. */
        ostrivan_version_fn version;
        char expected[32];
        *(void**)&version = dlsym(library, "ostrivan_version");
        snprintf(expected, sizeof expected, "%d.%d.%d", OSTRIVAN_VERSION_MAJOR, OSTRIVAN_VERSION_MINOR,
                 OSTRIVAN_VERSION_PATCH);
        CHECK(version && strcmp(version(), expected) == 0, "ostrivan_version() '%s', the header %s",
              version ? version() : "(missing)", expected);
    }

    /* Protection applies to whole pages, so the constants get a mapping of their own and locking
       it affects nothing else. */
    constantPage = mmap(NULL, (size_t)pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (constantPage == MAP_FAILED) return 2;
    inis[0] = iniPath;
    inis[1] = missingIni;

    /* Every kind, on both routes, with counted strings, then with constants, then with nulls. */
    for (k = 0; k < (int)(sizeof kinds / sizeof kinds[0]); ++k) {
        /* Stays empty for the kinds that succeed. For the kind with a trailing blank the text
           becomes '0 ' is not a valid integer value, with the blank inside the quotes. */
        char expectedError[128] = "";
        if (!kindResults[k])
            snprintf(expectedError, sizeof expectedError, "'%s' is not a valid integer value", kinds[k]);
        for (n = 0; n < 2; ++n) {
            char* counted[5];
            const char* constants[5];
            counted[0] = ostrivan_string_new(kinds[k]);
            counted[1] = ostrivan_string_new("\xCE\xAC\xD0\xDE-0012");
            counted[2] = ostrivan_string_new("0");
            counted[3] = ostrivan_string_new(inis[n]);
            counted[4] = ostrivan_string_new("c:\\valmo\\orbeck.UDL");
            /* The host may hold more than one reference itself. */
            for (c = 0; c < 5; ++c) {
                /* The five strings get counts 1 to 5, so a library that set a count to a fixed
                   value instead of restoring it would be noticed. The count is the first of the
                   two header fields, eight bytes before the text. */
                int32_t count = c + 1;
                memcpy(counted[c] - 2 * sizeof(int32_t), &count, sizeof count);
            }
            expectCall((const char* const*)counted, kindResults[k], expectedError);
            for (c = 0; c < 5; ++c) ostrivan_string_free(counted[c]);

            mprotect(constantPage, (size_t)pageSize, PROT_READ | PROT_WRITE);
            constants[0] = constant(kinds[k]);
            constants[1] = constant("42");
            constants[2] = constant("1");
            constants[3] = constant(inis[n]);
            constants[4] = constant("");
            mprotect(constantPage, (size_t)pageSize, PROT_READ);
            expectCall(constants, kindResults[k], expectedError);
            mprotect(constantPage, (size_t)pageSize, PROT_READ | PROT_WRITE);
            /* The next round writes its constants over these from the start of the page. */
            constantUsed = 0;
        }
    }
    {
        /* Null strings are empty: an empty kind is not a number. */
        const char* nulls[5] = {NULL, NULL, NULL, NULL, NULL};
        expectCall(nulls, 0, "'' is not a valid integer value");
    }

    if (dlclose(library) != 0) {
        fprintf(stderr, "dlclose: %s\n", dlerror());
        ++failures;
    }
    /* Loading again after dlclose works as the first time. */
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    CHECK(library != NULL, "dlopen again: %s", dlerror());
    if (library) {
        char* args[5];
        *(void**)&print = dlsym(library, "printfixsend2");
        args[0] = ostrivan_string_new("-1");
        args[1] = args[2] = args[4] = NULL;
        args[3] = ostrivan_string_new(iniPath);
        expectCall((const char* const*)args, 1, "");
        ostrivan_string_free(args[0]);
        ostrivan_string_free(args[3]);
        dlclose(library);
    }
    /* The file goes first because rmdir removes only empty folders. */
    unlink(iniPath);
    rmdir(dir);
    if (failures)
        fprintf(stderr, "%d check(s) failed\n", failures);
    else
        printf("dlopen host: all checks passed\n");
    return failures ? 1 : 0;
}
