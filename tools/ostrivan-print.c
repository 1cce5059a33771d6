/* SPDX-License-Identifier: Apache-2.0 */
/* ostrivan-print: calls printfixsend2 the way the maintenance host does, with its six arguments
 * given as options, for one work order or several in a row. Arguments are taken in the terminal's
 * encoding and handed over as GBK; the program's own messages are written in the terminal's
 * encoding (GBK on a GBK locale, UTF-8 on a UTF-8 one). */
#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostrivan.h>

/* Exit statuses: a call failed (1), the command line is wrong (2). */
enum { ExitFailed = 1, ExitUsage = 2 };

/* What the command line asks for. */
struct Run {
    const char* kind;
    const char* mode;
    const char* ini;
    const char* udl;
    const char** ids; /* every --id, in order; none: one call with an empty id */
    int idCount;
    const char* output;  /* --output FILE.pdf (.xlsx, .csv), {id} replaced per order; "-": standard output */
    const char* printer; /* --printer QUEUE */
    int json;            /* --json: one JSON object per order on standard output */
};

/* One option: its name, the name of its value (NULL for a switch), what it does with the value
 * (0, Done, or an exit status after saying what is wrong) and its line in --help. */
struct Option {
    const char* name;
    const char* valueName;
    int (*take)(struct Run* run, const char* value);
    const char* help;
};

/* Returned by a handler that has done the whole job (--help, --version). */
enum { Done = -1 };

/* ---- Text in the terminal's encoding ---- */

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

/* A malloc'ed UTF-8 copy of text in the encoding FROM; the bytes unchanged when they are not text
 * of that encoding (they are shown as they are rather than lost). */
static char* toUtf8(const char* text, const char* from) {
    char* utf8 = convert(text, "UTF-8", from);
    return utf8 ? utf8 : strdup(text);
}

/* Writes UTF-8 text in the terminal's encoding, character by character, so that one the encoding
 * lacks is named (<U+00DF>) and never turned into "?". */
static void writeLocal(FILE* out, const char* text) {
    const char* charset = terminalCharset();
    iconv_t cd;
    char* in = (char*)text;
    size_t inLeft = strlen(text);
    if (strcmp(charset, "UTF-8") == 0 || (cd = iconv_open(charset, "UTF-8")) == (iconv_t)-1) {
        fputs(text, out);
        return;
    }
    while (inLeft > 0) {
        char buffer[256];
        char* o = buffer;
        size_t oLeft = sizeof buffer;
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        fwrite(buffer, 1, (size_t)(o - buffer), out);
        if (r == (size_t)-1 && errno != E2BIG) {
            /* One UTF-8 character the encoding lacks (or a broken byte): name it and go on. */
            unsigned char lead = (unsigned char)*in;
            size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            unsigned long code = len == 1 ? lead : (unsigned long)(lead & (0x7F >> len));
            size_t k;
            if (len > inLeft) len = inLeft;
            for (k = 1; k < len; ++k) code = (code << 6) | ((unsigned char)in[k] & 0x3F);
            fprintf(out, "<U+%04lX>", code);
            in += len;
            inLeft -= len;
            iconv(cd, NULL, NULL, NULL, NULL);
        }
    }
    iconv_close(cd);
}

/* Writes a UTF-8 message in the terminal's encoding. Every text in it (the program's own, the
 * library's error, a value of the command line) is UTF-8 by then. */
static void say(FILE* out, const char* format, ...) {
    char stackBuffer[1024];
    char* text = stackBuffer;
    va_list args;
    int length;
    va_start(args, format);
    length = vsnprintf(stackBuffer, sizeof stackBuffer, format, args);
    va_end(args);
    if (length < 0) return;
    if ((size_t)length >= sizeof stackBuffer) {
        text = (char*)malloc((size_t)length + 1);
        if (!text) return;
        va_start(args, format);
        vsnprintf(text, (size_t)length + 1, format, args);
        va_end(args);
    }
    writeLocal(out, text);
    if (text != stackBuffer) free(text);
}

/* say() for a message about a value from the command line (in the terminal's encoding). */
static void sayAbout(FILE* out, const char* format, const char* name, const char* value) {
    char* shown = toUtf8(value, terminalCharset());
    say(out, format, name, shown);
    free(shown);
}

/* ---- The options ---- */

