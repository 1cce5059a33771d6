// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <ostrivan.h>

#include <sys/inotify.h>
#include <unistd.h>
#include <QTemporaryDir>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "app/Error.h"
#include "app/GbkText.h"
#include "entry/PrintRuns.h"

using ostrivan::PrintRuns;
using ostrivan::ScopedPrintRuns;
using ostrivan::test::ScopedEnv;
using ostrivan::test::writeFile;

namespace {

QByteArray gbk(const char* utf8) {
    return ostrivan::toGbk(QString::fromUtf8(utf8));
}
// The library hands its error text back in GBK, so it is decoded here before it is compared with a
// QString.
QString lastError() {
    return ostrivan::fromGbk(ostrivan_last_error());
}

// One argument in the host's form, owned by the test (count 1), or null.
class Arg {
public:
    // The size is passed along with the bytes, so a zero byte inside the text becomes part of the
    // string; LengthFieldBoundsTheText depends on this.
    explicit Arg(const QByteArray& bytes)
        : text_(ostrivan_string_new_n(bytes.constData(), static_cast<int32_t>(bytes.size()))) {}
    static Arg utf8(const char* s) { return Arg(gbk(s)); }
    // Leaves the source null so that one destructor frees the string. Declaring this move also
    // removes the implicit copy, so two Args cannot own the same text.
    Arg(Arg&& o) noexcept : text_(std::exchange(o.text_, nullptr)) {}
    ~Arg() { ostrivan_string_free(text_); }
    const char* get() const { return text_; }
    int32_t count() const { return ostrivan_string_refcount(text_); }

private:
    // Points at the first character. The length sits in the four bytes just before it, which
    // BrokenArgumentsAreClearErrors overwrites.
    char* text_;
};

struct Call {
    enum Run { DispatchList, ReportTemplate } run;
    QString MaintainId;
    QString ReportName;
    bool DirectPrint;
    QString DataLinkFile;
};

// Recorders in place of the two runs; `during` runs inside them to look at the call from there.
class Recorder {
public:
    std::vector<Call> calls;
    std::function<void()> during;

    // Both callables hold a pointer to this Recorder, so it must outlive the place they are
    // installed in. Each stores its call before during runs, so a call is on record even when
    // during throws.
    PrintRuns runs() {
        return {[this](const QString& id, bool direct) {
                    calls.push_back({Call::DispatchList, id, {}, direct, {}});
                    if (during) during();
                },
                [this](const QString& id, const QString& name, bool direct, const QString& udl) {
                    calls.push_back({Call::ReportTemplate, id, name, direct, udl});
                    if (during) during();
                }};
    }
};

// Member order matters: driveC takes its path from dir, and scoped takes its callables from
// recorder, so each is built after what it needs. Destruction runs the other way, which ends
// scoped while recorder still exists.
class PrintEntry : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ScopedEnv driveC{"OSTRIVAN_DRIVE_C", QFile::encodeName(dir.path() + QStringLiteral("/drive_c"))};
    Recorder recorder;
    ScopedPrintRuns scoped{recorder.runs()};
    char resultText[8] = "xxxxxxx";

    // Writes an INI file with the route switch (null: no file) and returns its path as GBK.
    QByteArray iniWith(const char* switchValue, const char* name = "route.ini") {
        const QString path = dir.path() + u'/' + QString::fromUtf8(name);
        if (switchValue)
            writeFile(path, gbk("[工程部]\r\n维修派工单使用水晶报表=") + gbk(switchValue) + "\r\n");
        return ostrivan::toGbk(path);
    }

    // The exported function takes the result buffer fifth and the data link sixth. Only a return
    // value of exactly 1 counts as success.
    bool call(const Arg& kind, const Arg& id, const Arg& mode, const Arg& ini, const Arg& udl) {
        return printfixsend2(kind.get(), id.get(), mode.get(), ini.get(), resultText, udl.get()) == 1;
    }
};

// One row of the routing table. An empty run means that the call succeeds without starting either
// run, and direct is then not looked at.
struct RouteCase {
    const char* name;
    const char* kind;
    const char* switchValue;  // null: no INI file
    const char* mode;
    std::optional<Call::Run> run;
    bool direct;
};

void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.name;
}

class Routes : public PrintEntry, public ::testing::WithParamInterface<RouteCase> {};

