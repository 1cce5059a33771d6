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

/* Exit statuses: the call failed (1), the command line is wrong (2). */
enum { ExitFailed = 1, ExitUsage = 2 };

/* What the command line asks for. */
struct Run {
    const char* kind;
    const char* id;
    const char* mode;
    const char* ini;
    const char* udl;
};

/* One option: its name, the name of its value (NULL for a switch), what it does with the value
 * (0, or an exit status after saying what is wrong) and its line in --help. */
struct Option {
    const char* name;
    const char* valueName;
    int (*take)(struct Run* run, const char* value);
    const char* help;
};

static int takeKind(struct Run* run, const char* value) { run->kind = value; return 0; }
static int takeId(struct Run* run, const char* value) { run->id = value; return 0; }
static int takeMode(struct Run* run, const char* value) { run->mode = value; return 0; }
static int takeIni(struct Run* run, const char* value) { run->ini = value; return 0; }
static int takeUdl(struct Run* run, const char* value) { run->udl = value; return 0; }
static int takeHelp(struct Run* run, const char* value);
static int takeTemplate(struct Run* run, const char* value);
static int takeParam(struct Run* run, const char* value);
static int takeCheck(struct Run* run, const char* value);

static const struct Option options[] = {
    {"--kind", "K", takeKind, "报表类型, 只有 0 打印 (默认 0)"},
    {"--id", "ID", takeId, "维修单号"},
    {"--mode", "M", takeMode, "0 直接打印, 其他值打开预览 (默认 0)"},
    {"--ini", "FILE", takeIni, "含打印路线开关的 INI 文件 ([工程部] 维修派工单使用水晶报表=YES 使用报表模板)"},
    {"--udl", "FILE", takeUdl, "报表模板使用的数据链接文件 (默认为空)"},
    {"--template", "FILE", takeTemplate, "打印或预览这个报表模板, 而不是程序旁的 report/prjsend.rpt (走报表模板路线)"},
    {"--param", "NAME=VALUE", takeParam, "给模板的参数字段 NAME 取值 VALUE (第 1 个参数字段取 --id; 可重复)"},
    {"--check", NULL, takeCheck, "只检查报表模板 (表, 字段, 参数) 是否与数据库相符, 不打印; 每个问题一行, 有问题时以 1 退出"},
    {"--help", NULL, takeHelp, "显示本说明"},
};
enum { OptionCount = sizeof options / sizeof options[0] };

/* Returned by a handler that has done the whole job (--help). */
enum { Done = -1 };

static void printUsage(FILE* out) {
    int k;
    fputs("用法: ostrivan-print [--kind K] [--id ID] [--mode M] [--ini FILE] [--udl FILE]\n"
          "       ostrivan-print --template FILE [--param NAME=VALUE ...] [--check] [其他选项]\n"
          "打印一张维修派工单, 与维修管理程序调用 printfixsend2 的方式相同.\n",
          out);
    for (k = 0; k < OptionCount; ++k) {
        char head[40];
        snprintf(head, sizeof head, "%s%s%s", options[k].name, options[k].valueName ? " " : "",
                 options[k].valueName ? options[k].valueName : "");
        fprintf(out, "  %-16s%s\n", head, options[k].help);
    }
    fputs("调用失败时把错误写到标准错误并以 1 退出, 成功时打印结果文本并以 0 退出.\n", out);
}

static int takeHelp(struct Run* run, const char* value) {
    (void)run;
    (void)value;
    printUsage(stdout);
    return Done;
}

/* The designer's options reach the library as its documented environment settings
 * (OSTRIVAN_TEMPLATE, OSTRIVAN_TEMPLATE_PARAMETERS, OSTRIVAN_TEMPLATE_CHECK): the export's
 * arguments are the host's. */
static int checking = 0;

static int takeTemplate(struct Run* run, const char* value) {
    (void)run;
    if (!*value) {
        fputs("ostrivan-print: --template 需要模板文件名\n", stderr);
        return ExitUsage;
    }
    setenv("OSTRIVAN_TEMPLATE", value, 1);
    return 0;
}

static int takeCheck(struct Run* run, const char* value) {
    (void)run;
    (void)value;
    checking = 1;
    setenv("OSTRIVAN_TEMPLATE_CHECK", "1", 1);
    return 0;
}

static char* convert(const char* text, const char* to, const char* from);
static const char* terminalCharset(void);

