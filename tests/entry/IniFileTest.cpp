// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "TestSupport.h"
#include "app/GbkText.h"
#include "entry/IniFile.h"

using ostrivan::IniFile;
using ostrivan::test::ScopedEnv;
using ostrivan::test::writeFile;

namespace {

// The expected strings and file texts are written in UTF-8 for reading, so anything meant as file
// content goes through here first. Bytes that are not valid GBK can't be made this way; the
// invalid-byte test adds them as raw escapes.
QByteArray gbk(const char* utf8) {
    return ostrivan::toGbk(QString::fromUtf8(utf8));
}

// gtest builds a new fixture object for each test, so each one gets its own empty temporary folder
// and nothing written by one test is seen by another.
class IniFileFixture {
protected:
    QTemporaryDir dir;
    // Built from dir.path(), so it has to stay declared after dir: members are initialised in
    // declaration order. It only names the drive_c folder and does not create it.
    ScopedEnv driveC{"OSTRIVAN_DRIVE_C", QFile::encodeName(dir.path() + QStringLiteral("/drive_c"))};

    // Returns the full path, which the tests hand to IniFile. The file lands directly in the
    // temporary folder, not under drive_c, so a bare "route.ini" would not lead to it. A second
    // call with the same name replaces the content at the same path.
    QString write(const QByteArray& bytes, const QString& name = QStringLiteral("route.ini")) {
        const QString path = dir.path() + u'/' + name;
        writeFile(path, bytes);
        return path;
    }
};

struct IniCase {
    const char* name;
    const char* file;  // UTF-8 here, written as GBK
    const char* section;
    const char* key;
    const char* expected;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of IniCase.
// Without it, a failing case would be described by the raw bytes of its five pointers.
void PrintTo(const IniCase& c, std::ostream* os) {
    *os << c.name;
}

class IniRules : public IniFileFixture, public ::testing::TestWithParam<IniCase> {};

// The fallback "<default>" keeps two results apart: a key that is present but empty gives "", as
// in empty_value, while a key that is not found gives "<default>".
TEST_P(IniRules, ReadsTheValueThePlatformWould) {
    const IniCase& c = GetParam();
    const QString path = write(gbk(c.file));
    EXPECT_EQ(IniFile(path).readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                       QStringLiteral("<default>")),
              QString::fromUtf8(c.expected));
}

// The first match settles the search, even when it yields nothing. In first_section_only the first
// [s] has no k, so the k=2 under the later [S] is not used. In key_without_equals the bare line k
// ends the search before k=YES. In unclosed_section_ignored the line "[t" opens no section, so k=1
// still belongs to [s].
const IniCase iniCases[] = {
    {"plain", "[工程部]\r\n维修派工单使用水晶报表=YES\r\n", "工程部", "维修派工单使用水晶报表", "YES"},
    {"lf_only", "[工程部]\n维修派工单使用水晶报表=NO\n", "工程部", "维修派工单使用水晶报表", "NO"},
    {"cr_only", "[工程部]\r维修派工单使用水晶报表=YES\r", "工程部", "维修派工单使用水晶报表", "YES"},
    {"no_final_newline", "[工程部]\n维修派工单使用水晶报表=YES", "工程部", "维修派工单使用水晶报表", "YES"},
    {"section_ascii_case", "[Abc工程部xY]\nKey=1\n", "aBC工程部Xy", "kEY", "1"},
    {"key_ascii_case", "[工程部]\n维修派工单使用Crystal=YES\n", "工程部", "维修派工单使用CRYSTAL", "YES"},
    {"greek_and_fullwidth_case", "[ΑΒＡＢ]\nК=1\n", "αβａｂ", "к", "1"},
    {"value_keeps_its_case", "[工程部]\n维修派工单使用水晶报表=yes\n", "工程部", "维修派工单使用水晶报表",
     "yes"},
    {"blanks_around_everything", "  [  工程部 ]  \n\t 维修派工单使用水晶报表 \t=  YES \t\n", "工程部",
     "维修派工单使用水晶报表", "YES"},
    {"blanks_in_the_wanted_names", "[工程部]\nk=1\n", " 工程部 ", " k ", "1"},
    {"blanks_inside_names_count", "[工 程部]\nk=1\n", "工程部", "k", "<default>"},
    {"double_quotes", "[s]\nk=\"YES\"\n", "s", "k", "YES"},
    {"single_quotes", "[s]\nk='YES'\n", "s", "k", "YES"},
    {"quoted_blanks_kept", "[s]\nk=\" YES \"\n", "s", "k", " YES "},
    {"blanks_then_quotes", "[s]\nk=  'YES'  \n", "s", "k", "YES"},
    {"mixed_quotes_kept", "[s]\nk=\"YES'\n", "s", "k", "\"YES'"},
    {"one_quote_kept", "[s]\nk=\"\n", "s", "k", "\""},
    {"empty_quotes", "[s]\nk=\"\"\n", "s", "k", ""},
    {"only_the_outer_pair", "[s]\nk=\"\"YES\"\"\n", "s", "k", "\"YES\""},
    {"quote_at_start_only", "[s]\nk=\"YES\n", "s", "k", "\"YES"},
    {"empty_value", "[工程部]\n维修派工单使用水晶报表=\n", "工程部", "维修派工单使用水晶报表", ""},
    {"value_with_equals", "[s]\nk=a=b\n", "s", "k", "a=b"},
    {"comment_line", "[工程部]\n;维修派工单使用水晶报表=YES\n", "工程部", "维修派工单使用水晶报表",
     "<default>"},
    {"indented_comment", "[工程部]\n   ;维修派工单使用水晶报表=YES\n维修派工单使用水晶报表=NO\n", "工程部",
     "维修派工单使用水晶报表", "NO"},
    {"semicolon_in_value_is_text", "[s]\nk=YES ; old\n", "s", "k", "YES ; old"},
    {"first_key_wins", "[s]\nk=first\nk=second\n", "s", "k", "first"},
    {"first_section_only", "[s]\na=1\n[t]\n[S]\nk=2\n", "s", "k", "<default>"},
    {"first_section_value", "[s]\nk=1\n[s]\nk=2\n", "s", "k", "1"},
    {"key_before_any_section", "k=1\n[s]\n", "s", "k", "<default>"},
    {"key_in_other_section", "[其他]\n维修派工单使用水晶报表=YES\n[工程部]\n", "工程部",
     "维修派工单使用水晶报表", "<default>"},
    {"key_without_equals", "[s]\nk\nk=YES\n", "s", "k", "<default>"},
    {"prefix_of_key_is_not_key", "[s]\nkey=1\n", "s", "ke", "<default>"},
    {"prefix_of_section_is_not_section", "[工程部一]\nk=1\n", "工程部", "k", "<default>"},
    {"unclosed_section_ignored", "[s]\n[t\nk=1\n", "s", "k", "1"},
    {"empty_file", "", "s", "k", "<default>"},
};

// The case name becomes part of the test name, so it must be unique in the table and made of ASCII
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, IniRules, ::testing::ValuesIn(iniCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

class IniFileTest : public IniFileFixture, public ::testing::Test {};

// The limit counts GBK bytes, not characters, and a two-byte character is never split. With the
// leading "a", 1 + 1023 * 2 = 2047 bytes fill the limit exactly. The quoted value is 2049 bytes in
// the file; cutting it first would lose the closing quote and leave the opening one in the result.
TEST_F(IniFileTest, OverlongValuesAreCutAt2047BytesBetweenCharacters) {
    struct {
        QString value;
        QString expected;
    } cases[] = {
        {QString(3000, u'a'), QString(2047, u'a')},
        {QString(2047, u'a'), QString(2047, u'a')},
        // 2 bytes a character: 1023 fit, the 1024th would end at byte 2048
        {QString(1500, u'工'), QString(1023, u'工')},
        {u'a' + QString(1500, u'工'), u'a' + QString(1023, u'工')},
        // quotes come off before the cut
        {u'"' + QString(2047, u'b') + u'"', QString(2047, u'b')},
    };
    for (const auto& c : cases) {
        const QString path = write(ostrivan::toGbk(QStringLiteral("[s]\nk=") + c.value + u'\n'));
        const QString got = IniFile(path).readString(QStringLiteral("s"), QStringLiteral("k"), {});
        EXPECT_EQ(got.size(), c.expected.size());
        EXPECT_EQ(got, c.expected);
        // size() counts UTF-16 units, so the result is encoded again to measure bytes: 1023
        // Chinese characters come to 2046.
        EXPECT_LE(ostrivan::toGbk(got).size(), IniFile::MaxValueBytes);
    }
}

// An undecodable byte turns into U+FFFD, written here as EF BF BD, and is not dropped, so a
// damaged YES does not pass for YES. A lone 81 before a line end must not swallow the newline, or
// the section or key line after it would be joined to the bad line and lost.
TEST_F(IniFileTest, InvalidGbkBytesReadAsWhatTheyAre) {
    const QByteArray section = gbk("[工程部]\n");
    const QByteArray key = gbk("维修派工单使用水晶报表=");
    struct {
        QByteArray file;
        const char* expected;  // UTF-8
    } cases[] = {
        // a bad byte in the value: it is no longer "YES"
        {section + key + "YES\xFF\n", "YES\xEF\xBF\xBD"},
        {section + key + "\xFFYES\n",
         "\xEF\xBF\xBD"
         "YES"},
        // bad bytes elsewhere do not disturb the line that is read
        {"\xFF\xFE\x81\n" + section + "\x81\n" + key + "YES\n", "YES"},
        // a lead byte cut off by the end of the file
        {section + key + "YES\n\x81", "YES"},
        // the section name itself broken: not found
        {"[\xB9\xA4\xFF\xB2\xBF]\n" + key + "YES\n", "<default>"},
    };
    // A failure shows the file as hex, because its bytes are not all valid text.
    for (const auto& c : cases) {
        const QString path = write(c.file);
        EXPECT_EQ(IniFile(path).readString(QStringLiteral("工程部"), QStringLiteral("维修派工单使用水晶报表"),
                                           QStringLiteral("<default>")),
                  QString::fromUtf8(c.expected))
            << c.file.toHex().toStdString();
    }
}

TEST_F(IniFileTest, WhereTheFileIsLookedFor) {
    // Must be the same folder that the fixture puts into OSTRIVAN_DRIVE_C, since the bare names
    // and the c: paths below are resolved against it.
    const QString driveCPath = dir.path() + QStringLiteral("/drive_c");
    writeFile(driveCPath + QStringLiteral("/WINDOWS/Route.INI"), gbk("[s]\nk=windows\n"));
    writeFile(driveCPath + QStringLiteral("/Valmo/打印.ini"), gbk("[s]\nk=drive\n"));
    writeFile(dir.path() + QStringLiteral("/sub/local.ini"), gbk("[s]\nk=local\n"));
    QDir().mkpath(dir.path() + QStringLiteral("/a_folder.ini"));
    // Opening a FIFO for reading blocks until a writer appears, so a reader that tried it would
    // hang the test. The assert matters because a FIFO that was not created would also give
    // "<default>", and the case would pass without testing anything.
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.path() + QStringLiteral("/a_fifo.ini")).constData(), 0600), 0);
    struct {
        QString fileName;
        const char* expected;
    } cases[] = {
        {QStringLiteral("route.ini"), "windows"},  // no folder: the Windows folder, any case
        {QStringLiteral("ROUTE.ini"), "windows"},
        {QStringLiteral("c:\\valmo\\打印.INI"), "drive"},
        {QStringLiteral("C:/VALMO/打印.ini"), "drive"},
        {QStringLiteral("c:\\windows\\route.ini"), "windows"},
        {dir.path() + QStringLiteral("/sub/local.ini"), "local"},
        {dir.path() + QStringLiteral("\\sub\\local.ini"), "local"},
        {QStringLiteral("missing.ini"), "<default>"},
        {dir.path() + QStringLiteral("/missing.ini"), "<default>"},
        {QStringLiteral("d:\\valmo\\打印.ini"), "<default>"},         // no folder stands for D:
        {dir.path() + QStringLiteral("/a_folder.ini"), "<default>"},  // unreadable
        {dir.path() + QStringLiteral("/a_fifo.ini"), "<default>"},    // never opened: it would wait
        {QString(), "<default>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IniFile(c.fileName)
                      .readString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("<default>")),
                  QString::fromUtf8(c.expected))
            << c.fileName.toStdString();
    }
}

// One IniFile object is used throughout, so a copy of the content kept from construction or from
// the first read would show up as a stale YES.
TEST_F(IniFileTest, FileIsReadAgainOnEveryRead) {
    const QString path = write(gbk("[s]\nk=YES\n"));
    const IniFile ini(path);
    EXPECT_EQ(ini.readString(QStringLiteral("s"), QStringLiteral("k"), {}), QStringLiteral("YES"));
    write(gbk("[s]\nk=NO\n"));
    EXPECT_EQ(ini.readString(QStringLiteral("s"), QStringLiteral("k"), {}), QStringLiteral("NO"));
    // With the file gone the read falls back to the default passed in, here an empty string, and
    // not to the last value read.
    QFile::remove(path);
    EXPECT_EQ(ini.readString(QStringLiteral("s"), QStringLiteral("k"), {}), QString());
}

}  // namespace
