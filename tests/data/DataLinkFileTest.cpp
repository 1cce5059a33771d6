// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "app/Error.h"
#include "app/GbkText.h"
#include "data/DataLinkFile.h"

using ostrivan::Error;
using ostrivan::data::DataLinkFile;

namespace {

// Checks how the bytes of a data link file become the OLE DB initstring they hold. One initstring,
// with Chinese characters in its path, is laid out in several encodings and must come back
// unchanged from initStringOf, which works on bytes alone. The later tests cover input that must
// fail with the caller's path in the message, and read, which takes a path on disk and a second
// one for its messages.
const QString kInit = QStringLiteral("Provider=SQLite;Data Source=维修/maint.db");
// Lines end in CR LF, so a reader that split at LF alone would hand back kInit with a stray CR.
const QString kWindowsText =
    QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n") + kInit + "\r\n";

// QStringEncoder writes no byte order mark unless a flag asks for it, so the case that wants FF FE
// adds it itself.
QByteArray utf16le(const QString& s) {
    QStringEncoder e(QStringConverter::Utf16LE);
    return e.encode(s);
}

struct Case {
    const char* name;
    QByteArray bytes;
};

class DataLinkFileRead : public ::testing::TestWithParam<Case> {};

TEST_P(DataLinkFileRead, FindsTheInitString) {
    EXPECT_EQ(DataLinkFile::initStringOf(GetParam().bytes, QStringLiteral("x.udl")), kInit);
}

// Without a mark, the bytes themselves have to tell UTF-16LE, UTF-8 and GBK apart. The names
// become part of the test names, where gtest takes only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Encodings, DataLinkFileRead,
    ::testing::Values(Case{"windows", DataLinkFile::windowsBytes(kInit)},
                      Case{"utf16le_bom", QByteArray("\xFF\xFE", 2) + utf16le(kWindowsText)},
                      Case{"utf16le_no_bom", utf16le(kWindowsText)},
                      Case{"utf8_bom", QByteArray("\xEF\xBB\xBF") + kWindowsText.toUtf8()},
                      Case{"utf8", kWindowsText.toUtf8()}, Case{"gbk", ostrivan::toGbk(kWindowsText)},
                      Case{"no_header_lf", kInit.toUtf8() + "\n"},
                      Case{"blank_and_comments", ("\n\n[OLEDB]\n;a\n  ; b\n\n" + kInit + "\n").toUtf8()}),
    [](const ::testing::TestParamInfo<Case>& tested) { return std::string(tested.param.name); });

TEST(DataLinkFileRead, WindowsBytesStartWithBomAndHeader) {
    const QByteArray bytes = DataLinkFile::windowsBytes(kInit);
    // The length is given because the literal holds NUL bytes: 2 for the mark and 7 characters of
    // 2 bytes make 16.
    EXPECT_TRUE(bytes.startsWith(QByteArray("\xFF\xFE[\0o\0l\0e\0d\0b\0]\0", 16)));
}

TEST(DataLinkFileRead, FileWithoutInitStringIsAnErrorNamingIt) {
    for (const QByteArray& bytes : {QByteArray(), QByteArray("[oledb]\r\n; only a comment\r\n"),
                                    DataLinkFile::windowsBytes(QString())}) {
        try {
            DataLinkFile::initStringOf(bytes, QStringLiteral("c:\\valmo\\orbeck.UDL"));
            FAIL() << "accepted " << bytes.toHex().toStdString();
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("c:\\valmo\\orbeck.UDL"))) << e.what();
        }
    }
}

TEST(DataLinkFileRead, UnreadableFileNamesBothPaths) {
    try {
        DataLinkFile::read(QStringLiteral("/nonexistent/orbeck.udl"),
                           QStringLiteral("c:\\valmo\\orbeck.UDL"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("c:\\valmo\\orbeck.UDL"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("/nonexistent/orbeck.udl"))) << e.what();
    }
}

// A data link file is a few hundred bytes; a huge one is refused before it fills the memory.
TEST(DataLinkFileRead, AFileLargerThanAnyDataLinkIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.udl"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray comment(1000, ' ');
    // 3,000 lines of 1,002 bytes make 3,006,000, past the limit of 1,048,576. The valid initstring
    // at the end leaves size as the only reason to refuse.
    for (int i = 0; i < 3000; ++i) file.write(";" + comment + "\n");
    file.write(kInit.toUtf8() + "\n");
    file.close();
    try {
        DataLinkFile::read(path, QStringLiteral("c:\\valmo\\huge.udl"));
        FAIL() << "read a " << QFileInfo(path).size() << "-byte data link file";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("c:\\valmo\\huge.udl"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("1048576"))) << e.what();
    }
    // Up to the limit it still reads.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // 1,000 such lines make 1,002,000 bytes, just under the limit even with the initstring.
    for (int i = 0; i < 1000; ++i) file.write(";" + comment + "\n");
    file.write(kInit.toUtf8() + "\n");
    file.close();
    EXPECT_EQ(DataLinkFile::read(path, QStringLiteral("huge.udl")), kInit);
}

}  // namespace
