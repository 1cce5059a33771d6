// SPDX-License-Identifier: Apache-2.0
// The shipped template prints the same dispatch list as the built-in route: the same words in the
// same boxes on the same pages, for the demo orders.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include "../dispatchlist/PrintRunSupport.h"
#include "../runtime/TemplateDatabase.h"
#include "TestSupport.h"
#include "app/Error.h"
#include "dispatchlist/FixSend2.h"
#include "template/kccrpinvoice.h"

using namespace ostrivan;
using test::Backend;

namespace {

class Routes : public ::testing::TestWithParam<Backend> {
protected:
    static void SetUpTestSuite() {
        // report/prjsend.rpt beside the test program, as it is installed beside the host.
        const QString target = templ::templatePath("prjsend");
        test::installShippedTemplate(target);
    }
    void SetUp() override {
        if (GetParam() == Backend::Sqlite) {
            sqlite = std::make_unique<test::PrintRunDatabase>(dir.path());
        } else {
            if (test::serviceSetting("postgres", "PORT").isEmpty())
                GTEST_FAIL() << "the test PostgreSQL server is not running (fixture postgres)";
            postgres = std::make_unique<test::TemplateDatabase>(GetParam(), QStringList{});
            ASSERT_TRUE(postgres->ready()) << postgres->failure().toStdString();
            test::writeFile(dir.filePath("drive_c/valmo/orbeck.UDL"),
                            test::readFile(postgres->dataLinkFile()));
        }
        drive = std::make_unique<test::ScopedEnv>("OSTRIVAN_DRIVE_C", dir.filePath("drive_c").toUtf8());
    }

    std::vector<test::PdfPage> print(const QString& id, bool templateRoute) {
        const QString pdf = dir.filePath(templateRoute ? "template.pdf" : "builtin.pdf");
        QFile::remove(pdf);
        test::ScopedEnv printer("OSTRIVAN_PRINTER", pdf.toUtf8());
        // Both routes read the same data link file: the built-in one by its fixed path, the
        // template one as the host names it.
        if (templateRoute)
            templ::PrintReportTemplate(id, "prjsend", true, QStringLiteral("c:\\valmo\\orbeck.UDL"));
        else
            dispatchlist::PrintDispatchList(id, true);
        return test::readPdfPages(pdf);
    }