// Runs one table row through the exported function. For preview_template_mode00, kind 0 asks for a
// print, YES selects ReportTemplate, and mode 00 is not the exact text 0, so DirectPrint must be
// false.
TEST_P(Routes, CallsTheRightRunWithTheRightArguments) {
    const RouteCase& c = GetParam();
    const Arg udl = Arg::utf8("c:\\valmo\\工程.udl");
    ASSERT_TRUE(
        call(Arg::utf8(c.kind), Arg::utf8("WX-001"), Arg::utf8(c.mode), Arg(iniWith(c.switchValue)), udl))
        << lastError().toStdString();
    EXPECT_STREQ(resultText, "OK");
    EXPECT_STREQ(ostrivan_last_error(), "");
    if (!c.run) {
        EXPECT_TRUE(recorder.calls.empty());
        return;
    }
    ASSERT_EQ(recorder.calls.size(), 1u);
    const Call& got = recorder.calls[0];
    EXPECT_EQ(got.run, *c.run);
    EXPECT_EQ(got.MaintainId, QStringLiteral("WX-001"));
    EXPECT_EQ(got.DirectPrint, c.direct);
    if (got.run == Call::ReportTemplate) {
        EXPECT_EQ(got.ReportName, QStringLiteral("prjsend"));
        EXPECT_EQ(got.DataLinkFile, QStringLiteral("c:\\valmo\\工程.udl"));
    }
}

constexpr auto D = Call::DispatchList;
constexpr auto T = Call::ReportTemplate;

// Kind is compared as a number: +0, $0, 0x0 and a 0 after a blank all count as zero, and $1 is
// one. The switch must be YES in capitals, though blanks or quotes around it do not matter. Mode
// is compared as text, so only a lone 0 prints directly, while 00 or a 0 with a blank on either
// side previews.
const RouteCase routeCases[] = {
    {"template_direct", "0", "YES", "0", T, true},
    {"template_plus0", "+0", "YES", "0", T, true},
    {"template_dollar0", "$0", "YES", "0", T, true},
    {"template_blank0", " 0", "YES", "0", T, true},
    {"template_minus0_hex0", "0x0", "YES", "0", T, true},
    {"template_quoted_yes", "0", "\"YES\"", "0", T, true},
    {"template_yes_with_blanks", "0", "  YES  ", "0", T, true},
    {"template_preview", "0", "YES", "1", T, false},
    {"builtin_lower_yes", "0", "yes", "0", D, true},
    {"builtin_mixed_yes", "0", "Yes", "0", D, true},
    {"builtin_empty_switch", "0", "", "0", D, true},
    {"builtin_other_value", "0", "NO", "0", D, true},
    {"builtin_no_ini", "0", nullptr, "0", D, true},
    {"builtin_plus0", "+0", "yes", "0", D, true},
    {"builtin_dollar0", "$0", nullptr, "0", D, true},
    {"builtin_blank0", " 0", "", "0", D, true},
    {"preview_empty_mode", "0", "", "", D, false},
    {"preview_mode1", "0", "", "1", D, false},
    {"preview_mode00", "0", "", "00", D, false},
    {"preview_blank_mode", "0", "", " 0", D, false},
    {"preview_mode_blank_after", "0", "", "0 ", D, false},
    {"preview_template_mode00", "0", "YES", "00", T, false},
    {"kind1_prints_nothing", "1", "YES", "0", std::nullopt, false},
    {"kind_minus1_prints_nothing", "-1", "", "0", std::nullopt, false},
    {"kind_hex1_prints_nothing", "$1", nullptr, "0", std::nullopt, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, Routes, ::testing::ValuesIn(routeCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(PrintEntry, MaintainIdAndDataLinkFileArePassedUnchanged) {
    const char* ids[] = {"12", " 12 ", "维修单-０１２", "'; drop table prjmaintain; --", ""};
    for (const char* id : ids) {
        for (const char* route : {"YES", "NO"}) {
            // The recorder lives for the whole test; without this the second round would see two
            // calls and fail the size check.
            recorder.calls.clear();
            ASSERT_TRUE(call(Arg::utf8("0"), Arg::utf8(id), Arg::utf8("1"), Arg(iniWith(route)),
                             Arg::utf8(" D:\\别处\\x.udl ")));
            ASSERT_EQ(recorder.calls.size(), 1u);
            EXPECT_EQ(recorder.calls[0].MaintainId, QString::fromUtf8(id));
            if (recorder.calls[0].run == Call::ReportTemplate) {
                EXPECT_EQ(recorder.calls[0].DataLinkFile, QStringLiteral(" D:\\别处\\x.udl "));
            }
        }
    }
}

TEST_F(PrintEntry, NullArgumentsAreEmptyStrings) {
    // Null kind is the empty text: not an integer. Null mode previews; null INI takes the built-in route.
    EXPECT_FALSE(printfixsend2(nullptr, nullptr, nullptr, nullptr, resultText, nullptr));
    EXPECT_EQ(lastError(), QStringLiteral("'' is not a valid integer value"));
    const Arg zero = Arg::utf8("0");
    ASSERT_TRUE(printfixsend2(zero.get(), nullptr, nullptr, nullptr, resultText, nullptr));
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].run, Call::DispatchList);
    EXPECT_EQ(recorder.calls[0].MaintainId, QString());
    EXPECT_FALSE(recorder.calls[0].DirectPrint);
}

TEST_F(PrintEntry, IniFileNameInGbkIsFound) {
    const Arg ini(iniWith("YES", "工程部设置.ini"));
    ASSERT_TRUE(call(Arg::utf8("0"), Arg::utf8("1"), Arg::utf8("0"), ini, Arg::utf8("")));
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].run, Call::ReportTemplate);

    // A bare name is looked for in the Windows folder of drive C:.
    writeFile(dir.path() + QStringLiteral("/drive_c/Windows/维修.ini"),
              gbk("[工程部]\n维修派工单使用水晶报表=YES\n"));
    recorder.calls.clear();
    ASSERT_TRUE(call(Arg::utf8("0"), Arg::utf8("1"), Arg::utf8("0"), Arg::utf8("维修.ini"), Arg::utf8("")));
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].run, Call::ReportTemplate);
}

