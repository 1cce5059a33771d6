#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "TestSupport.h"
#include "app/Error.h"
#include "app/ErrorDisplay.h"
#include "template/kccrpinvoice.h"

using namespace ostrivan;

namespace {

struct Captured {
    QStringList texts;
    Captured() {
        setMessageSink([this](const QString& text, bool) { texts << text; });
    }
    ~Captured() { setMessageSink({}); }
};

}  // namespace

TEST(TemplateRun, MissingTemplateShowsItsPathAndEndsNormally) {
    const QString exeDir = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(u'/', 0, -2);
    const QString expected = exeDir + QStringLiteral("/report/nosuchreport.rpt");
    Captured shown;
    EXPECT_NO_THROW(templ::PrintReportTemplate("12", "nosuchreport", true, "c:\\x.udl"));
    ASSERT_EQ(shown.texts.size(), 1);
    EXPECT_EQ(shown.texts[0], expected + QStringLiteral("文件不存在!"));
}

TEST(TemplateRun, PresentTemplateIsAClearErrorNotASilentSuccess) {
    const QString path = templ::templatePath("testtemplate");
    test::writeFile(path, "template");
    Captured shown;
    try {
        templ::PrintReportTemplate("12", "testtemplate", true, "");
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(path)) << e.what();
    }
    EXPECT_TRUE(shown.texts.isEmpty());
    QFile::remove(path);
    QDir().rmdir(QFileInfo(path).absolutePath());
}
