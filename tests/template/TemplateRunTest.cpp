// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/stat.h>
#include <memory>

#include "../dispatchlist/PrintRunSupport.h"
#include "../runtime/TemplateDatabase.h"
#include "TestSupport.h"
#include "app/Error.h"
#include "app/ErrorDisplay.h"
#include "app/GbkText.h"
#include "ostrivan.h"
#include "runtime/Application.h"
#include "runtime/CallLog.h"
#include "template/kccrpinvoice.h"

using namespace ostrivan;
using test::Backend;

namespace {

// Spliced into the templates built here as their parameter list. The kind is number, so the id
// handed to PrintReportTemplate as text has to become an integer: "12" reaches the runtime as
// SetCurrentValue(12, 7), while "12a" ends the run with an error.
const char* const kParameter = R"({"name": "MaintainId", "kind": "number"})";
// A detail band with one field, so the page shows one worker name for each record of the master
// table. That is why tests can compare the printed words with a plain list of names, and why the
// master table must have a worker_nm column.
const char* const kWorkerRow = R"({"name": "Row", "kind": "detail", "height": 60, "controls": [
    {"name": "W", "kind": "TQRDBText", "field": "worker_nm", "x": 20, "y": 10, "w": 400, "h": 45}]})";

TEST(TemplateRun, MissingTemplateShowsItsPathAndEndsNormally) {
    // The expected folder is worked out from the running binary, not through templatePath, so the
    // test does not lean on the code it checks. section(u'/', 0, -2) drops the last part:
    // /build/tests/prog gives /build/tests.
    const QString exeDir = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(u'/', 0, -2);
    const QString expected = exeDir + QStringLiteral("/report/nosuchreport.rpt");
    // Both recorders are set up before the call, so they are in place for whatever it shows or
    // asks of the runtime.
    test::CapturedMessages shown;
    runtime::CallLog log;
    // The data link file need not exist: the missing template ends the run before the runtime is
    // asked for anything.
    EXPECT_NO_THROW(templ::PrintReportTemplate("12", "nosuchreport", true, "c:\\x.udl"));
    // Stops here on a wrong count, because the next lines read messages[0].
    ASSERT_EQ(shown.messages.size(), 1u);
    EXPECT_EQ(shown.messages[0].first, expected + QStringLiteral("文件不存在!"));
    EXPECT_FALSE(shown.messages[0].second);                                  // a notice, not an error
    EXPECT_TRUE(log.calls.isEmpty()) << log.calls.join(u',').toStdString();  // the runtime is not touched
}

// A caller that must learn that nothing printed (ostrivan-print) asks for an error instead of the
// notice; a FIFO or a folder in the template's place is never opened (a FIFO would wait for ever).
TEST(TemplateRun, RequiredTemplateThatIsNotThereFailsTheCall) {
    // missing.rpt is deliberately never created in this folder; the other two names are taken by
    // things that exist but are not regular files.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.rpt"));
    // Qt has no call that makes a FIFO, so the POSIX one is used, with encodeName turning the path
    // into the file system's bytes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo.rpt")).constData(), 0600), 0);
    // Stays set for all the cases, whereas OSTRIVAN_TEMPLATE is set anew for each one inside the
    // loop.
    const test::ScopedEnv required("OSTRIVAN_TEMPLATE_REQUIRED", "1");
    // The second member is the text after the common "文件不存在!". It is empty for a path where
    // nothing exists, and names the kind of thing found there otherwise.
    const struct {
        const char* name;
        QString why;
    } cases[] = {{"missing.rpt", QString()},
                 {"folder.rpt", QStringLiteral("(这是一个文件夹,不是文件)")},
                 {"fifo.rpt", QStringLiteral("(不是普通文件)")}};
    for (const auto& c : cases) {
        const QString path = dir.filePath(c.name);
        // This path takes the place of the one derived from the name: the call asks for "prjsend",
        // yet the error has to quote the path set here.
        const test::ScopedEnv chosen("OSTRIVAN_TEMPLATE", path.toUtf8());
        test::CapturedMessages shown;
        runtime::CallLog log;
        // Caught by hand instead of with EXPECT_THROW, since the message itself is compared, and a
        // call that returns must be reported with its case.
        try {
            templ::PrintReportTemplate("12", "prjsend", true, "c:\\x.udl");
            ADD_FAILURE() << c.name << ": the call ended normally";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), path + QStringLiteral("文件不存在!") + c.why);
        }
        // The error replaces the notice; a caller that gets both would have told the user twice.
        EXPECT_TRUE(shown.messages.empty()) << c.name;
        EXPECT_TRUE(log.calls.isEmpty()) << c.name;
    }
}

