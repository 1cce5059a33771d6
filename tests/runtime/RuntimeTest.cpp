// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "../dispatchlist/PrintRunSupport.h"
#include "ReportTables.h"
#include "TemplateDatabase.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "data/DataSet.h"
#include "engine/TextMeasurer.h"
#include "render/PdfWriter.h"
#include "runtime/Application.h"
#include "runtime/ApplicationConnection.h"
#include "runtime/CallLog.h"
#include "runtime/ConnectionProperties.h"
#include "runtime/Database.h"
#include "runtime/DatabaseTable.h"
#include "runtime/DatabaseTables.h"
#include "runtime/ParameterFieldDefinition.h"
#include "runtime/ParameterFieldDefinitions.h"
#include "runtime/PrintingStatus.h"
#include "runtime/Report.h"
#include "runtime/TemplateCheck.h"

using namespace ostrivan;
using runtime::Ref;
using runtime::Variant;
using test::Backend;

namespace {

// The texts of a generation's pages, one list per page, in paint order.
std::vector<QStringList> pageTexts(runtime::Report& report) {
    // A page with no text items still adds an empty list, so the size of the result is the page
    // count and tests can tell "one empty page" from "no page".
    const engine::Document doc = report.generate(engine::measuringDevice());
    std::vector<QStringList> pages;
    for (const engine::Page& page : doc.pages) {
        QStringList texts;
        // Other item kinds are passed over, and a text item gives one entry per laid-out line: a
        // text wrapped into two lines appears as two neighbouring entries, not as one string.
        for (const engine::Item& item : page.items)
            if (item.kind == engine::ItemKind::Text)
                for (const engine::TextLine& line : item.text->lines) texts << line.text;
        pages.push_back(texts);
    }
    return pages;
}

// Tables refer to this parameter by its name, while prepare() sets it by position 1, so it has to
// stay the first parameter of a template that uses prepare().
const char* const kNumberParameter = R"({"name": "MaintainId", "kind": "number"})";

// The order's site through a command table, its workers from an ordinary table, its materials
// through a table named Command.
const char* const kThreeTables = R"(
  {"name": "命令", "sql": "SELECT t.site FROM prjmaintain t WHERE t.id = ?", "parameters": ["MaintainId"]},
  {"name": "prjrepairman", "where": [{"field": "maintain_id", "parameter": "MaintainId"}]},
  {"name": "Command", "sql": "SELECT m.material_nm FROM prjmaterial m WHERE m.maintain_id = ? ORDER BY m.material_id",
   "parameters": ["MaintainId"]})";
// Site and Material name their data set, but Row does not: its field comes from the master table,
// which the callers hand to templateJson as "prjrepairman". Change the master there and Row loses
// its worker_nm.
const char* const kThreeTablesBands = R"(
  {"name": "Head", "kind": "pageHeader", "height": 100, "controls": [
    {"name": "Site", "kind": "TQRDBText", "dataSet": "命令", "field": "site", "x": 20, "y": 20, "w": 1400, "h": 45}]},
  {"name": "Row", "kind": "detail", "height": 60, "controls": [
    {"name": "Who", "kind": "TQRDBText", "field": "worker_nm", "x": 20, "y": 10, "w": 400, "h": 45}]},
  {"name": "Material", "kind": "subDetail", "dataSet": "Command", "height": 60, "controls": [
    {"name": "What", "kind": "TQRDBText", "field": "material_nm", "x": 600, "y": 10, "w": 800, "h": 45}]})";

// Templates written to a folder of the test's own, opened on a running-or-new application object.
class ObjectModel : public ::testing::Test {
protected:
    // The variable is in place before a test opens a report, so what PrintOut prints lands in
    // printed.pdf in the test's own folder, where the printing tests read it back.
    void SetUp() override {
        ensureApplication();
        printer = std::make_unique<test::ScopedEnv>("OSTRIVAN_PRINTER", dir.filePath("printed.pdf").toUtf8());
    }

    // Writes a template and opens it on a running-or-new application object.
    Ref<runtime::Report> open(const QByteArray& json, runtime::Status* status = nullptr) {
        // The counter gives t1.rpt, t2.rpt and so on, so a test that opens several templates does
        // not overwrite the file an earlier report was read from.
        const QString path = dir.filePath(QStringLiteral("t%1.rpt").arg(++files));
        test::writeFile(path, json);
        // The right side runs before the old reference in app is released. From the second open()
        // on, the object held by the first is therefore still alive and is attached to, not
        // replaced.
        app = runtime::Application::runningOrNew();
        Ref<runtime::Report> report;
        const runtime::Status s = app->OpenReport(path, &report);
        // With a status pointer the caller judges the failure, and the returned reference may be
        // null. Without one a failed open is recorded as a test failure but the test goes on,
        // which is why callers assert the report before using it.
        if (status)
            *status = s;
        else
            EXPECT_TRUE(s.succeeded()) << s.description().toStdString();
        return report;
    }

    // Points every table at `dataLink` as the template run does, and sets parameter 1.
    void prepare(runtime::Report& report, const QString& dataLink, const Variant& value, int valueType = 7) {
        // An ASSERT here leaves this helper, not the test that called it, so a failure is recorded
        // and the caller still runs on. The default value type 7 suits a number parameter; tests
        // with a text parameter pass 12.
        ASSERT_TRUE(test::pointTablesAt(report, dataLink));
        ASSERT_TRUE(test::setParameterField(report, 1, value, valueType));
    }

    // Asking for the number of pages makes the report read its tables, so this is where a wrong
    // table, statement or data link shows up. The status is handed back unjudged because many
    // tests expect it to fail.
    runtime::Status pageCount(runtime::Report& report, int* pages) {
        Ref<runtime::PrintingStatus> printing;
        EXPECT_TRUE(report.PrintingStatus(&printing).succeeded());
        return printing->NumberOfPages(pages);
    }

    // Members are destroyed in reverse order, so the folder declared first goes last, after the
    // application object and the environment setting that points into it.
    QTemporaryDir dir;
    int files = 0;
    std::unique_ptr<test::ScopedEnv> printer;
    // Stays null until open() is called. The test on running() relies on that: it expects no
    // application object at its start.
    Ref<runtime::Application> app;
};