    QTemporaryDir dir;
    std::unique_ptr<test::PrintRunDatabase> sqlite;
    std::unique_ptr<test::TemplateDatabase> postgres;
    std::unique_ptr<test::ScopedEnv> drive;
};

// 1001 typical, 1002 three pages of workers, 1003 no workers, 1004 no materials, 1005 NULL dates and
// codes without a display text, 1006 long texts, 1007 / 1008 the first day a date is printed and
// the minute before it, 1009 nothing booked, 1010 NULL codes, hours, quantities and amounts; 2001-2003 (SQLite only) one worker, a NULL assign_dt,
// the materials' headings at the bottom of page 1.
TEST_P(Routes, TheTemplatePrintsTheBuiltInDispatchList) {
    QStringList orders{"1001", "1002", "1003", "1004", "1005", "1006", "1007", "1008", "1009", "1010"};
    if (GetParam() == Backend::Sqlite)
        orders << "2001"
               << "2002"
               << "2003";
    static const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d$|^打印:\\d{4}-\\d\\d-\\d\\d$"));
    for (const QString& id : orders) {
        SCOPED_TRACE(id.toStdString());
        const std::vector<test::PdfPage> builtIn = print(id, false);
        const std::vector<test::PdfPage> mine = print(id, true);
        ASSERT_FALSE(builtIn.empty());
        ASSERT_EQ(mine.size(), builtIn.size()) << "pages";
        for (size_t p = 0; p < builtIn.size(); ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            const auto& a = mine[p].words;
            const auto& b = builtIn[p].words;
            EXPECT_NEAR(mine[p].widthMm, builtIn[p].widthMm, 0.01);
            EXPECT_NEAR(mine[p].heightMm, builtIn[p].heightMm, 0.01);
            ASSERT_EQ(a.size(), b.size()) << "words";
            for (size_t w = 0; w < b.size(); ++w) {
                SCOPED_TRACE(b[w].text.toStdString());
                // The print time may have turned a minute between the two prints.
                if (a[w].text != b[w].text &&
                    !(clock.match(a[w].text).hasMatch() && clock.match(b[w].text).hasMatch()))
                    ADD_FAILURE() << "template prints " << a[w].text.toStdString();
                EXPECT_NEAR(a[w].box.left(), b[w].box.left(), 0.5);
                EXPECT_NEAR(a[w].box.top(), b[w].box.top(), 0.5);
                EXPECT_NEAR(a[w].box.right(), b[w].box.right(), 0.5);
                EXPECT_NEAR(a[w].box.bottom(), b[w].box.bottom(), 0.5);
            }
        }
    }
}

// The host's database is the four tables of the work-order data and nothing else: a template that
// asked for a view of our own would fail there, so the routes are compared on such a database.
TEST_P(Routes, TheDatabaseHoldsTheFourTablesOnly) {
    QStringList names;
    if (GetParam() == Backend::Sqlite) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "routes-schema");
            db.setDatabaseName(sqlite->database());
            EXPECT_TRUE(db.open());
            QSqlQuery q(
                "SELECT type || ' ' || name FROM sqlite_master WHERE type IN ('table', 'view') ORDER BY name",
                db);
            while (q.next()) names << q.value(0).toString();
        }
        QSqlDatabase::removeDatabase("routes-schema");
    } else {
        for (const char* table : {"prjconf", "prjmaintain", "prjmaterial", "prjrepairman"})
            EXPECT_EQ(postgres->number(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE "
                                                      "table_schema = 'public' AND table_type = 'BASE TABLE' "
                                                      "AND table_name = '%1'")
                                           .arg(table)),
                      1)
                << table;
        EXPECT_EQ(
            postgres->number("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public'"),
            4);
        return;
    }
    EXPECT_EQ(names,
              QStringList({"table prjconf", "table prjmaintain", "table prjmaterial", "table prjrepairman"}));
}

// A server that refuses the worker list after thousands of its rows (a work type whose code
// occurs twice, on the order's last worker) ends either route's print with the server's message
// and no file, and the next order prints. (SQLite takes the first of two codes: there the
// refusal after thousands of rows is the query's own test.)
TEST_P(Routes, ARefusalAfterThousandsOfWorkersPrintsNothingAndTheNextOrderPrints) {
    if (GetParam() == Backend::Sqlite) GTEST_SKIP() << "SQLite answers a doubled code with its first row";
    const QString refused = postgres->run(
        {QStringLiteral("ALTER TABLE prjconf DROP CONSTRAINT prjconf_key"),
         QStringLiteral("INSERT INTO prjconf VALUES ('02', 'W09', '甲'), ('02', 'W09', '乙')"),
         QStringLiteral(
             "INSERT INTO prjmaintain (id, apply_dept, maintain_typ, maintain_level, begin_dt, plan_dt,"
             " assign_dt, site, apply_item, notice1, apply_oper) SELECT 3001, apply_dept, maintain_typ,"
             " maintain_level, begin_dt, plan_dt, assign_dt, site, apply_item, notice1, apply_oper"
             " FROM prjmaintain WHERE id = 1001"),
         QStringLiteral(
             "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4999)"
             " INSERT INTO prjrepairman (maintain_id, team, worktype, worker_nm, manhour) SELECT 3001,"
             " 'T01', CASE WHEN i = 4999 THEN 'W09' ELSE 'W01' END, '工人' || i, 1 FROM n")});
    ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
    for (const bool templateRoute : {false, true}) {
        SCOPED_TRACE(templateRoute ? "template" : "built-in");
        const QString pdf = dir.filePath(templateRoute ? "template.pdf" : "builtin.pdf");
        try {
            print(QStringLiteral("3001"), templateRoute);
            ADD_FAILURE() << "printed with a doubled code";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("more than one row"))) << e.what();
        }
        EXPECT_FALSE(QFile::exists(pdf));
        EXPECT_EQ(print(QStringLiteral("1001"), templateRoute).size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(On, Routes,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres, Backend::PostgresOdbc),
                         test::backendName);

}  // namespace