static int takeKind(struct Run* run, const char* value) { run->kind = value; return 0; }
static int takeMode(struct Run* run, const char* value) { run->mode = value; return 0; }
static int takeIni(struct Run* run, const char* value) { run->ini = value; return 0; }
static int takeUdl(struct Run* run, const char* value) { run->udl = value; return 0; }
static int takeId(struct Run* run, const char* value);
static int takeOutput(struct Run* run, const char* value);
static int takePrinter(struct Run* run, const char* value);
static int takeVersion(struct Run* run, const char* value);
static int takeHelp(struct Run* run, const char* value);
static int takeTemplate(struct Run* run, const char* value);
static int takeParam(struct Run* run, const char* value);
static int takeCheck(struct Run* run, const char* value);
static int takeJson(struct Run* run, const char* value);
static int takeRemainingIds(struct Run* run, int count, char** words);
static int checkScriptOptions(const struct Run* run);

static const struct Option options[] = {
    {"--kind", "K", takeKind, "报表类型, 只有 0 打印 (默认 0)"},
    {"--id", "ID", takeId, "维修单号; 可多次给出, 依次打印每一张 (每张一个打印作业)"},
    {"--mode", "M", takeMode, "0 直接打印, 其他值打开预览 (默认 0)"},
    {"--ini", "FILE", takeIni, "含打印路线开关的 INI 文件 ([工程部] 维修派工单使用水晶报表=YES 使用报表模板)"},
    {"--udl", "FILE", takeUdl, "报表模板使用的数据链接文件 (默认为空)"},
    {"--output", "FILE.pdf", takeOutput, "打印到 PDF 文件而不是打印机 (FILE.xlsx、FILE.csv: 电子表格); 文件名中的 {id} 换成维修单号; - 写到标准输出"},
    {"--printer", "QUEUE", takePrinter, "打印到这个 CUPS 打印机队列而不是默认打印机"},
    {"--template", "FILE", takeTemplate, "打印或预览这个报表模板而不是程序旁的 report/prjsend.rpt (走报表模板路线)"},
    {"--param", "NAME=VALUE", takeParam, "报表模板的参数字段 NAME 取值 VALUE (第 1 个取 --id); 可多次给出"},
    {"--check", NULL, takeCheck, "不打印, 检查报表模板与数据库是否相符; 每个问题一行, 有问题时以 1 退出"},
    {"--json", NULL, takeJson, "每张维修派工单在标准输出写一行 JSON (id, result, pages, file 或 printer, error)"},
    {"--version", NULL, takeVersion, "显示版本"},
    {"--help", NULL, takeHelp, "显示本说明"},
};
enum { OptionCount = sizeof options / sizeof options[0] };

static void printUsage(FILE* out) {
    int k, width = 0;
    say(out, "用法: ostrivan-print [选项] --id ID [--id ID ...] [-- ID ...]\n"
             "      ostrivan-print --template FILE [--param NAME=VALUE ...] [--check] [选项]\n"
             "打印维修派工单, 与维修管理程序调用 printfixsend2 的方式相同.\n");
    /* The column of the texts: two blanks after the longest option with its value. */
    for (k = 0; k < OptionCount; ++k) {
        int len = (int)strlen(options[k].name) + (options[k].valueName ? 1 + (int)strlen(options[k].valueName) : 0);
        if (len > width) width = len;
    }
    for (k = 0; k < OptionCount; ++k) {
        char head[64];
        snprintf(head, sizeof head, "%s%s%s", options[k].name, options[k].valueName ? " " : "",
                 options[k].valueName ? options[k].valueName : "");
        say(out, "  %-*s  %s\n", width, head, options[k].help);
    }
    say(out, "  %-*s  %s\n", width, "--", "选项到此为止: 其后的每个参数都是维修单号 (可以 - 开头)");
    say(out, "相对路径的 --ini, --udl 与 --output 从当前文件夹算起.\n"
             "--output 与 --printer 优先于环境变量 OSTRIVAN_PRINTER.\n"
             "退出状态: 0 每张都已打印; 1 有调用失败 (错误写到标准错误, 多张时最后一行列出失败的单号和原因);\n"
             "2 命令行有误 (未知选项, 缺少取值, 取值无法转换为 GBK 等), 什么都没有打印.\n");
}

static int takeHelp(struct Run* run, const char* value) {
    (void)run;
    (void)value;
    printUsage(stdout);
    return Done;
}

/* The program's version is the header's it was built from; the library's, the one it runs with. */
static int takeVersion(struct Run* run, const char* value) {
    (void)run;
    (void)value;
    printf("ostrivan-print %d.%d.%d (libOstrivan.so.%d %s)\n", OSTRIVAN_VERSION_MAJOR, OSTRIVAN_VERSION_MINOR,
           OSTRIVAN_VERSION_PATCH, OSTRIVAN_VERSION_MAJOR, ostrivan_version());
    return Done;
}

static int takeId(struct Run* run, const char* value) {
    const char** ids = (const char**)realloc(run->ids, sizeof *ids * (size_t)(run->idCount + 1));
    if (!ids) {
        say(stderr, "ostrivan-print: 内存不足\n");
        return ExitUsage;
    }
    ids[run->idCount++] = value;
    run->ids = ids;
    return 0;
}