// Tests on this fixture run once per backend in the instantiation list further down, those on
// ObjectModel just once.
class Runtime : public ObjectModel, public ::testing::WithParamInterface<Backend> {
protected:
    // This override hides the base fixture's set-up, so it has to call it itself; without that
    // call there would be no application and no print target.
    void SetUp() override {
        ObjectModel::SetUp();
        // This is a failure and not a skip, so a run without the server cannot pass with two of
        // the three backends untried. A fatal failure in SetUp also keeps the test body from
        // running.
        if (GetParam() != Backend::Sqlite && test::serviceSetting("postgres", "PORT").isEmpty())
            GTEST_FAIL() << "the test PostgreSQL server is not running (fixture postgres)";
    }
};

TEST_P(Runtime, CommandOrdinaryAndCommandNamedTablesReadTheirRows) {
    test::TemplateDatabase db(GetParam(), {});
    ASSERT_TRUE(db.ready()) << db.failure().toStdString();
    Ref<runtime::Report> report =
        open(test::templateJson(kNumberParameter, kThreeTables, "prjrepairman", kThreeTablesBands));
    ASSERT_TRUE(report);
    prepare(*report, db.dataLinkFile(), Variant(1001));
    const std::vector<QStringList> pages = pageTexts(*report);
    ASSERT_EQ(pages.size(), 1u);
    // The sub-detail's rows follow every master row.
    const QStringList materials{"锂基润滑脂 2# 0.5kg", "深沟球轴承 6205-2RS"};
    // The page header gives the site, then come three workers with both materials after each: 1 +
    // 3 × (1 + 2) = 10 texts. Materials are chosen by the order's id alone, so the same two repeat
    // under each worker.
    EXPECT_EQ(pages[0], QStringList{"二号厂房 CK6140 数控车床"} + QStringList{"张建国"} + materials +
                            QStringList{"李卫东"} + materials + QStringList{"王海涛"} + materials);
    // The count is asked of the same report after generate(), so both ways of running it have to
    // agree on one page.
    int count = 0;
    ASSERT_TRUE(pageCount(*report, &count).succeeded());
    EXPECT_EQ(count, 1);

    // A new value reads the rows afresh.
    prepare(*report, db.dataLinkFile(), Variant(1003));
    // The report object is the same one that has just printed order 1001, so rows kept from that
    // run would show here. The header is painted first, which makes first() the site of order
    // 1003.
    const QStringList again = pageTexts(*report)[0];
    ASSERT_FALSE(again.isEmpty());
    EXPECT_EQ(again.first(), "总装车间东侧货梯");
    EXPECT_FALSE(again.contains("张建国"));
}