// The run over real templates beside the test program, printing to a PDF file.
class Run : public ::testing::TestWithParam<Backend> {
protected:
    // A fatal failure in here makes GoogleTest skip the test body but still call TearDown.
    // TearDown therefore must not use db or printer, which may still be null.
    void SetUp() override {
        // A PostgreSQL server that is not running counts as a failure, not a skip, so a run
        // without it cannot pass unnoticed. SQLite needs no server and goes on.
        if (GetParam() != Backend::Sqlite && test::serviceSetting("postgres", "PORT").isEmpty())
            GTEST_FAIL() << "the test PostgreSQL server is not running (fixture postgres)";
        // The two views give ordinary tables names that nearly match those of command tables. The
        // quotes matter on PostgreSQL, which folds unquoted names to lower case and would turn
        // Command_1 into command_1.
        db = std::make_unique<test::TemplateDatabase>(
            GetParam(), QStringList{QStringLiteral("CREATE VIEW \"Command_1\" AS SELECT * FROM prjrepairman"),
                                    QStringLiteral("CREATE VIEW \"command\" AS SELECT * FROM prjmaterial")});
        ASSERT_TRUE(db->ready()) << db->failure().toStdString();
        // Directs the printing to the PDF that run() reads back. It is held by pointer because it
        // is created here and has to last through the test body.
        printer = std::make_unique<test::ScopedEnv>("OSTRIVAN_PRINTER", pdf().toUtf8());
    }
    // Templates lie beside the test program, outside the temporary folder, so they do not vanish
    // with it and are removed by name. This also runs after a failed assertion.
    void TearDown() override {
        for (const QString& name : written) QFile::remove(templ::templatePath(name));
        EXPECT_EQ(runtime::Application::running(), nullptr);  // nothing of a run survives it
    }
    // Lies in the fixture's own temporary folder, so the two backends can print at the same time
    // without overwriting each other.
    QString pdf() const { return out.filePath("printed.pdf"); }

    // report/<name>_<backend>.rpt beside the test program: the backends' cases run side by side.
    QString own(const QString& name) const {
        // backendName takes GoogleTest's parameter info, hence the braces with an index beside the
        // backend. The same function names the test instances at the end.
        return name + u'_' + QString::fromStdString(test::backendName({GetParam(), 0}));
    }
    // The name is noted for TearDown with its backend suffix. Writing a template twice lists it
    // twice, which does no harm: the second removal finds nothing and its result is not looked at.
    void writeTemplate(const QString& name, const QByteArray& json) {
        test::writeFile(templ::templatePath(own(name)), json);
        written << own(name);
    }
    // Runs the template route and returns what was printed (no pages when nothing was).
    std::vector<test::PdfPage> run(const QString& name, const QString& MaintainId) {
        // Without this, the pages of an earlier run in the same test would pass for the output of
        // one that printed nothing. Tests that expect an error also rely on it when they check
        // that no PDF exists.
        QFile::remove(pdf());
        templ::PrintReportTemplate(MaintainId, own(name), true, db->dataLinkFile());
        return QFile::exists(pdf()) ? test::readPdfPages(pdf()) : std::vector<test::PdfPage>{};
    }
    // Joins the words of the pages into one list in reading order, so a test can compare content
    // without regard to positions or page breaks.
    static QStringList words(const std::vector<test::PdfPage>& pages) {
        QStringList out;
        for (const test::PdfPage& page : pages)
            for (const test::PdfWord& word : page.words) out << word.text;
        return out;
    }