static int endsWith(const char* value, const char* suffix) {
    size_t len = strlen(value), n = strlen(suffix);
    return len > n && strcasecmp(value + len - n, suffix) == 0;
}

/* The name must end in .pdf, .xlsx or .csv: the library takes any other setting for a printer
 * queue. "-" is standard output. */
static int takeOutput(struct Run* run, const char* value) {
    if (strcmp(value, "-") == 0) {
        run->output = value;
        return 0;
    }
    if (!endsWith(value, ".pdf") && !endsWith(value, ".xlsx") && !endsWith(value, ".csv")) {
        sayAbout(stderr, "ostrivan-print: 选项 %s 的取值 \"%s\" 不是以 .pdf、.xlsx 或 .csv 结尾的文件名\n", "--output", value);
        return ExitUsage;
    }
    run->output = value;
    return 0;
}

static int takePrinter(struct Run* run, const char* value) {
    if (!*value) {
        say(stderr, "ostrivan-print: 选项 --printer 的取值是空的\n");
        return ExitUsage;
    }
    run->printer = value;
    return 0;
}

/* ---- The report designer's options ---- */

/* They reach the library as its documented environment settings (OSTRIVAN_TEMPLATE,
 * OSTRIVAN_TEMPLATE_PARAMETERS, OSTRIVAN_TEMPLATE_CHECK): the export's arguments are the host's. */
static int checking = 0;

static char* absolutePath(const char* path);

static int takeTemplate(struct Run* run, const char* value) {
    char* path;
    (void)run;
    if (!*value) {
        say(stderr, "ostrivan-print: 选项 --template 的取值是空的\n");
        return ExitUsage;
    }
    path = absolutePath(value);
    if (!path || setenv("OSTRIVAN_TEMPLATE", path, 1) != 0) {
        free(path);
        say(stderr, "ostrivan-print: 内存不足\n");
        return ExitUsage;
    }
    free(path);
    return 0;
}

static int takeCheck(struct Run* run, const char* value) {
    (void)run;
    (void)value;
    checking = 1;
    return setenv("OSTRIVAN_TEMPLATE_CHECK", "1", 1) == 0 ? 0 : ExitUsage;
}

/* One "NAME=VALUE" line more of OSTRIVAN_TEMPLATE_PARAMETERS, in UTF-8. */
static int takeParam(struct Run* run, const char* value) {
    const char* before = getenv("OSTRIVAN_TEMPLATE_PARAMETERS");
    char *utf8, *lines;
    (void)run;
    if (!strchr(value, '=') || value[0] == '=' || strchr(value, '\n')) {
        sayAbout(stderr, "ostrivan-print: 选项 %s 应写成 NAME=VALUE (一行), 不是 \"%s\"\n", "--param", value);
        return ExitUsage;
    }
    utf8 = convert(value, "UTF-8", terminalCharset());
    if (!utf8) {
        sayAbout(stderr, "ostrivan-print: 选项 %s 的取值 \"%s\" 无法转换为 UTF-8\n", "--param", value);
        return ExitUsage;
    }
    lines = (char*)malloc((before ? strlen(before) + 1 : 0) + strlen(utf8) + 1);
    if (lines) sprintf(lines, "%s%s%s", before ? before : "", before && *before ? "\n" : "", utf8);
    free(utf8);
    if (!lines || setenv("OSTRIVAN_TEMPLATE_PARAMETERS", lines, 1) != 0) {
        free(lines);
        say(stderr, "ostrivan-print: 内存不足\n");
        return ExitUsage;
    }
    free(lines);
    return 0;
}

/* The option that ARG names ("--name" or "--name=value"), or NULL. */
static const struct Option* findOption(const char* arg, const char** inlineValue) {
    int k;
    *inlineValue = NULL;
    if (strcmp(arg, "-h") == 0) arg = "--help";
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
        const struct Option* option;
        int status;
        if (strcmp(argv[i], "--") == 0) return takeRemainingIds(run, argc - i - 1, argv + i + 1);
        option = findOption(argv[i], &value);
        if (!option) {
            sayAbout(stderr, "ostrivan-print: %s %s\n", "未知的参数", argv[i]);
            printUsage(stderr);
            return ExitUsage;
        }
        if (option->valueName && !value) {
            if (i + 1 >= argc) {
                say(stderr, "ostrivan-print: 选项 %s 缺少取值\n", option->name);
                return ExitUsage;
            }
            value = argv[++i];
        }
        status = option->take(run, value);
        if (status != 0) return status;
    }
    return 0;
}