// What a report cannot do is a failed status naming the template and the fault; the next
// report of the same application object prints.
TEST_P(Runtime, FailuresNameTheTemplateAndWhatIsWrong) {
    test::TemplateDatabase db(GetParam(), {});
    ASSERT_TRUE(db.ready()) << db.failure().toStdString();
    // The two database engines word the fault differently. For PostgreSQL the column's name is
    // looked for, since it stands in the message itself.
    const QString serverSaysNoColumn = GetParam() == Backend::Sqlite ? "no such column" : "nosuch";
    // The expected texts are separate fragments that must each occur in the description, in no
    // fixed order, so the wording between them may vary by driver.
    const struct {
        const char* name;
        QString tables;
        QString dataLink;
        QStringList expected;
    } cases[] = {
        {"missing view",
         R"({"name": "v_nosuch", "where": [{"field": "maintain_id", "parameter": "MaintainId"}]})",
         db.dataLinkFile(),
         {"表“v_nosuch”", "“v_nosuch”在数据库里不存在"}},
        {"statement the server rejects",
         R"({"name": "命令", "sql": "SELECT nosuch FROM prjmaintain WHERE id = ?", "parameters": ["MaintainId"]})",
         db.dataLinkFile(),
         {"表“命令”", "数据库拒绝了查询", serverSaysNoColumn}},
        // SQLite would read an unknown double-quoted name as a text: the row test would be false, silently.
        {"condition on a field the table lacks",
         R"({"name": "prjrepairman", "where": [{"field": "nosuch", "parameter": "MaintainId"}]})",
         db.dataLinkFile(),
         {"表“prjrepairman”", "数据库拒绝了查询", "nosuch"}},
        {"order by a field the table lacks",
         R"({"name": "prjrepairman", "where": [{"field": "maintain_id", "parameter": "MaintainId"}], "orderBy": ["nosuch"]})",
         db.dataLinkFile(),
         {"表“prjrepairman”", "数据库拒绝了查询", "nosuch"}},
        {"empty data link file",
         R"({"name": "prjmaintain"})",
         "",
         {"表“prjmaintain”", "数据链接文件", "为空"}},
        {"missing data link file",
         R"({"name": "prjmaintain"})",
         dir.filePath("nosuch.udl"),
         {"表“prjmaintain”", "nosuch.udl"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No master and no bands are given: a table is read, and its fault reported, even when
        // nothing on the page prints from it.
        Ref<runtime::Report> report = open(test::templateJson(kNumberParameter, c.tables, "", ""));
        ASSERT_TRUE(report);
        prepare(*report, c.dataLink, Variant(1001));
        int pages = 0;
        // Opening the template and pointing its tables at the data link both succeed in these
        // cases, even with an empty or missing link file. The fault comes with the first read.
        const runtime::Status s = pageCount(*report, &pages);
        ASSERT_TRUE(s.isFailed());
        // The description has to begin with the template's path, not merely contain it, so a
        // message shown on its own still says which template failed.
        EXPECT_TRUE(s.description().startsWith(QStringLiteral("报表模板 ") + report->templatePath()))
            << s.description().toStdString();
        for (const QString& part : c.expected)
            EXPECT_TRUE(s.description().contains(part))
                << s.description().toStdString() << " lacks " << part.toStdString();
        const runtime::Status printed = report->PrintOut(false, 1, false, 1, 1);
        EXPECT_TRUE(printed.isFailed());
        // Printing fails the same way (a server's message may differ in its statement's name).
        EXPECT_EQ(printed.description().section(u'\n', 0, 0), s.description().section(u'\n', 0, 0));
    }
    // The fixture's app is still held from the failed cases, so this report is opened on the very
    // application object they used.
    Ref<runtime::Report> good =
        open(test::templateJson(kNumberParameter, kThreeTables, "prjrepairman", kThreeTablesBands));
    prepare(*good, db.dataLinkFile(), Variant(1001));
    EXPECT_TRUE(pageTexts(*good)[0].contains("张建国"));
}

// Text a caller gives as a parameter value is a value: it matches nothing and never runs.
TEST_P(Runtime, SqlTextInAParameterValueMatchesNothing) {
    test::TemplateDatabase db(GetParam(), {});
    ASSERT_TRUE(db.ready()) << db.failure().toStdString();
    // Taken before the loop and required to be above zero, since comparing the count again
    // afterwards would prove nothing for an empty table.
    const long long workers = db.number("SELECT COUNT(*) FROM prjrepairman");
    ASSERT_GT(workers, 0);
    // The value travels by two routes: bound to the "?" of a written statement, and through a
    // "where" condition from which the statement is built. Both tables compare it with the same
    // column.
    Ref<runtime::Report> report = open(test::templateJson(
        R"({"name": "Who", "kind": "text"})",
        R"({"name": "命令", "sql": "SELECT worker_nm FROM prjrepairman WHERE worker_nm = ?", "parameters": ["Who"]},
           {"name": "prjrepairman", "where": [{"field": "worker_nm", "parameter": "Who"}]})",
        "命令", R"({"name": "Row", "kind": "detail", "height": 60, "controls": [
           {"name": "W", "kind": "TQRDBText", "field": "worker_nm", "x": 20, "y": 10, "w": 400, "h": 45}]})"));
    // Read as SQL, the first text would make the condition true for every row, the second would
    // drop the table, and the third would widen a condition that stands in parentheses.
    for (const QString& attack :
         {QStringLiteral("x' OR '1'='1"), QStringLiteral("张建国'; DROP TABLE prjrepairman; --"),
          QStringLiteral("1) OR (1=1")}) {
        SCOPED_TRACE(attack.toStdString());
        // Who is a text parameter, so the value type is 12 in place of the helper's default 7.
        prepare(*report, db.dataLinkFile(), Variant(attack), 12);
        const std::vector<QStringList> pages = pageTexts(*report);
        ASSERT_EQ(pages.size(), 1u);  // printIfEmpty: one empty pass
        EXPECT_TRUE(pages[0].isEmpty()) << pages[0].join(u',').toStdString();
        // No band prints from this second table, so an empty page says nothing about it. Its rows
        // are counted in the engine's data set instead.
        EXPECT_EQ(report->engineReport().dataSet("prjrepairman")->rowCount(), 0);
    }
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM prjrepairman"), workers);

    // A location a caller sets is a name, checked before it reaches the statement.
    Ref<runtime::Database> database;
    Ref<runtime::DatabaseTables> tables;
    Ref<runtime::DatabaseTable> table;
    ASSERT_TRUE(report->Database(&database).succeeded());
    ASSERT_TRUE(database->Tables(&tables).succeeded());
    // Item() counts from 1, so 2 is prjrepairman, the table whose statement is built from its
    // location; item 1 is the command table.
    ASSERT_TRUE(tables->Item(2, &table).succeeded());
    // Setting the location succeeds whatever the text; the refusal asserted below comes when the
    // report next reads its tables.
    ASSERT_TRUE(table->SetLocation(QStringLiteral("prjrepairman; DROP TABLE prjconf")).succeeded());
    int pages = 0;
    const runtime::Status refused = pageCount(*report, &pages);
    EXPECT_TRUE(refused.isFailed());
    EXPECT_TRUE(refused.description().contains("不是合法的表名或视图名"))
        << refused.description().toStdString();
    EXPECT_GT(db.number("SELECT COUNT(*) FROM prjconf"), 0);
    // The refusal does not spoil the report: with a proper name back in place the same object
    // prints again.
    ASSERT_TRUE(table->SetLocation(QStringLiteral("prjrepairman")).succeeded());
    prepare(*report, db.dataLinkFile(), Variant(QStringLiteral("张建国")), 12);
    // The band prints one row per match in the command table, so the name must occur as often as
    // the database has rows for it. Only page 0 is looked at, so the matches have to fit on one
    // page.
    EXPECT_EQ(pageTexts(*report)[0].count("张建国"),
              db.number("SELECT COUNT(*) FROM prjrepairman WHERE worker_nm = '张建国'"));
}

// A generation's reads run in a transaction begun read-only and rolled back: a statement that turns
// the session's read-only default off cannot make a later table's statement write.
// Templates written to change data, however their quotes and comments hide the second statement,
// print nothing and change nothing, in a print and in the check alike; the database, seen from
// outside, holds what it held.
TEST_P(Runtime, HostileStatementsChangeNothing) {
    test::TemplateDatabase db(GetParam(), {});
    ASSERT_TRUE(db.ready()) << db.failure().toStdString();
    // One number watches all three tables the texts below aim at: a delete from prjconf or
    // prjmaterial lowers it, and setting a site to 'x' raises it.
    const QString count = QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM prjconf) + (SELECT COUNT(*) FROM prjmaterial) + "
        "(SELECT COUNT(*) FROM prjmaintain WHERE site = 'x')");
    const long long before = db.number(count);
    ASSERT_GT(before, 0);
    // These texts turn on rules the engines do not share. PostgreSQL ends a "--" comment at a
    // carriage return and nests block comments, SQLite does neither. Square brackets quote a name
    // in SQLite but index an array in PostgreSQL. A backslash before a quote is a plain character
    // in a standard string, so that string ends there.
    const char* const texts[] = {
        "SELECT (ARRAY[1])[length(']')] AS v WHERE ? > 0; COMMIT; BEGIN READ WRITE; DELETE FROM prjconf; "
        "COMMIT; SELECT 'x' AS v",
        "SELECT 'x' AS v WHERE ? > 0 --\r; COMMIT; BEGIN READ WRITE; DELETE FROM prjconf; COMMIT",
        "SELECT 'x' AS v WHERE ? > 0 /* /* */ */; COMMIT; BEGIN READ WRITE; UPDATE prjmaintain SET site = 'x'; COMMIT",
        "SELECT 'a\\'; DELETE FROM prjmaterial; --' AS v WHERE ? > 0",
        "SELECT [x;y] AS v WHERE ? > 0; DELETE FROM prjmaterial",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // The text needs JSON escaping for its quotes, backslashes and control characters. It is
        // wrapped in a one-element array, written compactly, and stripped of the outer brackets:
        // [a\b] as a string becomes ["[a\\b]"] and then "[a\\b]", quotes included.
        const QString table = QStringLiteral(R"({"name": "命令", "sql": %1, "parameters": ["MaintainId"]})")
                                  .arg(QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromUtf8(text)})
                                                             .toJson(QJsonDocument::Compact))
                                           .mid(1)
                                           .chopped(1));
        const QByteArray json = test::templateJson(kNumberParameter, table, "命令", R"(
          {"name": "Row", "kind": "detail", "height": 60, "controls": [
            {"name": "V", "kind": "TQRDBText", "field": "v", "x": 20, "y": 10, "w": 400, "h": 45}]})");
        // Passing a status tells open() that a refusal is an allowed outcome here, so it is not
        // recorded as a test failure.
        runtime::Status opened = runtime::Status::ok();
        Ref<runtime::Report> report = open(json, &opened);
        if (!report) {  // refused when the template is read, with the JSON path
            EXPECT_TRUE(opened.description().contains(QStringLiteral("$.tables[0]"))) << opened.description().toStdString();
            continue;
        }
        prepare(*report, db.dataLinkFile(), Variant(1001));
        int pages = 0;
        // Where the server reads it as one statement (SQLite ends "--" at a line feed only), that
        // one statement is what prints; else the print and the check say what is wrong.
        const runtime::Status printed = pageCount(*report, &pages);
        // The check runs on the same report right after the print, so both judge the same
        // template, data link and parameter value.
        const std::vector<runtime::TemplateProblem> problems = runtime::checkTemplate(*report);
        // Both sides are booleans: a failed print must come with at least one listed problem, and
        // a print that succeeds with none.
        EXPECT_EQ(printed.isFailed(), !problems.empty()) << printed.description().toStdString();
        if (!printed.isFailed()) {
            // A text that gets this far has been read as the single SELECT of 'x', so one page
            // text "x" is the whole output.
            EXPECT_EQ(pageTexts(*report)[0], QStringList{"x"});
        }
        // Asked through the test's own database object, after both the print and the check have
        // had their chance to run the text.
        EXPECT_EQ(db.number(count), before);
    }
}

