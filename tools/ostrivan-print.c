/* ostrivan-print: calls printfixsend2 the way the maintenance host does, with its six arguments
 * given as options. Arguments are taken in the terminal's encoding and handed over as GBK. */
#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <ostrivan.h>

static const char usage[] =
    "用法: ostrivan-print [--kind K] [--id ID] [--mode M] [--ini FILE] [--udl FILE]\n"
    "打印一张维修派工单, 与维修管理程序调用 printfixsend2 的方式相同.\n"
    "  --kind K    报表类型, 只有 0 打印 (默认 0)\n"
    "  --id ID     维修单号\n"
    "  --mode M    0 直接打印, 其他值打开预览 (默认 0)\n"
    "  --ini FILE  含打印路线开关的 INI 文件 ([工程部] 维修派工单使用水晶报表=YES 使用报表模板)\n"
    "  --udl FILE  报表模板使用的数据链接文件 (默认为空)\n"
    "  --help      显示本说明\n"
    "调用失败时把错误写到标准错误并以 1 退出, 成功时打印结果文本并以 0 退出.\n";

/* Converts text between encodings; returns a malloc'ed copy, or NULL when a character cannot be
 * converted. */
static char* convert(const char* text, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    size_t inLeft = strlen(text), size = inLeft * 4 + 4, outLeft = size - 1;
    char *out, *o, *in = (char*)text;
    if (cd == (iconv_t)-1) return NULL;
    out = o = (char*)malloc(size);
    if (out && iconv(cd, &in, &inLeft, &o, &outLeft) == (size_t)-1) {
        free(out);
        out = NULL;
    }
    if (out) *o = '\0';
    iconv_close(cd);
    return out;
}

/* The terminal's encoding, as the user's locale names it. */
static const char* terminalCharset(void) {
    const char* cs = nl_langinfo(CODESET);
    /* Without a locale (LANG unset) terminals still send UTF-8 these days. */
    if (!cs || !*cs || strcmp(cs, "ANSI_X3.4-1968") == 0) return "UTF-8";
    return cs;
}

int main(int argc, char** argv) {
    /* Defaults of the host: report kind 0, print at once, no data link file. */
    const char* values[5] = {"0", "", "0", "", ""};
    static const char* const names[5] = {"--kind", "--id", "--mode", "--ini", "--udl"};
    char* hostStrings[5];
    char resultText[16] = "";
    unsigned char ok;
    int i, k;

    setlocale(LC_ALL, "");
    for (i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            fputs(usage, stdout);
            return 0;
        }
        for (k = 0; k < 5; ++k) {
            size_t len = strlen(names[k]);
            if (strncmp(arg, names[k], len) != 0) continue;
            if (arg[len] == '=') {
                values[k] = arg + len + 1;
                break;
            }
            if (arg[len] == '\0') {
                if (i + 1 >= argc) {
                    fprintf(stderr, "ostrivan-print: 选项 %s 缺少取值\n", names[k]);
                    return 2;
                }
                values[k] = argv[++i];
                break;
            }
        }
        if (k == 5) {
            fprintf(stderr, "ostrivan-print: 未知的参数 %s\n%s", arg, usage);
            return 2;
        }
    }

    for (k = 0; k < 5; ++k) {
        char* gbk = convert(values[k], "GBK", terminalCharset());
        if (!gbk) {
            fprintf(stderr, "ostrivan-print: 选项 %s 的取值 \"%s\" 无法转换为 GBK 编码\n", names[k],
                    values[k]);
            while (k-- > 0) ostrivan_string_free(hostStrings[k]);
            return 2;
        }
        hostStrings[k] = ostrivan_string_new(gbk);
        free(gbk);
        if (!hostStrings[k]) {
            fputs("ostrivan-print: 内存不足\n", stderr);
            return 2;
        }
    }

    ok = printfixsend2(hostStrings[0], hostStrings[1], hostStrings[2], hostStrings[3], resultText,
                       hostStrings[4]);

    for (k = 0; k < 5; ++k) ostrivan_string_free(hostStrings[k]);
    if (!ok) {
        const char* error = ostrivan_last_error();
        char to[64];
        char* local;
        snprintf(to, sizeof to, "%s//TRANSLIT", terminalCharset());
        local = convert(error, to, "GBK");
        fprintf(stderr, "ostrivan-print: %s\n", local ? local : error);
        free(local);
        return 1;
    }
    printf("%s\n", resultText);
    return 0;
}