/* What the options ask for together; 0 or ExitUsage after saying what is wrong. */
static int checkCombination(const struct Run* run) {
    int status = checkScriptOptions(run);
    if (status != 0) return status;
    if (run->output && run->printer) {
        say(stderr, "ostrivan-print: 选项 --output 与 --printer 只能给出一个\n");
        return ExitUsage;
    }
    if (run->output && run->idCount > 1 && !strstr(run->output, "{id}")) {
        say(stderr, "ostrivan-print: 打印多张维修派工单时 --output 的文件名必须含有 {id}, 否则后一张会覆盖前一张\n");
        return ExitUsage;
    }
    return 0;
}

/* ---- For scripts: "--", --output -, --json ---- */

/* Every word after "--" is a work-order id, also one that starts with "-". */
static int takeRemainingIds(struct Run* run, int count, char** words) {
    int k, status;
    for (k = 0; k < count; ++k)
        if ((status = takeId(run, words[k])) != 0) return status;
    return 0;
}

static int takeJson(struct Run* run, const char* value) {
    (void)value;
    run->json = 1;
    return 0;
}

static int writesStdout(const struct Run* run) { return run->output && strcmp(run->output, "-") == 0; }

/* --json stands beside printing only; --output - carries the PDF alone: one order, no JSON beside
 * it, no terminal to garble. */
static int checkScriptOptions(const struct Run* run) {
    if (run->json && checking) {
        say(stderr, "ostrivan-print: 选项 --json 不能与 --check 一起使用\n");
        return ExitUsage;
    }
    if (!writesStdout(run)) return 0;
    if (run->idCount > 1) {
        say(stderr, "ostrivan-print: --output - 只能打印一张维修派工单 (标准输出只有一个)\n");
        return ExitUsage;
    }
    if (run->json) {
        say(stderr, "ostrivan-print: 选项 --json 不能与 --output - 一起使用 (两者都写到标准输出)\n");
        return ExitUsage;
    }
    if (isatty(STDOUT_FILENO)) {
        say(stderr, "ostrivan-print: 标准输出是终端, 不把 PDF 写到这里; 请重定向到文件或管道\n");
        return ExitUsage;
    }
    return 0;
}

/* The private file the library writes the PDF of --output - into before it goes to standard
 * output (the library writes files by replacing them, which a pipe cannot be). */
static char stdoutFile[4096];

static void removeStdoutFile(void) {
    if (stdoutFile[0]) unlink(stdoutFile);
    stdoutFile[0] = '\0';
}

static char* setStdoutDestination(void) {
    const char* tmp = getenv("TMPDIR");
    int fd;
    if (!tmp || tmp[0] != '/') tmp = "/tmp";
    removeStdoutFile();
    if ((size_t)snprintf(stdoutFile, sizeof stdoutFile, "%s/ostrivan-print-XXXXXX.pdf", tmp) >= sizeof stdoutFile ||
        (fd = mkstemps(stdoutFile, 4)) < 0) {
        char* shown = toUtf8(tmp, terminalCharset());
        char* message = (char*)malloc(strlen(shown) + 128);
        if (message) sprintf(message, "无法在临时文件夹 %s 中建立 PDF 文件: %s", shown, strerror(errno));
        free(shown);
        stdoutFile[0] = '\0';
        return message;
    }
    close(fd);
    return setenv("OSTRIVAN_PRINTER", stdoutFile, 1) == 0 ? NULL : strdup("内存不足");
}

/* Copies the PDF the call wrote to standard output; the result text goes to standard error. */
static char* sendPdfToStdout(void) {
    FILE* in = fopen(stdoutFile, "rb");
    char buffer[65536];
    size_t got;
    int failed = 0;
    if (!in) return strdup("无法读回写好的 PDF 文件");
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0)
        if (fwrite(buffer, 1, got, stdout) != got) failed = 1;
    if (ferror(in)) failed = 1;
    fclose(in);
    if (fflush(stdout) != 0) failed = 1;
    removeStdoutFile();
    if (failed) {
        char* message = (char*)malloc(128);
        if (message) sprintf(message, "PDF 没能全部写到标准输出: %s", strerror(errno));
        return message;
    }
    say(stderr, "OK\n");
    return NULL;
}

/* What --json tells of a call beyond its result: its pages and where the library sent them, read
 * from the line the call leaves in the library's trace (OSTRIVAN_TRACE): the user's file when
 * one is set, else a private one for the run. */
struct CallRecord {
    const char* trace; /* the trace file, or NULL when it cannot be read back (journal) */
    long before;       /* its size before the call */
};

static char traceFile[4096];

static void removeTraceFile(void) {
    if (traceFile[0]) unlink(traceFile);
    traceFile[0] = '\0';
}