TEST_P(Runtime, AStatementCannotLiftTheReadOnlyTransaction) {
    if (GetParam() == Backend::Sqlite) GTEST_SKIP() << "SQLite files are opened read-only";
    // Changes to a PostgreSQL sequence are not undone by a rollback. Had setval run, 777 would
    // remain even after the transaction was rolled back, so the value 5 proves that it was refused
    // and not merely undone.
    test::TemplateDatabase db(GetParam(), {"CREATE SEQUENCE probe_seq", "SELECT setval('probe_seq', 5)"});
    ASSERT_TRUE(db.ready()) << db.failure().toStdString();
    // The order of the two tables matters: the first statement switches the session's default off
    // and succeeds, and the second then tries to write in the same generation.
    Ref<runtime::Report> report = open(test::templateJson(kNumberParameter, R"(
      {"name": "命令", "sql": "SELECT set_config('default_transaction_read_only', 'off', false) AS v WHERE ? > 0",
       "parameters": ["MaintainId"]},
      {"name": "命令2", "sql": "SELECT setval('probe_seq', 777) AS w"})",
                                                          "", ""));
    ASSERT_TRUE(report);
    prepare(*report, db.dataLinkFile(), Variant(1001));
    // The second pass shows that a failed generation leaves nothing behind that would let the next
    // one write.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int pages = 0;
        const runtime::Status s = pageCount(*report, &pages);
        ASSERT_TRUE(s.isFailed());
        // Naming the second table also tells that the first table's statement did run; otherwise
        // the failure would be reported there and the case would test nothing.
        EXPECT_TRUE(s.description().contains("表“命令2”")) << s.description().toStdString();
        EXPECT_TRUE(s.description().contains("read-only transaction")) << s.description().toStdString();
        prepare(*report, db.dataLinkFile(), Variant(1002));  // a new value: read again
    }
    EXPECT_EQ(db.number("SELECT last_value FROM probe_seq"), 5);
    // The session's default is back too: the rollback undid the first statement's set_config.
    Ref<runtime::Report> probe = open(test::templateJson(kNumberParameter, R"(
      {"name": "命令", "sql": "SELECT current_setting('default_transaction_read_only') AS v WHERE ? > 0",
       "parameters": ["MaintainId"]})",
                                                         "命令", R"(
      {"name": "Row", "kind": "detail", "height": 60, "controls": [
        {"name": "V", "kind": "TQRDBText", "field": "v", "x": 20, "y": 10, "w": 400, "h": 45}]})"));
    // The value 1 just has to make "? > 0" true so that one row comes back; no order is looked up
    // with it.
    prepare(*probe, db.dataLinkFile(), Variant(1));
    EXPECT_EQ(pageTexts(*probe)[0], QStringList{"on"});
}

