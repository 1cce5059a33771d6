/* SPDX-License-Identifier: Apache-2.0 */
/* A host in C, built through pkg-config (Makefile): prints one work order at once, as the
 * maintenance host does, with the INI file and data link file given. Where the pages go is the
 * library's OSTRIVAN_PRINTER setting (a CUPS queue, or a path ending in .pdf).
 *     host ID INI-FILE [DATA-LINK-FILE]
 * Arguments come in the terminal's UTF-8 and go to the library as GBK, as the host's strings are. */
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <ostrivan.h>

/* The host's string form of UTF-8 text, in GBK; NULL when it cannot be converted. */
static char* hostString(const char* utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    size_t inLeft = strlen(utf8), outLeft = inLeft * 2 + 1;
    char* gbk = malloc(outLeft + 1);
    char *in = (char*)utf8, *out = gbk, *result = NULL;
    if (cd != (iconv_t)-1 && gbk && iconv(cd, &in, &inLeft, &out, &outLeft) != (size_t)-1)
        result = ostrivan_string_new_n(gbk, (int32_t)(out - gbk));
    if (cd != (iconv_t)-1) iconv_close(cd);
    free(gbk);
    return result;
}

int main(int argc, char** argv) {
    char* args[5];
    char result[8] = "";
    unsigned char ok;
    int k;
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: host ID INI-FILE [DATA-LINK-FILE]\n");
        return 2;
    }
    args[0] = hostString("0"); /* report kind 0: the dispatch list */
    args[1] = hostString(argv[1]);
    args[2] = hostString("0"); /* "0": print at once, no preview */
    args[3] = hostString(argv[2]);
    args[4] = hostString(argc > 3 ? argv[3] : "");
    for (k = 0; k < 5; ++k)
        if (!args[k]) {
            fprintf(stderr, "host: an argument is no text GBK can hold\n");
            return 2;
        }
    ok = printfixsend2(args[0], args[1], args[2], args[3], result, args[4]);
    for (k = 0; k < 5; ++k) ostrivan_string_free(args[k]);
    if (!ok) {
        /* The message is GBK; a real host shows it in its own encoding. */
        fprintf(stderr, "printfixsend2 failed: %s\n", ostrivan_last_error());
        return 1;
    }
    printf("%s (libOstrivan %s)\n", result, ostrivan_version());
    return 0;
}