/* One "NAME=VALUE" line more of OSTRIVAN_TEMPLATE_PARAMETERS (UTF-8). */
static int takeParam(struct Run* run, const char* value) {
    const char* old = getenv("OSTRIVAN_TEMPLATE_PARAMETERS");
    char *utf8, *lines;
    (void)run;
    if (!strchr(value, '=') || value[0] == '=' || strchr(value, '\n')) {
        fprintf(stderr, "ostrivan-print: --param 应写成 NAME=VALUE (一行), 不是 \"%s\"\n", value);
        return ExitUsage;
    }
    utf8 = convert(value, "UTF-8", terminalCharset());
    if (!utf8) {
        fprintf(stderr, "ostrivan-print: --param \"%s\" 无法转换为 UTF-8\n", value);
        return ExitUsage;
    }
    lines = (char*)malloc((old ? strlen(old) + 1 : 0) + strlen(utf8) + 1);
    if (!lines) {
        free(utf8);
        fputs("ostrivan-print: 内存不足\n", stderr);
        return ExitUsage;
    }
    sprintf(lines, "%s%s%s", old ? old : "", old && *old ? "\n" : "", utf8);
    setenv("OSTRIVAN_TEMPLATE_PARAMETERS", lines, 1);
    free(lines);
    free(utf8);
    return 0;
}

/* --check's answer: the problems one a line on standard output (exit 1), or that there are none. */
static int reportCheck(unsigned char ok, const char* text) {
    if (!ok) {
        printf("%s\n", text);
        return ExitFailed;
    }
    puts("没有发现问题");
    return 0;
}

/* The option that ARG names ("--name" or "--name=value"), or NULL. */
static const struct Option* findOption(const char* arg, const char** inlineValue) {
    int k;
    *inlineValue = NULL;
    if (strcmp(arg, "-h") == 0) return &options[OptionCount - 1];
    for (k = 0; k < OptionCount; ++k) {
        size_t len = strlen(options[k].name);
        if (strncmp(arg, options[k].name, len) != 0) continue;
        if (arg[len] == '\0') return &options[k];
        if (arg[len] == '=' && options[k].valueName) {
            *inlineValue = arg + len + 1;
            return &options[k];
        }
    }
    return NULL;
}

/* Reads the command line into RUN: 0, Done, or an exit status after saying what is wrong. */
static int parseArguments(int argc, char** argv, struct Run* run) {
    int i;
    for (i = 1; i < argc; ++i) {
        const char* value;
        const struct Option* option = findOption(argv[i], &value);
        int status;
        if (!option) {
            fprintf(stderr, "ostrivan-print: 未知的参数 %s\n", argv[i]);
            printUsage(stderr);
            return ExitUsage;
        }
        if (option->valueName && !value) {
            if (i + 1 >= argc) {
                fprintf(stderr, "ostrivan-print: 选项 %s 缺少取值\n", option->name);
                return ExitUsage;
            }
            value = argv[++i];
        }
        status = option->take(run, value);
        if (status != 0) return status;
    }
    return 0;
}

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
    struct Run run = {"0", "", "0", "", ""};
    const char* names[5] = {"--kind", "--id", "--mode", "--ini", "--udl"};
    const char* values[5];
    char* hostStrings[5];
    char resultText[16] = "";
    unsigned char ok;
    int k, status;

    setlocale(LC_ALL, "");
    status = parseArguments(argc, argv, &run);
    if (status == Done) return 0;
    if (status != 0) return status;

    values[0] = run.kind;
    values[1] = run.id;
    values[2] = run.mode;
    values[3] = run.ini;
    values[4] = run.udl;
    for (k = 0; k < 5; ++k) {
        char* gbk = convert(values[k], "GBK", terminalCharset());
        if (!gbk) {
            fprintf(stderr, "ostrivan-print: 选项 %s 的取值 \"%s\" 无法转换为 GBK 编码\n", names[k],
                    values[k]);
            while (k-- > 0) ostrivan_string_free(hostStrings[k]);
            return ExitUsage;
        }
        hostStrings[k] = ostrivan_string_new(gbk);
        free(gbk);
        if (!hostStrings[k]) {
            fputs("ostrivan-print: 内存不足\n", stderr);
            return ExitUsage;
        }
    }

    ok = printfixsend2(hostStrings[0], hostStrings[1], hostStrings[2], hostStrings[3], resultText,
                       hostStrings[4]);

    for (k = 0; k < 5; ++k) ostrivan_string_free(hostStrings[k]);
    if (!ok || checking) {
        const char* error = ostrivan_last_error();
        char to[64];
        char* local;
        snprintf(to, sizeof to, "%s//TRANSLIT", terminalCharset());
        local = convert(error, to, "GBK");
        if (checking) {
            status = reportCheck(ok, local ? local : error);
            free(local);
            return status;
        }
        fprintf(stderr, "ostrivan-print: %s\n", local ? local : error);
        free(local);
        return ExitFailed;
    }
    printf("%s\n", resultText);
    return 0;
}