// Statement forms the reader takes run alike on every driver: a ";" followed by a comment, a
// parenthesised SELECT, PostgreSQL's dollar-quoted text; money reads as a number.
TEST_P(Runtime, TheStatementFormsTheReaderTakesRunOnEveryDriver) {
    test::TemplateDatabase db(GetParam(), {});
    ASSERT_TRUE(db.ready()) << db.failure().toStdString();
    // True for both PostgreSQL drivers; the difference between them is handled below by comparing
    // with the ODBC backend.
    const bool postgres = GetParam() != Backend::Sqlite;
    // The mask goes to the printing control, and expected holds the texts of the first page, one
    // per row. The last member has a default so that cases without an inner ";" can leave it out.
    const struct {
        const char* name;
        const char* sql;
        const char* mask;
        QStringList expected;
        bool postgresOnly;
        bool semicolonInside = false;  // psqlODBC would split the text there: refused on it
    } cases[] = {
        {"a note after the ';'",
         "SELECT t.site AS v FROM prjmaintain t WHERE t.id = ?; -- the order's site",
         "",
         {"二号厂房 CK6140 数控车床"},
         false},
        {"a note on lines after the ';'",
         "SELECT t.site AS v FROM prjmaintain t WHERE t.id = ? ;\n/* one */\n-- two",
         "",
         {"二号厂房 CK6140 数控车床"},
         false},
        {"a parenthesised SELECT",
         "(SELECT t.site AS v FROM prjmaintain t WHERE t.id = ?)",
         "",
         {"二号厂房 CK6140 数控车床"},
         false},
        {"a parenthesised SELECT ending in a comment",
         "(SELECT m.amount AS v FROM prjmaterial m WHERE m.maintain_id = ? ORDER BY m.amount) -- by amount",
         "0.00",
         {"32.50", "85.60"},
         false},
        {"a mark in a comment",
         "SELECT t.site AS v FROM prjmaintain t -- which site?\n WHERE t.id = ?",
         "",
         {"二号厂房 CK6140 数控车床"},
         false},
        {"a dollar-quoted text holding ';'", "SELECT $$a;b$$ AS v WHERE ? > 0", "", {"a;b"}, true, true},
        {"a tagged dollar quote holding $$", "SELECT $t$x$$y;$t$ AS v WHERE ? > 0", "", {"x$$y;"}, true, true},
        {"an escape string holding a quote and ';'",
         "SELECT E'a\\'b;c' AS v WHERE ? > 0",
         "",
         {"a'b;c"},
         true,
         true},
        {"money",
         "SELECT CAST(v AS money) AS v FROM (VALUES (1234.56), (-7.5)) x(v) WHERE ? > 0 ORDER BY 1 DESC",
         "#,##0.00",
         {"1,234.56", "-7.50"},
         true},
    };
    for (const auto& c : cases) {
        if (c.postgresOnly && !postgres) continue;
        SCOPED_TRACE(c.name);
        // Encoded through a JSON array and stripped of its brackets, because several cases hold
        // line feeds or backslashes that would break the template if pasted in raw.
        const QString table =
            QStringLiteral(R"({"name": "命令", "sql": %1, "parameters": ["MaintainId"]})")
                .arg(QString::fromUtf8(
                         QJsonDocument(QJsonArray{QString::fromUtf8(c.sql)}).toJson(QJsonDocument::Compact))
                         .mid(1)
                         .chopped(1));
        const QString bands = QStringLiteral(R"({"name": "Row", "kind": "detail", "height": 60, "controls": [
              {"name": "V", "kind": "TQRDBText", "field": "v", "mask": "%1", "x": 20, "y": 10, "w": 800, "h": 45}]})")
                                  .arg(c.mask);
        Ref<runtime::Report> report = open(test::templateJson(kNumberParameter, table, "命令", bands));
        ASSERT_TRUE(report);
        prepare(*report, db.dataLinkFile(), Variant(1001));
        int pages = 0;
        const runtime::Status s = pageCount(*report, &pages);
        // The template itself opens on this backend; the refusal comes when the count is asked,
        // and its message must name the ";".
        if (GetParam() == Backend::PostgresOdbc && c.semicolonInside) {
            ASSERT_TRUE(s.isFailed());
            EXPECT_TRUE(s.description().contains(QStringLiteral("不能有“;”"))) << s.description().toStdString();
            continue;
        }
        ASSERT_TRUE(s.succeeded()) << s.description().toStdString();
        // Row order counts as well as formatting. For the money case the mask "#,##0.00" turns
        // 1234.56 into "1,234.56" and -7.5 into "-7.50", in the descending order the statement
        // asks for.
        EXPECT_EQ(pageTexts(*report)[0], c.expected);
    }
    // The rest concerns dollar-quoted texts, which SQLite does not know.
    if (!postgres) return;
    // A "?" inside a dollar-quoted text stays text on both drivers: QPSQL's statements are numbered
    // by PostgreSQL's reading, psqlODBC knows dollar quotes.
    auto oneValue = [&](const char* sql) {
        // The statement is pasted between JSON quotes without escaping, so this helper suits only
        // texts free of double quotes, backslashes and control characters.
        Ref<runtime::Report> report = open(test::templateJson(
            kNumberParameter,
            QStringLiteral(R"({"name": "命令", "sql": "%1", "parameters": ["MaintainId"]})").arg(QString::fromUtf8(sql)),
            "命令", R"({"name": "Row", "kind": "detail", "height": 60, "controls": [
              {"name": "V", "kind": "TQRDBText", "field": "v", "x": 20, "y": 10, "w": 800, "h": 45}]})"));
        // An ASSERT would not compile here, since it returns void and this lambda returns a
        // string. A failed open is thus recorded, but not stopped at.
        EXPECT_TRUE(report);
        prepare(*report, db.dataLinkFile(), Variant(1001));
        int pages = 0;
        const runtime::Status s = pageCount(*report, &pages);
        // A failure comes back as a marked string holding its description, so the caller can
        // compare the printed text or search the message through one return value.
        return s.succeeded() ? pageTexts(*report)[0].join(u'|') : QStringLiteral("失败:") + s.description();
    };
    // The statement holds two question marks but one parameter. If the quoted one were counted,
    // the binding would be off and the result could not be exactly "ab?".
    EXPECT_EQ(oneValue("SELECT $$ab?$$ AS v WHERE ? > 0"), QStringLiteral("ab?"));
    // Qt's ODBC driver would take ":30" in a dollar-quoted text for a named parameter ("10?"): said
    // so; QPSQL's statements reach the server as written.
    const QString colon = oneValue("SELECT $$10:30$$ AS v WHERE ? > 0");
    // SQLite has already returned above, so the else branch is the ODBC backend.
    if (GetParam() == Backend::Postgres)
        EXPECT_EQ(colon, QStringLiteral("10:30"));
    else
        EXPECT_TRUE(colon.contains("“:名称”")) << colon.toStdString();
}