TEST_F(PrintEntry, IniFileIsReadOnEveryCallWhateverTheKind) {
    const QByteArray ini = iniWith("YES");
    // Non-blocking, so that read in readsSeen fails once the queue is empty and ends its loop; a
    // blocking read would hang there.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, ini.constData(), IN_ACCESS | IN_CLOSE_NOWRITE), 0);
    // Empties the event queue and counts the reads in it, so each use covers only the time since
    // the last one. Events vary in length: the step is the fixed header plus len bytes of name.
    auto readsSeen = [&] {
        alignas(inotify_event) char buffer[4096];
        int accesses = 0;
        for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n;
                 p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                if (reinterpret_cast<inotify_event*>(p)->mask & IN_ACCESS) ++accesses;
        return accesses;
    };
    // The text abc fails conversion, and 1 and -1 start no run, yet the file must be read for them
    // too; the result of the call is therefore ignored.
    for (const char* kind : {"1", "abc", "0", "-1"}) {
        call(Arg::utf8(kind), Arg::utf8("1"), Arg::utf8("0"), Arg(ini), Arg::utf8(""));
        EXPECT_GT(readsSeen(), 0) << "kind " << kind;
    }
    close(watch);
}

TEST_F(PrintEntry, ConversionErrorReachesTheHostAndTheNextCallWorks) {
    // A trailing blank is refused although a leading one is accepted in the routing table, and
    // 2147483648 is one more than a signed 32-bit integer can hold.
    const char* kinds[] = {"abc", "", "0 ", "+-1", "2147483648", "零"};
    for (const char* kind : kinds) {
        std::strcpy(resultText, "xxxxxxx");
        EXPECT_FALSE(
            call(Arg::utf8(kind), Arg::utf8("1"), Arg::utf8("0"), Arg(iniWith("YES")), Arg::utf8("")));
        EXPECT_EQ(lastError(),
                  QStringLiteral("'%1' is not a valid integer value").arg(QString::fromUtf8(kind)));
        // OK is written even when the call fails, so a host has to go by the return value and the
        // last error.
        EXPECT_STREQ(resultText, "OK");
        EXPECT_TRUE(recorder.calls.empty());

        EXPECT_TRUE(call(Arg::utf8("1"), Arg::utf8("1"), Arg::utf8("0"), Arg(iniWith("YES")), Arg::utf8("")));
        EXPECT_STREQ(ostrivan_last_error(), "");
    }
}