    // Declared first and so destroyed last: the folder outlives the database and the printer
    // setting, whose path points into it.
    QTemporaryDir out;
    std::unique_ptr<test::TemplateDatabase> db;
    std::unique_ptr<test::ScopedEnv> printer;
    QStringList written;
};

// Every table gets the two connection properties in order; only tables that are not command
// tables (name starting with 命令, or exactly Command) get their location set to their name.
TEST_P(Run, TablesArePointedAtTheDataLinkByTheirKind) {
    // tables is spliced into the JSON, master is the table the detail band runs over, and located
    // lists the tables whose location must be set, in table order. Command tables are absent from
    // located.
    const struct {
        const char* name;
        QString tables;
        QString master;
        QStringList located;
        QStringList printed;
    } cases[] = {
        {"命令, an ordinary name, Command",
         R"({"name": "命令", "sql": "SELECT site FROM prjmaintain WHERE id = ?", "parameters": ["MaintainId"]},
            {"name": "prjrepairman", "where": [{"field": "maintain_id", "parameter": "MaintainId"}]},
            {"name": "Command", "sql": "SELECT material_nm FROM prjmaterial WHERE maintain_id = ?", "parameters": ["MaintainId"]})",
         "prjrepairman",
         {"prjrepairman"},
         {"张建国", "李卫东", "王海涛"}},
        {"命令_1, Command_1, command",
         R"({"name": "命令_1", "sql": "SELECT worker_nm FROM prjrepairman WHERE maintain_id = ?", "parameters": ["MaintainId"]},
            {"name": "Command_1", "location": "prjconf", "where": [{"field": "maintain_id", "parameter": "MaintainId"}]},
            {"name": "command", "where": [{"field": "maintain_id", "parameter": "MaintainId"}]})",
         "Command_1",
         {"Command_1", "command"},
         {"张建国", "李卫东", "王海涛"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeTemplate("tables", test::templateJson(kParameter, c.tables, c.master, kWorkerRow));
        // A new log for each case, as the positions and locations below are looked up in the calls
        // of a single run.
        runtime::CallLog log;
        const std::vector<test::PdfPage> pages = run("tables", "1001");
        // Command_1 is written to read prjconf, which has no maintain_id: it reads only because the
        // run set its location to its own name, the view of the workers.
        EXPECT_EQ(words(pages), c.printed);
        QStringList located;
        // An entry reads Table.Location=“command”. The prefix has 15 characters and the opening
        // quote is the 16th, so mid starts at 16; taking size - 17 characters also drops the
        // closing quote. Here the entry has 24 characters, and 7 are kept.
        for (const QString& call : log.calls)
            if (call.startsWith("Table.Location=")) located << call.mid(16, call.size() - 17);
        EXPECT_EQ(located, c.located);
        // Counts from 1, as the runtime's Tables.Item does; both cases have three tables.
        for (int position = 1; position <= 3; ++position) {
            // A table's objects are let go as the next table's take their place.
            QStringList calls = log.calls;
            calls.removeIf([](const QString& call) { return call.startsWith("free "); });
            const qsizetype at = calls.indexOf(QStringLiteral("Tables.Item(%1)").arg(position));
            // A missing entry gives -1, and the comparison below would then look at the first five
            // calls of the run instead.
            ASSERT_GE(at, 0);
            // Table.Name comes last of the five because the name decides whether a location
            // follows. That step differs by table, so it is checked through located above.
            EXPECT_EQ(calls.mid(at + 1, 5),
                      (QStringList{
                          "Table.ConnectionProperties", "ConnectionProperties.DeleteAll",
                          "ConnectionProperties.Add(Provider, “SQLOLEDB”)",
                          "ConnectionProperties.Add(Microsoft Data Link File, “" + db->dataLinkFile() + "”)",
                          "Table.Name"}));
        }
    }
}