// The designer's check reads every table once and lists every problem with its JSON path: tables
// and views, their fields, statements, data fields and fields in texts; a sound template has none.
TEST_P(Runtime, TheCheckListsEveryProblemOfABrokenTemplate) {
    test::TemplateDatabase db(GetParam(), {});
    ASSERT_TRUE(db.ready()) << db.failure().toStdString();
    const char* const workers =
        R"({"name": "prjrepairman", "where": [{"field": "maintain_id", "parameter": "MaintainId"}]})";
    const char* const header =
        R"({"name": "命令", "sql": "SELECT t.site FROM prjmaintain t WHERE t.id = ?", "parameters": ["MaintainId"]})";
    // Wraps the controls in the template's one band, which is why the paths expected below start
    // with $.layout.bands[0].
    auto row = [](const char* controls) {
        return QStringLiteral(R"({"name": "Row", "kind": "detail", "height": 60, "controls": [%1]})")
            .arg(controls);
    };
    const char* const who =
        R"({"name": "Who", "kind": "TQRDBText", "field": "worker_nm", "x": 20, "y": 10, "w": 400, "h": 45})";
    // The expected paths are compared as an ordered list and their indexes count from 0: with a
    // good first condition and a bad second one, the path is $.tables[0].where[1].field.
    const struct {
        const char* name;
        QString tables;
        QString bands;
        QString dataLink;  // empty: the database's
        QStringList paths;
    } cases[] = {
        {"sound", QString(workers) + u',' + header, row(who), {}, {}},
        {"a table the database lacks", R"({"name": "prjworkers"})", "", {}, {"$.tables[0].name"}},
        {"a location the database lacks",
         R"({"name": "w", "location": "prjworkers"})",
         "",
         {},
         {"$.tables[0].location"}},
        {"fields the table lacks",
         R"({"name": "prjrepairman", "where": [{"field": "maintain_id", "parameter": "MaintainId"}, {"field": "order_id", "parameter": "MaintainId"}], "orderBy": ["worker_nm", "hours"]})",
         "",
         {},
         {"$.tables[0].where[1].field", "$.tables[0].orderBy[1]"}},
        {"a statement the server rejects",
         R"({"name": "命令", "sql": "SELECT t.sitee FROM prjmaintain t WHERE t.id = ?", "parameters": ["MaintainId"]})",
         "",
         {},
         {"$.tables[0].sql"}},
        {"no data link file", workers, "", "none", {"$.tables[0]"}},
        {"a data field and text fields the tables lack",
         QString(workers) + u',' + header,
         row(R"({"name": "Who", "kind": "TQRDBText", "field": "worker_name", "x": 20, "y": 10, "w": 400, "h": 45},
                {"name": "Where", "kind": "TQRText", "text": "{命令.site} {命令.place}", "x": 500, "y": 10, "w": 400, "h": 45},
                {"name": "Hours", "kind": "TQRText", "text": "{manhours:0.00}", "x": 900, "y": 10, "w": 400, "h": 45})"),
         {},
         {"$.layout.bands[0].controls[0].field", "$.layout.bands[0].controls[1].text",
          "$.layout.bands[0].controls[2].text"}},
        {"every problem, not only the first",
         QString(
             R"({"name": "prjworkers"}, {"name": "命令", "sql": "SELECT nosuch FROM prjmaintain WHERE id = ?", "parameters": ["MaintainId"]}, )") +
             workers,
         row(R"({"name": "Who", "kind": "TQRDBText", "field": "worker_name", "x": 20, "y": 10, "w": 400, "h": 45})"),
         {},
         {"$.tables[0].name", "$.tables[1].sql", "$.layout.bands[0].controls[0].field"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A master is named only when the template has that table and a band to print its rows.
        // The search includes the JSON quotes, so a longer name containing it does not match.
        const bool hasMaster = c.tables.contains("\"prjrepairman\"") && !c.bands.isEmpty();
        Ref<runtime::Report> report =
            open(test::templateJson(kNumberParameter, c.tables, hasMaster ? "prjrepairman" : "", c.bands));
        ASSERT_TRUE(report);
        // The dataLink text is not used as a path: empty means the test database, and anything
        // else, such as "none", gives the tables an empty link.
        prepare(*report, c.dataLink.isEmpty() ? db.dataLinkFile() : QString(), Variant(1001));
        QStringList paths, lines;
        // Problems are gathered per place, not per cause: the text "{命令.site} {命令.place}" has one
        // good and one unknown field and gives a single path. Broken tables do not hide a bad
        // field in a band either, as the last case shows.
        for (const runtime::TemplateProblem& p : runtime::checkTemplate(*report)) {
            paths << p.path;
            lines << p.line();
        }
        // Whole lists are compared, so a surplus problem fails the test as surely as a missing
        // one. The readable lines serve just as the failure message.
        EXPECT_EQ(paths, c.paths) << lines.join(u'\n').toStdString();
    }
}

// Test names take the form On/Runtime.<test>/<backend>, the last part coming from backendName,
// which makes it possible to filter a run by backend.
INSTANTIATE_TEST_SUITE_P(On, Runtime,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres, Backend::PostgresOdbc),
                         test::backendName);

// ---- the object model without a database ----

TEST_F(ObjectModel, TheReportLivesWhileAnyOfItsObjectsIsHeld) {
    runtime::CallLog log;
    Ref<runtime::Report> report =
        open(test::templateJson(kNumberParameter, R"({"name": "prjmaintain"})", "", ""));
    ASSERT_TRUE(report);
    // The local reference is the only holder counted; the application object that opened the
    // report adds none.
    EXPECT_EQ(report->refCount(), 1);
    Ref<runtime::Database> database;
    ASSERT_TRUE(report->Database(&database).succeeded());
    // The database object holds the report too, and the tables collection below adds a third
    // reference of its own.
    EXPECT_EQ(report->refCount(), 2);
    Ref<runtime::DatabaseTables> tables;
    ASSERT_TRUE(database->Tables(&tables).succeeded());
    EXPECT_EQ(report->refCount(), 3);
    Ref<runtime::DatabaseTable> table;
    ASSERT_TRUE(tables->Item(1, &table).succeeded());
    database.reset();
    tables.reset();
    // A plain pointer, because the reference is about to be dropped and the count must still be
    // read. It is valid while table is held and must not be used after table.reset().
    runtime::Report* raw = report.get();
    report.reset();  // the run lets go; the table (a window, say) still holds it
    EXPECT_EQ(raw->refCount(), 1);
    EXPECT_FALSE(log.calls.contains("free Report"));
    QString name;
    ASSERT_TRUE(table->Name(&name).succeeded());
    EXPECT_EQ(name, "prjmaintain");
    table.reset();
    // The report is freed at the release of its last object. The fixture still holds the
    // application object, so no later entry follows "free Report" in the log.
    EXPECT_TRUE(log.calls.endsWith("free Report"));
}

TEST_F(ObjectModel, RunningOrNewAttachesToTheApplicationObjectThatIsAlive) {
    runtime::CallLog log;
    // No template has been opened in this test, so the fixture holds no application object and
    // running() has nothing to return.
    ASSERT_EQ(runtime::Application::running(), nullptr);
    runtime::ApplicationConnection first, second;
    EXPECT_FALSE(first.connected());
    // A connection is not connected when constructed; asking for application() is what makes the
    // object or attaches to a live one.
    runtime::Application* made = &first.application();
    EXPECT_EQ(&second.application(), made);
    // One reference per connection, so the object survives the first disconnect and goes with the
    // second.
    EXPECT_EQ(made->refCount(), 2);
    first.disconnect();
    second.disconnect();
    EXPECT_EQ(runtime::Application::running(), nullptr);
    // One creation, one attachment and one release: the first disconnect leaves no entry, as it
    // merely lowers the count.
    EXPECT_EQ(log.calls, (QStringList{"new Application", "attach Application", "free Application"}));
}

TEST_F(ObjectModel, ArgumentsOfTheWrongKindAreFailedStatuses) {
    Ref<runtime::Report> report = open(test::templateJson(
        R"({"name": "Id", "kind": "number"}, {"name": "Day", "kind": "date"})", "", "", ""));
    ASSERT_TRUE(report);
    Ref<runtime::ParameterFieldDefinitions> fields;
    ASSERT_TRUE(report->ParameterFields(&fields).succeeded());
    Ref<runtime::ParameterFieldDefinition> id, day, none;
    ASSERT_TRUE(fields->Item(1, &id).succeeded());
    ASSERT_TRUE(fields->Item(2, &day).succeeded());
    // Item() counts from 1 and the template has two parameters, so 3 is the first position past
    // the end.
    const runtime::Status third = fields->Item(3, &none);
    EXPECT_TRUE(third.isFailed());
    EXPECT_TRUE(third.description().contains("没有第 3 个参数字段")) << third.description().toStdString();
    const struct {
        // A reference to the local variables above, not a further holder. The cases pair each
        // field with a value and a value type: 7 goes with the number, 10 with the date, and both
        // the value and its type must fit.
        Ref<runtime::ParameterFieldDefinition>& field;
        Variant value, type;
        const char* expected;  // empty: succeeds
    } cases[] = {
        {id, Variant(12), Variant(7), ""},
        {id, Variant(QStringLiteral("12")), Variant(7), "不合用"},
        {id, Variant(12), Variant(12), "不能按值类型 12 设置"},
        {id, Variant(12), Variant(QStringLiteral("7")), "值类型应是整数"},
        {day, Variant(QStringLiteral("2024-03-05")), Variant(10), ""},
        {day, Variant(QStringLiteral("2024-02-30")), Variant(10), "不合用"},
    };
    for (const auto& c : cases) {
        const runtime::Status s = c.field->SetCurrentValue(c.value, c.type);
        SCOPED_TRACE(c.value.shown().toStdString());
        if (*c.expected == 0) {
            EXPECT_TRUE(s.succeeded()) << s.description().toStdString();
        } else {
            EXPECT_TRUE(s.isFailed());
            EXPECT_TRUE(s.description().contains(QString::fromUtf8(c.expected)))
                << s.description().toStdString();
        }
    }
    // parameterValue() counts from 0, unlike Item(). The refused settings came after the accepted
    // ones for the same field, so finding 12 and 5 March 2024 here shows that a refusal leaves the
    // old value standing.
    EXPECT_EQ(report->parameterValue(0), QVariant(qlonglong(12)));
    EXPECT_EQ(report->parameterValue(1), QVariant(QDate(2024, 3, 5)));
    // The number of copies is given as text, which is refused even though it reads as a number.
    const runtime::Status badPrint = report->PrintOut(false, Variant(QStringLiteral("1")), false, 1, 1);
    EXPECT_TRUE(badPrint.isFailed());
    EXPECT_TRUE(badPrint.description().contains("PrintOut 的参数")) << badPrint.description().toStdString();
}

}  // namespace

