#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "TestSupport.h"
#include "app/Error.h"
#include "app/ErrorDisplay.h"
#include "template/kccrpinvoice.h"

using namespace ostrivan;

TEST(TemplateRun, MissingTemplateShowsItsPathAndEndsNormally) {
    const QString exeDir = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(u'/', 0, -2);
    const QString expected = exeDir + QStringLiteral("/report/nosuchreport.rpt");
    test::CapturedMessages shown;
    EXPECT_NO_THROW(templ::PrintReportTemplate("12", "nosuchreport", true, "c:\\x.udl"));
    ASSERT_EQ(shown.messages.size(), 1u);
    EXPECT_EQ(shown.messages[0].first, expected + QStringLiteral("文件不存在!"));
    EXPECT_FALSE(shown.messages[0].second);  // a notice, not an error
}

TEST(TemplateRun, PresentTemplateIsAClearErrorNotASilentSuccess) {
    const QString path = templ::templatePath("testtemplate");
    test::writeFile(path, "template");
    test::CapturedMessages shown;
    try {
        templ::PrintReportTemplate("12", "testtemplate", true, "");
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(path)) << e.what();
    }
    EXPECT_TRUE(shown.messages.empty());
    QFile::remove(path);
    QDir().rmdir(QFileInfo(path).absolutePath());
}