// With no tables and no data set there are no records to print, so the content is a fixed label in
// a title band. The parameter must still be set.
TEST_P(Run, AReportWithoutTablesStillGetsItsParameterAndPrints) {
    writeTemplate("notables",
                  test::templateJson(kParameter, "", "", R"({"name": "T", "kind": "title", "height": 100,
        "controls": [{"name": "L", "kind": "TQRLabel", "x": 20, "y": 20, "w": 600, "h": 45, "caption": "没有表的报表"}]})"));
    runtime::CallLog log;
    const std::vector<test::PdfPage> pages = run("notables", "12");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(words(pages), QStringList{"没有表的报表"});
    // The table loop must not run even once, since asking for item 1 of an empty collection would
    // be wrong.
    EXPECT_FALSE(log.calls.filter("Tables.Item").size());
    EXPECT_TRUE(log.calls.contains("ParameterField.SetCurrentValue(12, 7)"));
    EXPECT_TRUE(log.calls.contains("Report.PrintOut(false, 1, false, 1, 1)"));
}

// The whole conversation with the runtime, and the order in which everything is let go.
TEST_P(Run, CallsAndReleasesComeInTheOrderOfTheRun) {
    writeTemplate(
        "order",
        test::templateJson(
            kParameter,
            R"({"name": "prjrepairman", "where": [{"field": "maintain_id", "parameter": "MaintainId"}]})",
            "prjrepairman", kWorkerRow));
    // Built with the same suffix as run() uses, because the log quotes the full path in
    // OpenReport.
    const QString path = templ::templatePath(own("order"));
    // The two logs differ in one entry, SetCurrentValue(12, 7) against SetCurrentValue(1001, 7).
    // The second pass also shows that the first left no application object behind: it has to start
    // with "new Application" again.
    for (const char* id : {"12", "1001"}) {
        SCOPED_TRACE(id);
        runtime::CallLog log;
        run("order", id);
        // The whole list is compared, so an added, missing or moved call fails the test. A change
        // to the run's sequence has to be made here too.
        EXPECT_EQ(
            log.calls,
            (QStringList{
                "new TFrmKCcrpinvoice", "new Application", "Application.OpenReport(" + path + ")",
                "Report.Database", "Database.Tables", "Tables.Count", "Tables.Item(1)",
                "Table.ConnectionProperties", "ConnectionProperties.DeleteAll",
                "ConnectionProperties.Add(Provider, “SQLOLEDB”)",
                "ConnectionProperties.Add(Microsoft Data Link File, “" + db->dataLinkFile() + "”)",
                "Table.Name", "Table.Location=“prjrepairman”", "Report.ParameterFields",
                "ParameterFields.Item(1)", QStringLiteral("ParameterField.SetCurrentValue(%1, 7)").arg(id),
                "Report.PrintingStatus", "PrintingStatus.NumberOfPages",
                "Report.PrintOut(false, 1, false, 1, 1)",
                // The holder, and with it the application connection, goes first; then
                // the report and the objects in the order they were obtained.
                "free TFrmKCcrpinvoice", "free Database", "free DatabaseTables", "free DatabaseTable",
                "free ConnectionProperties", "free ParameterFieldDefinitions",
                "free ParameterFieldDefinition", "free PrintingStatus", "free Report", "free Application"}));
    }
}

// An application object alive in the process is the one the run attaches to, and it outlives the run.
TEST_P(Run, TheRunAttachesToTheRunningApplicationObject) {
    writeTemplate(
        "running",
        test::templateJson(
            kParameter,
            R"({"name": "prjrepairman", "where": [{"field": "maintain_id", "parameter": "MaintainId"}]})",
            "prjrepairman", kWorkerRow));
    // Created before the log, so a "new Application" found below could come only from the run. The
    // reference is local to the test body and is gone by the time TearDown checks that no
    // application remains.
    runtime::Ref<runtime::Application> alive = runtime::Application::runningOrNew();
    runtime::CallLog log;
    EXPECT_EQ(words(run("running", "1001")), (QStringList{"张建国", "李卫东", "王海涛"}));
    EXPECT_TRUE(log.calls.contains("attach Application"));
    EXPECT_FALSE(log.calls.contains("new Application"));
    EXPECT_FALSE(log.calls.contains("free Application"));
    EXPECT_EQ(runtime::Application::running(), alive.get());
    // Back to the one reference held here: the run took its own and gave back as many as it took.
    EXPECT_EQ(alive->refCount(), 1);
}