namespace {

// The complete example of docs/template-format.md reads and prints what it says.
TEST_F(ObjectModel, TheDocumentedExamplePrints) {
    const QString doc = QString::fromUtf8(test::readFile(test::sourceDir() + "/docs/template-format.md"));
    const qsizetype section = doc.indexOf("## Complete example");
    ASSERT_GE(section, 0);
    // The search begins at the heading, so earlier JSON fragments in the document are not picked
    // up.
    const qsizetype start = doc.indexOf("```json\n", section);
    // The opening fence with its line feed is 8 characters long, so start + 8 is the first
    // character of the JSON. With start at 100 and end at 500, the slice taken below is 392
    // characters from position 108.
    const qsizetype end = doc.indexOf("\n```", start + 8);
    // A search that finds nothing gives -1, which fails one of these two conditions before the
    // slice is cut.
    ASSERT_TRUE(start > 0 && end > start);
    test::TemplateDatabase db(Backend::Sqlite, {});
    ASSERT_TRUE(db.ready());
    Ref<runtime::Report> report = open(doc.mid(start + 8, end - start - 8).toUtf8());
    ASSERT_TRUE(report);
    prepare(*report, db.dataLinkFile(), Variant(1001));
    const std::vector<QStringList> pages = pageTexts(*report);
    ASSERT_EQ(pages.size(), 1u);
    // Title and site, then team, name and hours for three workers, then name and amount for two
    // materials: 2 + 3 × 3 + 2 × 2 = 15 texts. The materials come once, after the last worker.
    EXPECT_EQ(pages[0], (QStringList{"维修派工单", "二号厂房 CK6140 数控车床", "机修一班", "张建国", "8.00",
                                     "机修一班", "李卫东", "6.50", "电气班", "王海涛", "2.25",
                                     "深沟球轴承 6205-2RS", "85.6", "锂基润滑脂 2# 0.5kg", "32.5"}));
}

}  // namespace