static long fileSize(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 ? (long)st.st_size : 0;
}

static void beginCallRecord(struct CallRecord* record) {
    const char* target = getenv("OSTRIVAN_TRACE");
    record->trace = NULL;
    record->before = 0;
    if (!target || !*target) {
        const char* tmp = getenv("TMPDIR");
        int fd;
        if (!traceFile[0]) {
            if (!tmp || tmp[0] != '/') tmp = "/tmp";
            snprintf(traceFile, sizeof traceFile, "%s/ostrivan-print-trace-XXXXXX", tmp);
            if ((fd = mkstemp(traceFile)) < 0) {
                traceFile[0] = '\0';
                return;
            }
            close(fd);
            atexit(removeTraceFile);
        }
        if (setenv("OSTRIVAN_TRACE", traceFile, 1) != 0) return;
        target = traceFile;
    }
    if (target[0] != '/') return;
    record->trace = target;
    record->before = fileSize(target);
}

/* The last line this process appended to the trace during the call, malloc'ed, or NULL (other
 * programs may write to the same file in between). */
static char* readCallLine(const struct CallRecord* record) {
    FILE* in;
    long size, start;
    char *text, *line, *mine = NULL;
    char pid[32];
    size_t got;
    if (!record->trace) return NULL;
    size = fileSize(record->trace);
    /* A full file is moved aside before the line is written: the line is then all there is. */
    start = size >= record->before ? record->before : 0;
    if (size <= start || !(in = fopen(record->trace, "rb"))) return NULL;
    text = (char*)malloc((size_t)(size - start) + 1);
    if (!text || fseek(in, start, SEEK_SET) != 0) {
        free(text);
        fclose(in);
        return NULL;
    }
    got = fread(text, 1, (size_t)(size - start), in);
    fclose(in);
    text[got] = '\0';
    snprintf(pid, sizeof pid, " pid=%ld ", (long)getpid());
    for (line = strtok(text, "\n"); line; line = strtok(NULL, "\n"))
        if (strstr(line, pid)) mine = line;
    if (mine) memmove(text, mine, strlen(mine) + 1);
    if (mine) return text;
    free(text);
    return NULL;
}

/* Writes UTF-8 text as a JSON string. */
static void writeJsonString(FILE* out, const char* text) {
    const unsigned char* p;
    fputc('"', out);
    for (p = (const unsigned char*)text; *p; ++p) {
        if (*p == '"' || *p == '\\')
            fprintf(out, "\\%c", *p);
        else if (*p < 0x20)
            fprintf(out, "\\u%04x", *p);
        else
            fputc(*p, out);
    }
    fputc('"', out);
}

/* The pages of the call's trace line (pages=N), or -1. */
static long tracePages(const char* line) {
    const char* p = line ? strstr(line, " pages=") : NULL;
    return p ? strtol(p + 7, NULL, 10) : -1;
}

/* Where the trace line says the pages went (to="..."), unquoted and malloc'ed, or NULL. */
static char* traceDestination(const char* line) {
    const char* p = line ? strstr(line, " to=\"") : NULL;
    char *value, *o;
    if (!p) return NULL;
    p += 5;
    value = o = (char*)malloc(strlen(p) + 1);
    if (!value) return NULL;
    for (; *p && *p != '"'; ++p) {
        if (*p == '\\' && p[1]) {
            ++p;
            *o++ = *p == 'n' ? '\n' : *p == 'r' ? '\r' : *p;
        } else {
            *o++ = *p;
        }
    }
    *o = '\0';
    return value;
}

/* Writes ,"file":PATH or ,"printer":QUEUE (UTF-8) for the destination the library named (its
 * words: "PDF 文件 PATH", "打印机队列“QUEUE”(CUPS 服务器 ...)", "预览窗口"); nothing for a
 * preview. Without a trace line, what the command line asked for (null where it is not known). */
static void writeJsonDestination(const struct Run* run, const char* line, int called) {
    static const char pdfHead[] = "PDF 文件 ";
    static const char queueHead[] = "打印机队列“";
    char* to = traceDestination(line);
    const char* env = getenv("OSTRIVAN_PRINTER");
    if (to && strncmp(to, pdfHead, sizeof pdfHead - 1) == 0) {
        fputs(",\"file\":", stdout);
        writeJsonString(stdout, to + sizeof pdfHead - 1);
    } else if (to && strncmp(to, queueHead, sizeof queueHead - 1) == 0) {
        char* end = strstr(to, "”");
        if (end) *end = '\0';
        fputs(",\"printer\":", stdout);
        writeJsonString(stdout, to + sizeof queueHead - 1);
    } else if (to) {
        /* The preview window: no file, no printer. */
    } else if (run->output) {
        char* shown = called && env ? toUtf8(env, terminalCharset()) : NULL;
        fputs(",\"file\":", stdout);
        if (shown) writeJsonString(stdout, shown); else fputs("null", stdout);
        free(shown);
    } else {
        const char* name = run->printer ? run->printer : env && *env ? env : NULL;
        char* shown = name ? toUtf8(name, terminalCharset()) : NULL;
        fputs(",\"printer\":", stdout);
        if (shown) writeJsonString(stdout, shown); else fputs("null", stdout);
        free(shown);
    }
    free(to);
}