TEST_P(Run, AnIdThatIsNoIntegerEndsTheRunAfterTheTablesWerePointed) {
    writeTemplate(
        "id",
        test::templateJson(
            kParameter,
            R"({"name": "prjrepairman", "where": [{"field": "maintain_id", "parameter": "MaintainId"}]})",
            "prjrepairman", kWorkerRow));
    // Counted beforehand and compared at the end, to show that the SQL text in the ids had no
    // effect on the table.
    const long long workers = db->number("SELECT COUNT(*) FROM prjrepairman");
    // Each id begins with digits, so a conversion that stops at the first other character would
    // accept it and print order 12 or 1001. The entire text has to be a number.
    for (const QString& id : {QStringLiteral("12a"), QStringLiteral("1001 OR 1=1"),
                              QStringLiteral("1001; DROP TABLE prjrepairman")}) {
        SCOPED_TRACE(id.toStdString());
        runtime::CallLog log;
        try {
            run("id", id);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QStringLiteral("'%1' is not a valid integer value").arg(id));
        }
        // run() removed any earlier PDF first, so a file found here would have been printed by
        // this run.
        EXPECT_FALSE(QFile::exists(pdf()));
        EXPECT_TRUE(log.calls.contains("Table.Location=“prjrepairman”"));
        // The filter also matches Report.ParameterFields and ParameterFields.Item, so the id is
        // turned down before the parameters are even asked for, though after the tables were
        // handled.
        EXPECT_TRUE(log.calls.filter("ParameterField").isEmpty());
        // Everything is let go before the error passes on, the holder first.
        const qsizetype holder = log.calls.indexOf("free TFrmKCcrpinvoice");
        // Guards the next comparison: with -1 for a missing entry, any position of "free Report"
        // would count as later.
        ASSERT_GE(holder, 0);
        EXPECT_GT(log.calls.indexOf("free Report"), holder);
        EXPECT_EQ(log.calls.last(), "free Application");
    }
    EXPECT_EQ(db->number("SELECT COUNT(*) FROM prjrepairman"), workers);
}