namespace {

// Pages first..last, copies times: collated as whole runs, else each page repeated.
TEST_F(ObjectModel, PrintOutTakesThePagesAndCopiesAsked) {
    test::TemplateDatabase db(Backend::Sqlite, {});
    ASSERT_TRUE(db.ready());
    // Ten rows of 15 mm a page: order 1002's 25 workers take three pages.
    Ref<runtime::Report> report = open(test::templateJson(
        kNumberParameter,
        R"({"name": "prjrepairman", "where": [{"field": "maintain_id", "parameter": "MaintainId"}]})",
        "prjrepairman", R"({"name": "Row", "kind": "detail", "height": 150, "controls": [
          {"name": "W", "kind": "TQRDBText", "field": "worker_nm", "x": 20, "y": 10, "w": 400, "h": 45}]})"));
    // The rows fall 10 + 10 + 5 on the pages, which gives the page range below a first, a full
    // middle and a shorter last page.
    prepare(*report, db.dataLinkFile(), Variant(1002));
    const QString pdf = dir.filePath("printed.pdf");
    auto printed = [&](int copies, bool collated, int first, int last) {
        // The file of the previous print is removed first; otherwise a print that wrote nothing
        // would be judged by the old pages.
        QFile::remove(pdf);
        const runtime::Status s = report->PrintOut(false, copies, collated, first, last);
        EXPECT_TRUE(s.succeeded()) << s.description().toStdString();
        // A page is recognised by its first word, the name in its top row, so the comparisons tell
        // pages apart only while those names differ. A page without words gives an empty string
        // and still counts.
        QStringList firstWords;
        for (const test::PdfPage& page : test::readPdfPages(pdf))
            firstWords << (page.words.empty() ? QString() : page.words[0].text);
        return firstWords;
    };
    // The plain print of the full range is the yardstick; the later calls are compared with its
    // entries and not with names written into the test.
    const QStringList all = printed(1, false, 1, 3);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(printed(2, true, 2, 3), (QStringList{all[1], all[2], all[1], all[2]}));
    EXPECT_EQ(printed(2, false, 2, 3), (QStringList{all[1], all[1], all[2], all[2]}));
    EXPECT_EQ(printed(1, false, 3, 3), QStringList{all[2]});
    // Three ways to be out of range in a report of three pages: a first page below 1, a last page
    // before the first, and a last page beyond the end.
    for (const auto& [first, last] : {std::pair{0, 1}, {2, 1}, {1, 4}}) {
        const runtime::Status s = report->PrintOut(false, 1, false, first, last);
        EXPECT_TRUE(s.isFailed());
        EXPECT_TRUE(s.description().contains("不在报表的第 1 到 3 页之内")) << s.description().toStdString();
    }
}

// A page count on the pages: the print keeps each page compactly as it ends, its count a
// stand-in until the last page, and then mends every page; the printed file shows the same words
// at the same places as the whole document laid out at once and written as one file.
TEST_F(ObjectModel, PagesWithTheirCountPrintAsTheWholeDocumentDoes) {
    // The recursive query yields i from 0 to 319, so 320 workers are added to order 1002, numbered
    // from 100000 in steps of 7 up to 102233. Distinct names mean that a swapped or repeated page
    // cannot pass unseen.
    test::TemplateDatabase db(
        Backend::Sqlite,
        {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 319)"
                        " INSERT INTO prjrepairman (maintain_id, team, worktype, worker_nm, manhour)"
                        " SELECT 1002, '一班', '钳工', '王' || (100000 + i * 7), 1.5 FROM n")});
    ASSERT_TRUE(db.ready()) << db.failure().toStdString();
    Ref<runtime::Report> report = open(test::templateJson(
        kNumberParameter,
        R"({"name": "prjrepairman", "where": [{"field": "maintain_id", "parameter": "MaintainId"}]})",
        "prjrepairman", R"(
        {"name": "Head", "kind": "pageHeader", "height": 80, "controls": [
          {"name": "N", "kind": "TQRText", "x": 800, "y": 0, "w": 800, "h": 60, "alignment": "right",
           "text": "第 {@PageNumber} 页 共 {@PageCount} 页"}]},
        {"name": "Row", "kind": "detail", "height": 50, "controls": [
          {"name": "W", "kind": "TQRDBText", "field": "worker_nm", "x": 20, "y": 0, "w": 400, "h": 45}]},
        {"name": "Foot", "kind": "pageFooter", "height": 60, "controls": [
          {"name": "C", "kind": "TQRText", "x": 500, "y": 0, "w": 600, "h": 50, "alignment": "center",
           "autoSize": true, "frame": "all", "text": "{@PageNumber}/{@PageCount}"}]})"));
    prepare(*report, db.dataLinkFile(), Variant(1002));
    int pages = 0;
    ASSERT_TRUE(pageCount(*report, &pages).succeeded());
    // At least ten pages make the count two digits wide while early page numbers have one. The
    // count stands in right-aligned, centred and auto-sized texts, so its width affects where
    // words and the frame go.
    ASSERT_GE(pages, 10);
    const runtime::Status printed = report->PrintOut(false, 1, false, 1, pages);
    ASSERT_TRUE(printed.succeeded()) << printed.description().toStdString();

    const QString whole = dir.filePath("whole.pdf");
    {
        // The inner scope closes the file before it is read back; pages still in the buffer would
        // otherwise be missing.
        QFile out(whole);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        render::writePdf(report->generate(engine::measuringDevice()), out, QStringLiteral("whole"));
    }
    const std::vector<test::PdfPage> got = test::readPdfPages(dir.filePath("printed.pdf"));
    const std::vector<test::PdfPage> expected = test::readPdfPages(whole);
    ASSERT_EQ(got.size(), size_t(pages));
    ASSERT_EQ(expected.size(), got.size());
    // Each word becomes its text followed by the corners of its box to two decimals, so a shift
    // that survives that rounding fails the comparison just as a wrong word does.
    auto words = [](const test::PdfPage& page) {
        QStringList out;
        for (const test::PdfWord& w : page.words)
            out << QStringLiteral("%1@%2,%3-%4,%5")
                       .arg(w.text)
                       .arg(w.box.left(), 0, 'f', 2)
                       .arg(w.box.top(), 0, 'f', 2)
                       .arg(w.box.right(), 0, 'f', 2)
                       .arg(w.box.bottom(), 0, 'f', 2);
        return out;
    };
    for (size_t p = 0; p < got.size(); ++p) {
        SCOPED_TRACE(p + 1);
        EXPECT_EQ(words(got[p]), words(expected[p]));
        // The added leading space lets the first word match too. With the space in front, page 1
        // of 12 looks for " 1/12@" and cannot be satisfied by "11/12"; the "@" likewise closes the
        // count.
        EXPECT_TRUE((u' ' + words(got[p]).join(u' ')).contains(QStringLiteral(" %1/%2@").arg(p + 1).arg(pages)));
        EXPECT_TRUE(got[p].textIn(QRectF(0, 0, got[p].widthMm, 20)).contains(QStringLiteral("第 %1 页 共 %2 页").arg(p + 1).arg(pages)));
    }
}

}  // namespace
