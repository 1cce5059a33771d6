/* A host program of an integrator's, built against an installed libOstrivan: prints one work
 * order at once (report kind 0, print mode "0") with the INI file and data link file given, and
 * says what the call returned. Where the pages go is the library's OSTRIVAN_PRINTER setting. */
#include <ostrivan.h>
#include <stdio.h>

int main(int argc, char** argv) {
    char* args[5];
    char result[8] = "";
    unsigned char ok;
    int k;
    if (argc != 4) {
        fprintf(stderr, "usage: demo_host ID INI-FILE DATA-LINK-FILE\n");
        return 2;
    }
    args[0] = ostrivan_string_new("0");
    args[1] = ostrivan_string_new(argv[1]);
    args[2] = ostrivan_string_new("0");
    args[3] = ostrivan_string_new(argv[2]);
    args[4] = ostrivan_string_new(argv[3]);
    for (k = 0; k < 5; ++k)
        if (!args[k]) return 2;
    ok = printfixsend2(args[0], args[1], args[2], args[3], result, args[4]);
    for (k = 0; k < 5; ++k) ostrivan_string_free(args[k]);
    if (!ok) {
        fprintf(stderr, "printfixsend2 failed (result text %s): %s\n", result, ostrivan_last_error());
        return 1;
    }
    printf("%s\n", result);
    return 0;
}