/* One line of JSON for one order: {"id", "result", "pages", "file" or "printer", "error"}. */
static void writeCallRecord(const struct Run* run, const struct CallRecord* record, const char* id,
                            const char* error) {
    char* line = readCallLine(record);
    char* shownId = toUtf8(id, terminalCharset());
    long pages = tracePages(line);
    fputs("{\"id\":", stdout);
    writeJsonString(stdout, shownId);
    fprintf(stdout, ",\"result\":%s,\"pages\":", error ? "false" : "true");
    if (pages >= 0)
        fprintf(stdout, "%ld", pages);
    else
        fputs("null", stdout);
    writeJsonDestination(run, line, line != NULL || !error);
    fputs(",\"error\":", stdout);
    if (error)
        writeJsonString(stdout, error);
    else
        fputs("null", stdout);
    fputs("}\n", stdout);
    fflush(stdout);
    free(shownId);
    free(line);
}

/* ---- Paths ---- */

/* A Windows path (c:\..., \\server\...), which the library resolves by its own rules. */
static int isWindowsPath(const char* path) {
    return path[0] == '\\' || (((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':');
}

/* A malloc'ed absolute form of a path of the command line: a relative one is taken from the
 * current folder (the library would look for a bare INI name in the Windows folder of drive C:,
 * which is the host's rule, not a command line's). Empty and Windows paths stay as they are. */
static char* absolutePath(const char* path) {
    char* cwd;
    char* joined;
    if (!*path || path[0] == '/' || isWindowsPath(path)) return strdup(path);
    cwd = getcwd(NULL, 0);
    if (!cwd) return strdup(path);
    joined = (char*)malloc(strlen(cwd) + strlen(path) + 2);
    if (joined) sprintf(joined, "%s/%s", cwd, path);
    free(cwd);
    return joined;
}

/* A malloc'ed copy of PATTERN with every {id} replaced by ID. */
static char* replaceId(const char* pattern, const char* id) {
    size_t idLen = strlen(id), count = 0;
    const char* p;
    char *out, *o;
    for (p = strstr(pattern, "{id}"); p; p = strstr(p + 4, "{id}")) ++count;
    out = o = (char*)malloc(strlen(pattern) + count * idLen + 1);
    if (!out) return NULL;
    for (p = pattern; *p;) {
        if (strncmp(p, "{id}", 4) == 0) {
            memcpy(o, id, idLen);
            o += idLen;
            p += 4;
        } else {
            *o++ = *p++;
        }
    }
    *o = '\0';
    return out;
}

/* ---- An id in a file name ---- */

/* ID for a message: UTF-8, a control character written as \n, \r, \t or \xNN so that the
 * message stays one line that shows what was given. Malloc'ed. */
static char* shownId(const char* id) {
    char* utf8 = toUtf8(id, terminalCharset());
    char *out, *o;
    const char* p;
    if (!utf8) return NULL;
    out = o = (char*)malloc(strlen(utf8) * 4 + 1);
    if (out) {
        for (p = utf8; *p; ++p) {
            unsigned char c = (unsigned char)*p;
            if (c == '\n' || c == '\r' || c == '\t')
                o += sprintf(o, "\\%c", c == '\n' ? 'n' : c == '\r' ? 'r' : 't');
            else if (c < 0x20 || c == 0x7F)
                o += sprintf(o, "\\x%02X", c);
            else
                *o++ = (char)c;
        }
        *o = '\0';
    }
    free(utf8);
    return out;
}

/* Why ID cannot stand for {id} in a file name (a malloc'ed UTF-8 message), or NULL when it can.
 * An id is no path: "." or ".." would name a folder ("DIR/{id}/x.pdf" one level up), a '/' or '\\'
 * another folder, and a control character (a line feed) would end up in the file's name. */
static char* idPathProblem(const char* id) {
    static const char format[] = "维修单号 \"%s\" %s, 不能用在 --output 的文件名中";
    char what[64] = "";
    const unsigned char* p;
    char *shown, *message, *utf8;
    if (strcmp(id, ".") == 0 || strcmp(id, "..") == 0) {
        snprintf(what, sizeof what, "%s", id[1] ? "指向上一级文件夹" : "指向当前文件夹");
    } else {
        /* Looked at as UTF-8: a GBK character's second byte may be a '\\'. */
        utf8 = toUtf8(id, terminalCharset());
        if (!utf8) return strdup("内存不足");
        for (p = (const unsigned char*)utf8; *p && !*what; ++p) {
            if (*p == '/' || *p == '\\')
                snprintf(what, sizeof what, "含有 '%c'", *p);
            else if (*p < 0x20 || *p == 0x7F)
                snprintf(what, sizeof what, "含有控制字符 U+%04X", *p);
        }
        free(utf8);
    }
    if (!*what) return NULL;
    shown = shownId(id);
    if (!shown) return strdup("内存不足");
    message = (char*)malloc(sizeof format + strlen(shown) + strlen(what));
    if (message) sprintf(message, format, shown, what);
    free(shown);
    return message;
}

/* ---- One call ---- */

/* The outcome of one order: NULL when it printed, else the malloc'ed UTF-8 error. */
struct Outcome {
    const char* id;
    char* error;
};

/* Points the library at this order's destination: --output (with {id}) or --printer, else the
 * environment's OSTRIVAN_PRINTER as it was. Returns a malloc'ed UTF-8 error, or NULL. */
static char* setDestination(const struct Run* run, const char* id) {
    char *name, *path, *shown;
    if (writesStdout(run)) return setStdoutDestination();
    if (run->printer) return setenv("OSTRIVAN_PRINTER", run->printer, 1) == 0 ? NULL : strdup("内存不足");
    if (!run->output) return NULL;
    if (strstr(run->output, "{id}") && (shown = idPathProblem(id)) != NULL) return shown;
    name = replaceId(run->output, id);
    path = name ? absolutePath(name) : NULL;
    free(name);
    if (!path || setenv("OSTRIVAN_PRINTER", path, 1) != 0) {
        free(path);
        return strdup("内存不足");
    }
    free(path);
    return NULL;
}

/* Hands VALUE over as a host string in GBK; NULL (after saying why) when it cannot be. */
static char* hostString(const char* name, const char* value) {
    char* gbk = convert(value, "GBK", terminalCharset());
    char* host;
    if (!gbk) {
        sayAbout(stderr, "ostrivan-print: 选项 %s 的取值 \"%s\" 无法转换为 GBK 编码\n", name, value);
        return NULL;
    }
    host = ostrivan_string_new(gbk);
    free(gbk);
    if (!host) say(stderr, "ostrivan-print: 内存不足\n");
    return host;
}

/* The host strings of the arguments every call shares: kind, mode, INI file, data link file. */
struct SharedArguments {
    char* kind;
    char* mode;
    char* ini;
    char* udl;
};

static void freeShared(struct SharedArguments* shared) {
    ostrivan_string_free(shared->kind);
    ostrivan_string_free(shared->mode);
    ostrivan_string_free(shared->ini);
    ostrivan_string_free(shared->udl);
}

/* 0, or ExitUsage after saying which value cannot be handed over. */
static int makeShared(const struct Run* run, struct SharedArguments* shared) {
    char* ini = absolutePath(run->ini);
    char* udl = absolutePath(run->udl);
    int ok = ini && udl;
    memset(shared, 0, sizeof *shared);
    ok = ok && (shared->kind = hostString("--kind", run->kind)) != NULL;
    ok = ok && (shared->mode = hostString("--mode", run->mode)) != NULL;
    ok = ok && (shared->ini = hostString("--ini", ini)) != NULL;
    ok = ok && (shared->udl = hostString("--udl", udl)) != NULL;
    free(ini);
    free(udl);
    if (!ok) freeShared(shared);
    return ok ? 0 : ExitUsage;
}

/* Prints one order; returns NULL when the call ended normally, else its malloc'ed UTF-8 error. */
static char* printOrder(const struct Run* run, const struct SharedArguments* shared, const char* id) {
    char resultText[16] = "";
    char* hostId;
    char* error = setDestination(run, id);
    unsigned char ok;
    if (error) return error;
    hostId = hostString("--id", id);
    if (!hostId) return strdup("维修单号无法转换为 GBK 编码");
    ok = printfixsend2(shared->kind, hostId, shared->mode, shared->ini, resultText, shared->udl);
    ostrivan_string_free(hostId);
    if (!ok) return toUtf8(ostrivan_last_error(), "GBK");
    if (writesStdout(run)) return sendPdfToStdout();
    if (run->json) return NULL;
    if (run->idCount > 1) {
        char* shown = shownId(id);
        say(stdout, "%s: %s\n", shown, resultText);
        free(shown);
    } else {
        say(stdout, "%s\n", resultText);
    }
    fflush(stdout);
    return NULL;
}

/* --check: one call (the first --id, if any, is parameter field 1); the problems one a line on
 * standard output and exit 1, or a line saying there are none. */
static int checkTemplate(const struct Run* run) {
    struct SharedArguments shared;
    char resultText[16] = "";
    char* hostId;
    int status;
    unsigned char ok;
    if ((status = makeShared(run, &shared)) != 0) return status;
    hostId = hostString("--id", run->idCount > 0 ? run->ids[0] : "");
    if (!hostId) {
        freeShared(&shared);
        return ExitUsage;
    }
    ok = printfixsend2(shared.kind, hostId, shared.mode, shared.ini, resultText, shared.udl);
    ostrivan_string_free(hostId);
    freeShared(&shared);
    if (ok) {
        say(stdout, "没有发现问题\n");
        return 0;
    }
    {
        char* text = toUtf8(ostrivan_last_error(), "GBK");
        say(stdout, "%s\n", text);
        free(text);
    }
    return ExitFailed;
}

/* Every --id in turn, each tried whatever happened to the one before; then, for several, a
 * summary line naming the ones that failed and why. Returns the exit status. */
static int printAll(const struct Run* run) {
    static const char* const noId[1] = {""};
    const char* const* ids = run->idCount > 0 ? run->ids : noId;
    int count = run->idCount > 0 ? run->idCount : 1;
    struct SharedArguments shared;
    struct Outcome* outcomes;
    int i, failed = 0, status;

    /* Every value is checked before anything prints: a wrong one is a usage error. */
    for (i = 0; i < count; ++i) {
        char* gbk = convert(ids[i], "GBK", terminalCharset());
        if (!gbk) {
            sayAbout(stderr, "ostrivan-print: 选项 %s 的取值 \"%s\" 无法转换为 GBK 编码\n", "--id", ids[i]);
            return ExitUsage;
        }
        free(gbk);
    }
    if ((status = makeShared(run, &shared)) != 0) return status;
    outcomes = (struct Outcome*)calloc((size_t)count, sizeof *outcomes);
    if (!outcomes) {
        freeShared(&shared);
        say(stderr, "ostrivan-print: 内存不足\n");
        return ExitFailed;
    }
    for (i = 0; i < count; ++i) {
        struct CallRecord record = {NULL, 0};
        if (run->json) beginCallRecord(&record);
        outcomes[i].id = ids[i];
        outcomes[i].error = printOrder(run, &shared, ids[i]);
        if (run->json) writeCallRecord(run, &record, ids[i], outcomes[i].error);
        if (!outcomes[i].error) continue;
        ++failed;
        if (count == 1) {
            say(stderr, "ostrivan-print: %s\n", outcomes[i].error);
        } else {
            char* shown = shownId(ids[i]);
            say(stderr, "ostrivan-print: 维修单 %s: %s\n", shown, outcomes[i].error);
            free(shown);
        }
    }
    if (count > 1 && failed > 0) {
        int listed = 0;
        say(stderr, "ostrivan-print: %d 张中 %d 张失败: ", count, failed);
        for (i = 0; i < count; ++i) {
            char* shown;
            if (!outcomes[i].error) continue;
            shown = shownId(outcomes[i].id);
            say(stderr, "%s%s (%s)", listed++ ? "; " : "", shown, outcomes[i].error);
            free(shown);
        }
        say(stderr, "\n");
    }
    for (i = 0; i < count; ++i) free(outcomes[i].error);
    free(outcomes);
    freeShared(&shared);
    return failed > 0 ? ExitFailed : 0;
}

/* A template route that finds no template shows a notice and ends normally, as the host expects;
 * here nothing printed must be a failure (exit 1), so the library is asked to say so as an error.
 * Returns 0, or ExitUsage when the environment cannot be set. */
static int requireTemplate(void) {
    if (setenv("OSTRIVAN_TEMPLATE_REQUIRED", "1", 1) == 0) return 0;
    say(stderr, "ostrivan-print: 内存不足\n");
    return ExitUsage;
}

int main(int argc, char** argv) {
    /* Defaults of the host: report kind 0, print at once, no data link file. */
    struct Run run = {"0", "0", "", "", NULL, 0, NULL, NULL, 0};
    int status;

    setlocale(LC_ALL, "");
    status = requireTemplate();
    if (status == 0) status = parseArguments(argc, argv, &run);
    if (status == 0) status = checkCombination(&run);
    if (status == 0) status = checking ? checkTemplate(&run) : printAll(&run);
    free(run.ids);
    removeStdoutFile();
    return status == Done ? 0 : status;
}