// A fault in a template is an error naming the template; the next call prints.
TEST_P(Run, BadTemplatesAreClearErrorsAndTheNextCallPrints) {
    // The base for most of the faults and also the template that must print after each of them,
    // which ties an error to the edit made and not to the rest of the file.
    const QByteArray good = test::templateJson(
        kParameter,
        R"({"name": "prjrepairman", "where": [{"field": "maintain_id", "parameter": "MaintainId"}]})",
        "prjrepairman", kWorkerRow);
    // Edits are made on copies, since QByteArray::replace changes its object in place. The missing
    // view is renamed both in the table and in dataSet: renamed in one place, the layout would
    // name a table the template lacks, and the fault would be found before the database is asked.
    // Every part listed in expected has to occur in the message.
    const struct {
        const char* name;
        QByteArray json;
        QStringList expected;
    } cases[] = {
        {"malformed JSON", QByteArray(good).replace("\"tables\":", "\"tables\" "), {"不是有效的 JSON"}},
        {"truncated", good.left(good.size() - 40), {"不是有效的 JSON"}},
        {"unknown key",
         QByteArray(good).replace("\"where\"", "\"filter\": 1, \"where\""),
         {"$.tables[0].filter 是未知的项"}},
        {"missing view",
         QByteArray(good)
             .replace("\"name\": \"prjrepairman\"", "\"name\": \"v_nosuch\"")
             .replace("\"dataSet\": \"prjrepairman\"", "\"dataSet\": \"v_nosuch\""),
         {"“v_nosuch”在数据库里不存在"}},
        {"statement the server rejects",
         test::templateJson(
             kParameter,
             R"({"name": "命令", "sql": "SELECT * FROM prjrepairman WHERE nosuch = ?", "parameters": ["MaintainId"]})",
             "命令", kWorkerRow),
         {"表“命令”", "数据库拒绝了查询", "nosuch"}},
        {"no parameter field",
         test::templateJson("", R"({"name": "prjconf"})", "", kWorkerRow),
         {"没有第 1 个参数字段"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The faulty and the good template use the same path in turn, so the second run also shows
        // that nothing read from the faulty file is kept.
        writeTemplate("bad", c.json);
        try {
            run("bad", "1001");
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(templ::templatePath(own("bad")))) << e.what();
            for (const QString& part : c.expected) EXPECT_TRUE(e.message().contains(part)) << e.what();
        }
        EXPECT_FALSE(QFile::exists(pdf()));
        writeTemplate("bad", good);
        // Follows each failure in the same process: an application object, report or connection
        // left over from the failed run would show up here.
        EXPECT_EQ(words(run("bad", "1001")), (QStringList{"张建国", "李卫东", "王海涛"}));
    }
}

// Through the export as the host calls it: the switch at YES, the data link file a GBK path with
// Chinese and ';' in it, handed on unchanged to every table.
TEST_P(Run, TheExportPrintsThroughTheTemplateWithTheHostsDataLinkFile) {
    // A semicolon separates the parts of a connection string, so a path pasted into one would be
    // cut short at it. The Chinese characters test the way from GBK into the program's own text.
    const QString link = out.filePath(QStringLiteral("维修;数据/链接.udl"));
    test::writeFile(link, test::readFile(db->dataLinkFile()));
    const QString ini = out.filePath("host.ini");
    // Written in GBK with CR LF line ends, the section and key names included, so the switch is
    // found only if the file is decoded as GBK.
    test::writeFile(ini, toGbk(QStringLiteral("[工程部]\r\n维修派工单使用水晶报表=YES\r\n")));
    // The export prints the template named prjsend: the shipped one.
    const QString target = templ::templatePath("prjsend");
    test::installShippedTemplate(target);
    // The string arguments come from ostrivan_string_new and go back through ostrivan_string_free,
    // not free or delete. result is different: a buffer owned by the caller, zeroed, with room for
    // "OK" and its terminator.
    char* kind = ostrivan_string_new("0");
    char* id = ostrivan_string_new("1001");
    char* mode = ostrivan_string_new("0");
    char* iniArg = ostrivan_string_new(toGbk(ini).constData());
    char* udl = ostrivan_string_new(toGbk(link).constData());
    char result[8] = {};
    QFile::remove(pdf());
    const bool ok = printfixsend2(kind, id, mode, iniArg, result, udl);
    // Freed before the checks, so a failing one cannot leave them allocated.
    for (char* arg : {kind, id, mode, iniArg, udl}) ostrivan_string_free(arg);
    EXPECT_TRUE(ok) << fromGbk(ostrivan_last_error()).toStdString();
    EXPECT_STREQ(result, "OK");
    // Looked up word by word instead of compared as a list, because the shipped template prints
    // more than these words, which come from its title, the order, its workers and its materials.
    const QStringList printed = words(test::readPdfPages(pdf()));
    for (const char* word : {"维修派工单", "二号厂房", "张建国", "李卫东", "王海涛", "深沟球轴承"})
        EXPECT_TRUE(printed.contains(QString::fromUtf8(word))) << word;
}

// Runs every TEST_P above once for each backend. The names from backendName keep the two apart in
// the test list, as they do in the template file names.
INSTANTIATE_TEST_SUITE_P(On, Run, ::testing::Values(Backend::Sqlite, Backend::Postgres), test::backendName);

}  // namespace
