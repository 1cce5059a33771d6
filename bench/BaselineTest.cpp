// SPDX-License-Identifier: Apache-2.0
// The baseline the benchmarks measure against prints what the library prints: for each order,
// the same words on the same pages (the minute of the print time aside).
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

#include "../tests/dispatchlist/PrintRunSupport.h"
#include "TestSupport.h"

namespace ostrivan::test {
namespace {

// A page's words, sorted; the print time's date and minute become placeholders, since the two
// programs may run on either side of a minute.
QStringList pageWords(const PdfPage& page) {
    static const QRegularExpression date(QStringLiteral("^打印:\\d{4}-\\d\\d-\\d\\d$"));
    static const QRegularExpression minute(QStringLiteral("^\\d\\d:\\d\\d$"));
    QStringList words;
    for (const PdfWord& w : page.words) {
        if (date.match(w.text).hasMatch())
            words << QStringLiteral("打印:<date>");
        else if (minute.match(w.text).hasMatch() && w.box.top() < 20)  // the header's line
            words << QStringLiteral("<minute>");
        else
            words << w.text;
    }
    words.sort();
    return words;
}

void run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    ASSERT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    ASSERT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
}

TEST(Baseline, PrintsTheSameWordsOnTheSamePagesAsTheLibrary) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const PrintRunDatabase db(dir.path());
    const QString ini = dir.filePath(QStringLiteral("builtin.ini"));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));  // empty: the built-in route
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("OSTRIVAN_DRIVE_C"), db.driveC());
    // typical; three pages; no workers; no materials; neither; one worker; no assign date;
    // page 1 with room for the material headings but not for a row with them
    for (const char* id : {"1001", "1002", "1003", "1004", "1009", "2001", "2002", "2003"}) {
        SCOPED_TRACE(id);
        const QString ours = dir.filePath(QStringLiteral("ours-%1.pdf").arg(QLatin1String(id)));
        const QString theirs = dir.filePath(QStringLiteral("baseline-%1.pdf").arg(QLatin1String(id)));
        QProcessEnvironment withPrinter = env;
        withPrinter.insert(QStringLiteral("OSTRIVAN_PRINTER"), ours);
        run(QStringLiteral(OSTRIVAN_PRINT),
            {QStringLiteral("--id"), QLatin1String(id), QStringLiteral("--ini"), ini}, withPrinter);
        run(QStringLiteral(OSTRIVAN_BASELINE), {db.database(), QLatin1String(id), theirs}, env);
        const std::vector<PdfPage> a = readPdfPages(ours), b = readPdfPages(theirs);
        ASSERT_FALSE(a.empty());
        ASSERT_EQ(a.size(), b.size());
        for (size_t p = 0; p < a.size(); ++p) {
            SCOPED_TRACE(testing::Message() << "page " << p + 1);
            EXPECT_NEAR(a[p].widthMm, b[p].widthMm, 0.4);  // Qt writes whole points
            EXPECT_NEAR(a[p].heightMm, b[p].heightMm, 0.4);
            EXPECT_EQ(pageWords(a[p]).join(u' ').toStdString(), pageWords(b[p]).join(u' ').toStdString());
        }
    }
}

}  // namespace
}  // namespace ostrivan::test