TEST_F(PrintEntry, ErrorsOfTheRunsEndTheCallWithTheirText) {
    struct {
        // Runs inside the recorded run, so each exception has to travel out of the run and be
        // turned into an error text by the exported function.
        std::function<void()> raise;
        QString expected;
    } cases[] = {
        {[] { throw ostrivan::Error(QStringLiteral("打印队列 工程部-1 拒绝了打印任务")); },
         QStringLiteral("打印队列 工程部-1 拒绝了打印任务")},
        {[] { throw std::runtime_error("disk full"); },
         QStringLiteral("打印维修派工单时发生内部错误:disk full")},
        {[] { throw std::bad_alloc(); }, QStringLiteral("打印维修派工单时内存不足(无法分配内存),没有打印")},
        {[] { throw 42; }, QStringLiteral("打印维修派工单时发生未知的内部错误")},
    };
    const Arg kind = Arg::utf8("0"), id = Arg::utf8("7"), mode = Arg::utf8("0"), udl = Arg::utf8("x.udl");
    for (const char* route : {"YES", ""}) {
        const Arg ini(iniWith(route));
        for (const auto& c : cases) {
            recorder.during = c.raise;
            resultText[0] = 0;
            EXPECT_FALSE(call(kind, id, mode, ini, udl));
            EXPECT_EQ(lastError(), c.expected);
            EXPECT_STREQ(resultText, "OK");
            // An exception must not skip the release of the arguments: the one remaining reference
            // is the test's own.
            for (const Arg* a : {&kind, &id, &mode, &ini, &udl}) EXPECT_EQ(a->count(), 1);
        }
    }
    recorder.during = nullptr;
    EXPECT_TRUE(call(kind, id, mode, Arg(iniWith("")), udl));
    EXPECT_STREQ(ostrivan_last_error(), "");
}

TEST_F(PrintEntry, ReferencesAreHeldDuringTheCallOnly) {
    const Arg kind = Arg::utf8("0"), id = Arg::utf8("7"), mode = Arg::utf8("0"), ini(iniWith("YES")),
              udl = Arg::utf8("x.udl");
    std::vector<int32_t> during;
    recorder.during = [&] {
        for (const Arg* a : {&kind, &id, &mode, &ini, &udl}) during.push_back(a->count());
    };
    ASSERT_TRUE(call(kind, id, mode, ini, udl));
    // Five strings, each with the test's reference and one held by the call: 1 before, 2 inside, 1
    // after. The parentheses matter, since braces would make a list of the two values 5 and 2.
    EXPECT_EQ(during, std::vector<int32_t>(5, 2));
    for (const Arg* a : {&kind, &id, &mode, &ini, &udl}) EXPECT_EQ(a->count(), 1);
}

TEST_F(PrintEntry, BrokenArgumentsAreClearErrors) {
    EXPECT_FALSE(printfixsend2(Arg::utf8("1").get(), nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(lastError().contains(QStringLiteral("ResultText"))) << lastError().toStdString();

    Arg broken = Arg::utf8("0");
    const int32_t badLength = -5;
    // The length is the four bytes in front of the text; a negative one must be refused with the
    // parameter's name in the message.
    std::memcpy(const_cast<char*>(broken.get()) - 4, &badLength, 4);
    EXPECT_FALSE(printfixsend2(broken.get(), nullptr, nullptr, nullptr, resultText, nullptr));
    EXPECT_TRUE(lastError().contains(QStringLiteral("ReportKind"))) << lastError().toStdString();
    EXPECT_EQ(broken.count(), 1);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(PrintEntry, LengthFieldBoundsTheText) {
    // "0" then a zero byte then more: the host's string is one character long... or three.
    const Arg kind(QByteArray("0\0x", 3));
    // Read up to the zero byte, the kind would be 0 and the call would succeed; the length field
    // makes it three characters, which are no integer.
    EXPECT_FALSE(call(kind, Arg::utf8("1"), Arg::utf8("0"), Arg::utf8(""), Arg::utf8("")));
    const Arg mode(QByteArray("0\0", 2));
    ASSERT_TRUE(call(Arg::utf8("0"), Arg::utf8("1"), mode, Arg::utf8(""), Arg::utf8("")));
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_FALSE(recorder.calls[0].DirectPrint);
}

TEST_F(PrintEntry, LastErrorBelongsToTheCallingThread) {
    ASSERT_FALSE(call(Arg::utf8("abc"), Arg::utf8("1"), Arg::utf8("0"), Arg::utf8(""), Arg::utf8("")));
    std::string seenThere;
    // Started while this thread has an error set. The other thread must begin with an empty one,
    // and its own successful call must not clear this thread's.
    std::thread other([&] {
        seenThere = ostrivan_last_error();
        char buffer[4];
        const Arg kind = Arg::utf8("1");
        printfixsend2(kind.get(), nullptr, nullptr, nullptr, buffer, nullptr);
    });
    // The other thread writes seenThere, so it may be read only after the join.
    other.join();
    EXPECT_EQ(seenThere, "");
    EXPECT_EQ(lastError(), QStringLiteral("'abc' is not a valid integer value"));
}

}  // namespace
