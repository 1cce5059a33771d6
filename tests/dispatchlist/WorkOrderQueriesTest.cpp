// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <memory>

#include "../data/DemoDatabase.h"
#include "../engine/EngineTestSupport.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "app/Error.h"
#include "app/ErrorDisplay.h"
#include "data/DecimalText.h"
#include "dispatchlist/TFormFixAssignList.h"
#include "engine/Generation.h"
#include "engine/TextMeasurer.h"

using ostrivan::Error;
using ostrivan::data::ADOQuery;
using ostrivan::data::FieldKind;
using ostrivan::dispatchlist::TFormFixAssignList;
using ostrivan::test::ScopedEnv;

namespace {

using ostrivan::test::Backend;
using ostrivan::test::backendName;

// An empty value is how a setting that is not there shows: SetUp reads an empty PORT as the server
// not running.
QString pg(const char* key) {
    return ostrivan::test::serviceSetting(QStringLiteral("postgres"), QString::fromLatin1(key));
}


// The report form on one backend: its fixed data link file c:\valmo\orbeck.UDL is written under
// a drive-C folder of the test's own.
class FormOn : public ::testing::TestWithParam<Backend> {
protected:
    // The order counts for the test body: the sink and the drive-C variable have to be in place
    // before a form is created, because the form looks for its data link and reports trouble while
    // it is being constructed. A missing PostgreSQL server ends SetUp with a fatal failure, and
    // GoogleTest then skips the body.
    void SetUp() override {
        // Both plain messages and errors are collected here, so an empty list after creating a
        // form means that it had nothing at all to say.
        ostrivan::setMessageSink([this](const QString& text, bool) { shown << text; });
        drive_ = std::make_unique<ScopedEnv>("OSTRIVAN_DRIVE_C", driveC.path().toUtf8());
        if (GetParam() != Backend::Sqlite && pg("PORT").isEmpty())
            GTEST_FAIL() << "the test PostgreSQL server is not running (fixture postgres)";
        // Cases that change nothing share the demo data; those that break it call useChangedCopy,
        // which points the link elsewhere.
        pointAt(GetParam() == Backend::Sqlite ? ostrivan::test::demoDatabase() : QStringLiteral("maint"));
    }
    // The sink's lambda holds this fixture's address, so it is taken out before the fixture goes
    // away.
    void TearDown() override {
        ostrivan::setMessageSink({});
        postgresCopies.clear();  // each dropped, whatever sessions the test left open
    }
    // True for both the direct and the ODBC backend: the tests branch on the server's behaviour,
    // not on the driver that reaches it.
    bool isPostgres() const { return GetParam() != Backend::Sqlite; }

    // SQLite file or PostgreSQL database name.
    void pointAt(const QString& database) {
        // The same database name serves both PostgreSQL backends; only the flag for ODBC changes
        // the connection string. For SQLite the argument is a file path instead.
        const QString init =
            isPostgres() ? ostrivan::test::postgresInitString(database, GetParam() == Backend::PostgresOdbc)
                         : QStringLiteral("Provider=SQLite;Data Source=\"%1\"").arg(database);
        // A form connects as it is created, so a test that wants another database calls this
        // before it constructs the form.
        ostrivan::test::writeDataLink(driveC.filePath(QStringLiteral("valmo/orbeck.UDL")), init);
    }

    // A copy of the demo database changed by `statements`, for cases that break it.
    void useChangedCopy(const QStringList& statements) {
        // Both branches end in pointAt, so a form created afterwards opens the copy. A failed
        // ASSERT leaves only this function, before the link is rewritten, and the calling test
        // goes on.
        if (isPostgres()) {
            postgresCopies.push_back(std::make_unique<ostrivan::test::PostgresCopy>(statements));
            // The vector owns the copy through a pointer, so this reference stays good when a
            // later call makes the vector grow. The copy has to live as long as the forms that use
            // it, hence its place in the fixture and not in this function.
            const ostrivan::test::PostgresCopy& copy = *postgresCopies.back();
            ASSERT_TRUE(copy.ready()) << copy.failure().toStdString();
            pointAt(copy.name());
        } else {
            // QFile::copy refuses to overwrite, so each call in one test needs a file name of its
            // own: copy1.db, then copy2.db.
            const QString copy = driveC.filePath(QStringLiteral("copy%1.db").arg(++sqliteCopies));
            ASSERT_TRUE(QFile::copy(ostrivan::test::demoDatabase(), copy));
            QProcess sqlite;
            // The statements go over as one argument, joined by semicolons. With -bail the tool
            // stops at the first one that fails and exits with a non-zero code, which the check
            // below relies on to notice a copy only half changed.
            sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), copy, statements.join(u';')});
            // False both on a timeout after 30 seconds and when the tool could not be started, so
            // a machine without sqlite3 fails here.
            ASSERT_TRUE(sqlite.waitForFinished(30000));
            ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
            pointAt(copy);
        }
    }

    static QStringList names(const ADOQuery& q) {
        QStringList out;
        for (int i = 0; i < q.fieldCount(); ++i) out << q.fieldName(i);
        return out;
    }
    // Reads the field over all rows and then goes back to the first one, so a caller may read
    // single fields of the first row afterwards. NULL and empty text both come out as "", and a
    // test that must tell them apart asks fieldValue.
    static QStringList column(ADOQuery& q, const char* field) {
        QStringList out;
        for (q.first(); !q.eof(); q.next()) out << q.fieldAsString(QString::fromLatin1(field));
        q.first();
        return out;
    }
    // Materials, header, workers: also the order in which the form opens them, so a failure shows
    // as a run of true followed by false.
    static std::vector<bool> active(const TFormFixAssignList& f) {
        return {f.ADOQuery1.active(), f.ADOQuery2.active(), f.ADOQuery3.active()};
    }

    // Declared before drive_ and therefore destroyed after it: the folder is still there when the
    // variable that names it is given up.
    QTemporaryDir driveC;
    QStringList shown;
    std::vector<std::unique_ptr<ostrivan::test::PostgresCopy>> postgresCopies;
    // Counts up within one test only, since GoogleTest builds a new fixture, with a new folder,
    // for each.
    int sqliteCopies = 0;

private:
    // Held by pointer because the variable is set in SetUp, not during construction.
    std::unique_ptr<ScopedEnv> drive_;
};

TEST_P(FormOn, HeaderHasTheLookupsFirstThenEveryColumn) {
    TFormFixAssignList form;
    // Creating the form already connects; no message means that the data link was found and
    // accepted.
    ASSERT_EQ(shown, QStringList());
    form.OpenWorkOrderQueries(QStringLiteral("1001"));
    ADOQuery& h = form.ADOQuery2;
    // The lookup names are compared letter for letter. The table's own columns are lowered first,
    // so the case in which a backend reports them does not matter.
    EXPECT_EQ(names(h).mid(0, 5), (QStringList{"apply_deptNm", "maintain_typNm", "maintain_levelNm",
                                               "apply_item_cdNm", "check_idea_typNm"}));
    EXPECT_EQ(names(h).mid(5).join(u',').toLower(),
              QStringLiteral(
                  "id,apply_dept,maintain_typ,maintain_level,apply_item_cd,check_idea_typ,begin_dt,plan_dt,"
                  "assign_dt,site,apply_item,notice1,apply_oper,state"));
    ASSERT_EQ(h.rowCount(), 1);
    EXPECT_EQ(h.fieldAsString(QStringLiteral("apply_deptNm")), QStringLiteral("机加工车间"));
    EXPECT_EQ(h.fieldAsString(QStringLiteral("maintain_typNm")), QStringLiteral("故障维修"));
    EXPECT_EQ(h.fieldAsString(QStringLiteral("maintain_levelNm")), QStringLiteral("紧急"));
    EXPECT_EQ(h.fieldAsString(QStringLiteral("apply_item_cdNm")), QStringLiteral("机械设备"));
    EXPECT_EQ(h.fieldAsString(QStringLiteral("check_idea_typNm")), QStringLiteral("合格"));
    EXPECT_EQ(h.fieldAsString(QStringLiteral("id")), QStringLiteral("1001"));
    EXPECT_EQ(h.fieldAsString(QStringLiteral("site")), QStringLiteral("二号厂房 CK6140 数控车床"));
    EXPECT_EQ(h.fieldAsString(QStringLiteral("apply_oper")), QStringLiteral("王立平"));
    // A date is a day number with the time as its fraction: 8.5 / 24 is half past eight in the
    // morning, and 9.25 / 24 below is a quarter past nine.
    EXPECT_DOUBLE_EQ(h.fieldAsDateTime(QStringLiteral("begin_dt")), 45356.0 + 8.5 / 24);
    EXPECT_DOUBLE_EQ(h.fieldAsDateTime(QStringLiteral("assign_dt")), 45356.0 + 9.25 / 24);
}

TEST_P(FormOn, WorkersAndMaterialsHaveTheirTeamAndWorkTypeNames) {
    TFormFixAssignList form;
    form.OpenWorkOrderQueries(QStringLiteral("1001"));
    ADOQuery& w = form.ADOQuery3;
    EXPECT_EQ(names(w).mid(0, 2), (QStringList{"TeamNm", "WorktypeNm"}));
    EXPECT_EQ(names(w).mid(2).join(u',').toLower(),
              QStringLiteral("maintain_id,team,worktype,worker_nm,manhour"));
    EXPECT_EQ(column(w, "TeamNm"), (QStringList{"机修一班", "机修一班", "电气班"}));
    EXPECT_EQ(column(w, "WorktypeNm"), (QStringList{"钳工", "钳工", "电工"}));
    EXPECT_EQ(column(w, "worker_nm"), (QStringList{"张建国", "李卫东", "王海涛"}));
    // Decimals come back without padding zeros on all backends: 8 rather than 8.00, and 6.5 rather
    // than 6.50.
    EXPECT_EQ(column(w, "manhour"), (QStringList{"8", "6.5", "2.25"}));
    EXPECT_EQ(w.fieldKind(w.fieldIndex(QStringLiteral("manhour"))), FieldKind::Decimal);

    ADOQuery& m = form.ADOQuery1;
    // The whole list is lowered for the comparison, so the exact spelling of the one lookup name
    // is checked separately after it.
    EXPECT_EQ(names(m).join(u',').toLower(),
              QStringLiteral("teamnm,maintain_id,team,material_id,material_nm,material_nums,amount"));
    EXPECT_EQ(names(m).first(), QStringLiteral("TeamNm"));
    EXPECT_EQ(column(m, "TeamNm"), (QStringList{"机修一班", "机修一班"}));
    EXPECT_EQ(column(m, "material_nm"), (QStringList{"深沟球轴承 6205-2RS", "锂基润滑脂 2# 0.5kg"}));
    EXPECT_EQ(column(m, "material_nums"), (QStringList{"2", "1"}));
    EXPECT_EQ(column(m, "amount"), (QStringList{"85.6", "32.5"}));

    // The same form is opened again without being closed first: the rows of the new order have to
    // replace those of 1001, not join them.
    form.OpenWorkOrderQueries(QStringLiteral("1002"));
    EXPECT_EQ(form.ADOQuery3.rowCount(), 25);
    EXPECT_EQ(form.ADOQuery1.rowCount(), 3);
}

TEST_P(FormOn, ACodeWithoutDisplayTextIsEmptyForThatRowOnly) {
    TFormFixAssignList form;
    form.OpenWorkOrderQueries(QStringLiteral("1005"));
    // The two workers mirror each other: the first has a team code without a name and a known work
    // type, the second the reverse. A lookup that finds nothing must blank its own field and keep
    // the row, along with the other lookup in it.
    EXPECT_EQ(column(form.ADOQuery3, "TeamNm"), (QStringList{"", "机修二班"}));
    EXPECT_EQ(column(form.ADOQuery3, "WorktypeNm"), (QStringList{"钳工", ""}));
    EXPECT_EQ(column(form.ADOQuery3, "team"), (QStringList{"T99", "T02"}));
    EXPECT_EQ(column(form.ADOQuery3, "worker_nm"), (QStringList{"黄永强", "周文斌"}));
    ADOQuery& h = form.ADOQuery2;
    for (const char* f :
         {"apply_deptNm", "maintain_typNm", "maintain_levelNm", "apply_item_cdNm", "check_idea_typNm"})
        EXPECT_EQ(h.fieldAsString(QString::fromLatin1(f)), QString()) << f;
    // The code itself survives when its name is not found; only the looked-up field is empty.
    EXPECT_EQ(h.fieldAsString(QStringLiteral("apply_dept")), QStringLiteral("D99"));
    for (const char* f : {"begin_dt", "plan_dt", "assign_dt"})
        EXPECT_EQ(h.fieldAsDateTime(QString::fromLatin1(f)), 0.0) << f;
}

// A host's order with NULLs where the demo's others have values (1010): NULL codes look up no
// name, NULL numbers stay NULL (not 0), and the form's layout prints them as its masks say.
TEST_P(FormOn, NullCodesAndNumbersOfAHostsOrder) {
    TFormFixAssignList form;
    form.OpenWorkOrderQueries(QStringLiteral("1010"));
    ADOQuery& h = form.ADOQuery2;
    ASSERT_EQ(h.rowCount(), 1);
    for (const char* f : {"apply_dept", "maintain_typ", "maintain_level", "apply_item_cd", "check_idea_typ",
                          "apply_deptNm", "maintain_typNm", "maintain_levelNm", "apply_item_cdNm",
                          "check_idea_typNm", "notice1", "apply_oper", "state"}) {
        // Two checks because the text alone cannot tell NULL from an empty string: the value has
        // to be null, and reading it as text still has to give "" and not fail.
        EXPECT_TRUE(h.fieldValue(h.fieldIndex(QString::fromLatin1(f))).isNull()) << f;
        EXPECT_EQ(h.fieldAsString(QString::fromLatin1(f)), QString()) << f;
    }
    ADOQuery& w = form.ADOQuery3;
    EXPECT_EQ(column(w, "worker_nm"), (QStringList{"钱明", "卫强"}));
    EXPECT_EQ(column(w, "TeamNm"), (QStringList{"", ""}));  // NULL, and T97 which has no name
    EXPECT_EQ(column(w, "WorktypeNm"), (QStringList{"", "钳工"}));
    EXPECT_EQ(column(w, "manhour"), (QStringList{"", "4"}));
    // The kind belongs to the column, so a NULL in the first row must not turn it into something
    // other than Decimal.
    EXPECT_EQ(w.fieldKind(w.fieldIndex(QStringLiteral("manhour"))), FieldKind::Decimal);
    // This reads the first worker's hours, since column() has put the query back on its first row.
    EXPECT_TRUE(w.fieldValue(w.fieldIndex(QStringLiteral("manhour"))).isNull());
    ADOQuery& m = form.ADOQuery1;
    EXPECT_EQ(column(m, "material_id"), (QStringList{"LS-0010", "LS-0012"}));
    EXPECT_EQ(column(m, "TeamNm"), (QStringList{"", ""}));
    EXPECT_EQ(column(m, "material_nums"), (QStringList{"", "20"}));
    EXPECT_EQ(column(m, "amount"), (QStringList{"", ""}));
    for (const char* f : {"material_nums", "amount"})
        EXPECT_EQ(m.fieldKind(m.fieldIndex(QString::fromLatin1(f))), FieldKind::Decimal) << f;

    // Laid out as the run lays it out: hours under the mask "0.00" print its zero, the unmasked
    // quantity and amount nothing, a name that is NULL or unknown nothing.
    form.QRSubDetail1->setLinkBand(form.ChildBand2);
    form.QRSubDetail1->setHeaderBand(form.ChildBand2);
    // Qt's font classes need an application object, so one is made before the layout measures
    // text.
    ostrivan::ensureApplication();
    const ostrivan::engine::Document doc = ostrivan::engine::generate(*form.QuickRep1, ostrivan::engine::measuringDevice());
    ASSERT_EQ(doc.pageCount(), 1);
    const ostrivan::engine::Page& page = doc.pages[0];
    // Gives one entry for each printed row of the two bands: first the two workers, then the two
    // materials. A control that belongs to the other kind of row therefore shows as "", which is
    // why each list below has four entries, two of them blank by design.
    auto printed = [&](const char* control) {
        return ostrivan::test::textInBands(page, QString::fromLatin1(control), {"QRBandRecordAll", "QRSubDetail1"});
    };
    EXPECT_EQ(printed("QRDBText2"), (QStringList{"钱明", "卫强", "", ""}));
    EXPECT_EQ(printed("QRDBText1"), (QStringList{"0.00", "4.00", "", ""}));
    EXPECT_EQ(printed("QRDBText7"), (QStringList{"", "", "", ""}));
    EXPECT_EQ(printed("QRDBText8"), (QStringList{"", "钳工", "", ""}));
    EXPECT_EQ(printed("QRDBText3"), (QStringList{"", "", "LS-0010", "LS-0012"}));
    EXPECT_EQ(printed("QRDBText5"), (QStringList{"", "", "", "20"}));
    EXPECT_EQ(printed("QRDBText6"), (QStringList{"", "", "", ""}));
    // A header field without a value leaves no text item at all on the page, not an item with
    // empty text.
    for (const char* label : {"QRLabelMaintain_typ", "QRLabelMaintain_level", "QRLabelApply_oper", "QRLabelApply_dept"})
        EXPECT_TRUE(ostrivan::test::itemsOf(page, QString::fromLatin1(label), ostrivan::engine::ItemKind::Text).empty())
            << label;
    EXPECT_EQ(ostrivan::test::textInBands(page, QStringLiteral("QRLabelBegin_dt"), {"QRBand1"}),
              QStringList{"2023-11-20"});
}

TEST_P(FormOn, OrdersWithoutWorkersOrMaterialsOpenEmptyQueries) {
    struct Case {
        const char* id;
        // In the order of ADOQuery1, ADOQuery2 and ADOQuery3, as everywhere in these tests.
        int materials, headers, workers;
    };
    // Covers materials without workers, workers without materials, a header alone, and an id that
    // has no order. In all four the queries must end up active: finding no rows is a result, not
    // an error.
    for (const Case& c :
         {Case{"1003", 2, 1, 0}, Case{"1004", 0, 1, 2}, Case{"1009", 0, 1, 0}, Case{"99999", 0, 0, 0}}) {
        TFormFixAssignList form;
        form.OpenWorkOrderQueries(QString::fromLatin1(c.id));
        EXPECT_EQ(active(form), (std::vector<bool>{true, true, true})) << c.id;
        EXPECT_EQ(form.ADOQuery1.rowCount(), c.materials) << c.id;
        EXPECT_EQ(form.ADOQuery2.rowCount(), c.headers) << c.id;
        EXPECT_EQ(form.ADOQuery3.rowCount(), c.workers) << c.id;
        // An empty query stands at its end from the start, and reading a field there gives empty
        // text and does not throw.
        if (c.workers == 0) {
            EXPECT_TRUE(form.ADOQuery3.eof());
            EXPECT_EQ(form.ADOQuery3.fieldAsString(QStringLiteral("manhour")), QString());
        }
    }
    // The same for the header, where a date that has no row to come from reads as 0.0.
    TFormFixAssignList none;
    none.OpenWorkOrderQueries(QStringLiteral("99999"));
    EXPECT_EQ(none.ADOQuery2.fieldAsString(QStringLiteral("site")), QString());
    EXPECT_EQ(none.ADOQuery2.fieldAsDateTime(QStringLiteral("begin_dt")), 0.0);
}

TEST_P(FormOn, DatesAroundTheHundredthDay) {
    TFormFixAssignList form;
    form.OpenWorkOrderQueries(QStringLiteral("1007"));
    // Compared exactly: a whole day number has no rounding in a double. Order 1008 has to fall
    // below the same mark, so the two orders stand on either side of it.
    EXPECT_EQ(form.ADOQuery2.fieldAsDateTime(QStringLiteral("begin_dt")), 100.0);
    form.OpenWorkOrderQueries(QStringLiteral("1008"));
    EXPECT_LT(form.ADOQuery2.fieldAsDateTime(QStringLiteral("begin_dt")), 100.0);
}

TEST_P(FormOn, TheIdReachesEveryQueryUnchangedAsAParameter) {
    TFormFixAssignList form;
    // The blanks around the number would vanish if the form trimmed the id on its way, so they
    // show that it is passed on as typed.
    const QString id = QStringLiteral(" 1001 ");
    form.OpenWorkOrderQueries(id);
    for (const ADOQuery* q : {&form.ADOQuery1, &form.ADOQuery2, &form.ADOQuery3}) {
        EXPECT_EQ(q->parameter(), id);
        // The id must travel as a bound value: each statement ends in its place marker, and the
        // digits of the id appear nowhere in the text.
        EXPECT_TRUE(q->sql().endsWith(QStringLiteral("= ?"))) << q->sql().toStdString();
        EXPECT_FALSE(q->sql().contains(QStringLiteral("1001")));
    }
}

// The backends disagree here. PostgreSQL has to turn the parameter into an integer and raises an
// error, while SQLite compares values of different types without complaint.
TEST_P(FormOn, AnIdTheServerCannotCompare) {
    TFormFixAssignList form;
    if (!isPostgres()) {
        // SQLite compares the text with the numbers and finds nothing.
        form.OpenWorkOrderQueries(QStringLiteral("1001a"));
        EXPECT_EQ(active(form), (std::vector<bool>{true, true, true}));
        EXPECT_EQ(form.ADOQuery1.rowCount() + form.ADOQuery2.rowCount() + form.ADOQuery3.rowCount(), 0);
        return;
    }
    try {
        form.OpenWorkOrderQueries(QStringLiteral("1001a"));
        FAIL() << "the server accepted 1001a";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"1001a\""))) << e.what();  // the server's own words
        EXPECT_TRUE(e.message().contains(QStringLiteral("integer"))) << e.what();
        // The message is meant for the user's screen, so the connection's password must not appear
        // in it.
        EXPECT_FALSE(e.message().contains(pg("PASSWORD"))) << e.what();
    }
    // The materials query is opened first and is the one refused, so none of the three is left
    // open.
    EXPECT_EQ(active(form), (std::vector<bool>{false, false, false}));
    // The server echoes a megabyte id whole; the error quotes its start.
    try {
        // The id is 5 + 1048576 = 1048581 characters long. The error has to stay below 1000
        // characters, yet still begin its quotation with the id and close with a note that counts
        // characters.
        form.OpenWorkOrderQueries(QStringLiteral("1001a") + QString(1 << 20, u'x'));
        FAIL() << "the server accepted the long id";
    } catch (const Error& e) {
        EXPECT_LT(e.message().size(), 1000) << e.message().left(400).toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"1001axxx")))
            << e.message().left(400).toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("个字符)"))) << e.message().left(400).toStdString();
    }
}

TEST_P(FormOn, TheFirstRejectedQueryStopsTheRest) {
    struct Case {
        const char* table;
        std::vector<bool> opened;  // ADOQuery1 (materials), ADOQuery2 (header), ADOQuery3 (workers)
    };
    // Each case removes the table that one query depends on. Without prjmaintain, for example, the
    // materials are already open, the header fails and the workers are not tried, which gives
    // true, false, false. Queries opened before the failure stay open.
    for (const Case& c :
         {Case{"prjmaterial", {false, false, false}}, Case{"prjmaintain", {true, false, false}},
          Case{"prjrepairman", {true, true, false}}}) {
        // Puts the table's name into any failure below, including one raised inside
        // useChangedCopy.
        SCOPED_TRACE(c.table);
        // The demo's views read the tables; PostgreSQL drops them along only when told to.
        useChangedCopy({QStringLiteral("DROP TABLE %1%2")
                            .arg(QString::fromLatin1(c.table), isPostgres() ? QStringLiteral(" CASCADE") : QString())});
        // Created only now because it connects at once, and the link has just been moved to the
        // new copy.
        TFormFixAssignList form;
        try {
            form.OpenWorkOrderQueries(QStringLiteral("1001"));
            // Not FAIL, which would leave the test: the state of the queries and the remaining
            // tables should still be checked.
            ADD_FAILURE() << "opened without " << c.table;
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.table))) << e.what();
        }
        EXPECT_EQ(active(form), c.opened);
    }
}

TEST_P(FormOn, ADuplicatedCodeFailsOnlyWhereARowCarriesIt) {
    // The SQLite half shows that the situation cannot arise there: the insert itself is turned
    // down, so there is no duplicate to look up.
    if (!isPostgres()) {
        // The demo database's key keeps a second row of a code out (tried on a copy).
        const QString copy = driveC.filePath(QStringLiteral("keyed.db"));
        ASSERT_TRUE(QFile::copy(ostrivan::test::demoDatabase(), copy));
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {copy, QStringLiteral("INSERT INTO prjconf VALUES ('02', 'W02', 'x')")});
        ASSERT_TRUE(sqlite.waitForFinished(30000));
        EXPECT_NE(sqlite.exitCode(), 0);
        EXPECT_TRUE(sqlite.readAllStandardError().contains("UNIQUE"));
        return;
    }
    // The constraint has to go first, otherwise the insert is refused. Afterwards code W02 of
    // group 02 has two rows, and a lookup that expects a single name gets two.
    useChangedCopy({QStringLiteral("ALTER TABLE prjconf DROP CONSTRAINT prjconf_key"),
                    QStringLiteral("INSERT INTO prjconf VALUES ('02', 'W02', '电工(重复)')")});
    {
        TFormFixAssignList form;
        // Neither worker of this order carries W02, so the duplicate is not met and the query
        // opens as usual.
        form.OpenWorkOrderQueries(QStringLiteral("1006"));  // pipe fitter and welder only
        EXPECT_EQ(active(form), (std::vector<bool>{true, true, true}));
        EXPECT_EQ(form.ADOQuery3.rowCount(), 2);
    }
    TFormFixAssignList form;
    try {
        form.OpenWorkOrderQueries(QStringLiteral("1001"));  // 王海涛 is an electrician (W02)
        FAIL() << "the duplicated work type went through";
    } catch (const Error& e) {
        // These are PostgreSQL's own words for a subquery that should yield one value and yields
        // several.
        EXPECT_TRUE(e.message().contains(QStringLiteral("more than one row"))) << e.what();
    }
    // Only the workers query looks up work types, and it is opened last, so materials and header
    // are already open when it fails.
    EXPECT_EQ(active(form), (std::vector<bool>{true, true, false}));
}

// Rows held as they are given, one QVariant a field: what the layout reads when nothing is kept
// compactly.
class RowsAsGiven : public ostrivan::data::DataSet {
public:
    // Takes names and kinds from the other data set by copying them, so that one need not stay
    // alive for this one's sake. The rows must list their values in the same field order, as they
    // are read by position.
    RowsAsGiven(const ostrivan::data::DataSet& like, std::vector<QVariantList> rows)
        : rows_(std::move(rows)) {
        for (int i = 0; i < like.fieldCount(); ++i)
            columns_.push_back({like.fieldName(i), like.fieldKind(i)});
    }
    int rowCount() const override { return int(rows_.size()); }
    void first() override { at_ = 0; }
    // Stops one past the last row however often it is called: with two rows the position runs 0,
    // 1, 2 and then stays at 2, which is what eof() tests for.
    void next() override { at_ = std::min(at_ + 1, rows_.size()); }
    bool eof() const override { return at_ >= rows_.size(); }
    // Field names match in any letter case. An unknown name gives -1, which fieldValue answers
    // with a null value.
    int fieldIndex(const QString& name) const override {
        for (size_t i = 0; i < columns_.size(); ++i)
            if (columns_[i].first.compare(name, Qt::CaseInsensitive) == 0) return int(i);
        return -1;
    }
    int fieldCount() const override { return int(columns_.size()); }
    QString fieldName(int index) const override { return columns_[size_t(index)].first; }
    FieldKind fieldKind(int index) const override { return columns_[size_t(index)].second; }
    // Beyond the last row and for an unknown field the answer is a null value. A valid index is
    // used as it is, so each row has to hold as many values as there are columns.
    QVariant fieldValue(int index) const override {
        return eof() || index < 0 ? QVariant() : rows_[at_][index];
    }

private:
    std::vector<std::pair<QString, FieldKind>> columns_;
    std::vector<QVariantList> rows_;
    // The current row; equal to the number of rows at the end, and so at the end from the
    // beginning when there are none.
    size_t at_ = 0;
};

// An order of thousands of workers, each name its own (NULL, empty and beyond the first plane
// among them), read from each database as the print reads it, lays out into the same words at
// the same places as the same rows held one value a field: every page, every item.
TEST_P(FormOn, ThousandsOfWorkersLayOutAsTheirRowsHeldAsTheyAre) {
    constexpr int kWorkers = 6000;
    // The header 3001 is a copy of 1001's; the recursive query then counts from 0 to 5999 and
    // makes one worker of each number. Only %1 is filled in: the blank after each modulo sign
    // keeps QString::arg from taking it for a place marker. The remainders mix the cases, so that
    // NULL teams, NULL names and empty names fall in different combinations along the table.
    useChangedCopy(
        {QStringLiteral(
             "INSERT INTO prjmaintain (id, apply_dept, maintain_typ, maintain_level, begin_dt, plan_dt,"
             " assign_dt, site, apply_item, notice1, apply_oper) SELECT 3001, apply_dept, maintain_typ,"
             " maintain_level, begin_dt, plan_dt, assign_dt, site, apply_item, notice1, apply_oper"
             " FROM prjmaintain WHERE id = 1001"),
         QStringLiteral(
             "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
             " INSERT INTO prjrepairman (maintain_id, team, worktype, worker_nm, manhour) SELECT 3001,"
             " CASE i % 4 WHEN 0 THEN 'T01' WHEN 1 THEN 'T03' WHEN 2 THEN 'T04' ELSE NULL END,"
             " CASE i % 3 WHEN 0 THEN 'W01' WHEN 1 THEN 'W02' ELSE 'W05' END,"
             " CASE WHEN i % 101 = 0 THEN NULL WHEN i % 103 = 0 THEN '' WHEN i % 107 = 0"
             " THEN '𠀀' || i ELSE '工人' || i END, (i % 9) * 0.25 FROM n")
             .arg(kWorkers - 1)});
    // Repeats in C++ what the SQL above computes, so a change to either needs the same change in
    // the other. Worker 107, for example: 107 % 4 = 3 gives no team, 107 % 3 = 2 gives W05, the
    // name is the rare character followed by 107, and 107 % 9 = 8 gives 2 hours.
    auto given = [](int i) {
        const QVariant teams[] = {QStringLiteral("T01"), QStringLiteral("T03"), QStringLiteral("T04"),
                                  QVariant()};
        const QVariant teamNames[] = {QStringLiteral("机修一班"), QStringLiteral("电气班"),
                                      QStringLiteral("管道班"), QVariant()};
        const QString types[] = {QStringLiteral("W01"), QStringLiteral("W02"), QStringLiteral("W05")};
        const QString typeNames[] = {QStringLiteral("钳工"), QStringLiteral("电工"),
                                     QStringLiteral("仪表工")};
        // The tests run in the order of the SQL's CASE, which decides for numbers that meet
        // several: 0 is divisible by all three and gets NULL. An empty QVariant stands for NULL,
        // while one holding "" is a real, empty name.
        const QVariant name = i % 101 == 0   ? QVariant()
                              : i % 103 == 0 ? QVariant(QStringLiteral(""))
                              : i % 107 == 0 ? QVariant(QString::fromUcs4(U"\U00020000") + QString::number(i))
                                             : QVariant(QStringLiteral("工人%1").arg(i));
        const QString hours = ostrivan::data::normalDecimal(QString::number((i % 9) * 0.25, 'f', 2));
        return QVariantMap{{QStringLiteral("TeamNm"), teamNames[i % 4]},
                           {QStringLiteral("WorktypeNm"), typeNames[i % 3]},
                           {QStringLiteral("maintain_id"), qlonglong(3001)},
                           {QStringLiteral("team"), teams[i % 4]},
                           {QStringLiteral("worktype"), types[i % 3]},
                           {QStringLiteral("worker_nm"), name},
                           {QStringLiteral("manhour"), hours}};
    };
    TFormFixAssignList form;
    // Both layouts get the same moment, so a printed date or time cannot make them differ.
    form.Clock = [] { return QDateTime(QDate(2024, 9, 2), QTime(8, 30)); };
    form.OpenWorkOrderQueries(QStringLiteral("3001"));
    ADOQuery& workers = form.ADOQuery3;
    ASSERT_EQ(workers.rowCount(), kWorkers);
    std::vector<QVariantList> rows;
    for (int i = 0; i < kWorkers; ++i) {
        const QVariantMap fields = given(i);
        QVariantList row;
        // The values are put in the query's own field order. QVariantMap looks names up by exact
        // case and returns a null value for one it lacks, so the keys in given() must be spelled
        // as the query reports them.
        for (int c = 0; c < workers.fieldCount(); ++c) row.append(fields.value(workers.fieldName(c)));
        rows.push_back(row);
    }
    RowsAsGiven heldAsGiven(workers, rows);
    form.QRSubDetail1->setLinkBand(form.ChildBand2);
    form.QRSubDetail1->setHeaderBand(form.ChildBand2);
    ostrivan::ensureApplication();
    using ostrivan::engine::Document;
    const Document read = ostrivan::engine::generate(*form.QuickRep1, ostrivan::engine::measuringDevice());
    // Only the workers are swapped; the other data sets stay as they were for the first layout, so
    // a difference can come only from how the rows are held.
    form.QuickRep1->setDataSet(QStringLiteral("ADOQuery3"), &heldAsGiven);
    const Document held = ostrivan::engine::generate(*form.QuickRep1, ostrivan::engine::measuringDevice());
    // Makes sure the comparison covers a long report. The page counts are then compared with an
    // assertion because the loop below indexes both documents with the same number.
    ASSERT_GT(held.pageCount(), 400);
    ASSERT_EQ(read.pageCount(), held.pageCount());
    // Turns an item into one string: the control it came from, its box, then each line of text
    // with its position. Items without text, such as lines or fills, are compared by source and
    // box alone.
    auto words = [](const ostrivan::engine::Item& item) {
        QStringList out{item.source,
                        QStringLiteral("%1 %2 %3 %4").arg(item.x).arg(item.y).arg(item.w).arg(item.h)};
        if (item.text)
            for (const ostrivan::engine::TextLine& line : item.text->lines)
                out << QStringLiteral("%1@%2,%3").arg(line.text).arg(line.x).arg(line.baseline);
        return out.join(u'|');
    };
    int different = 0;
    for (int p = 0; p < held.pageCount(); ++p) {
        const auto &a = read.pages[size_t(p)].items, &b = held.pages[size_t(p)].items;
        bool same = a.size() == b.size();
        // Runs only when both pages have the same number of items, and ends at the first one that
        // differs.
        for (size_t k = 0; same && k < a.size(); ++k) same = words(a[k]) == words(b[k]);
        // All differing pages are counted, but only the first three are reported, so a broken
        // layout does not flood the log with hundreds of lines.
        if (!same && ++different <= 3) ADD_FAILURE() << "page " << p + 1 << " differs";
    }
    EXPECT_EQ(different, 0);
    // The rows held as given are the order's: its last worker on the last page of workers.
    const QStringList last = ostrivan::test::textInBands(held.pages.back(), QStringLiteral("QRDBText2"),
                                                         {"QRBandRecordAll", "QRSubDetail1"});
    // Worker 5999 has an ordinary name, as 5999 is not divisible by 101, 103 or 107. Another value
    // of kWorkers has to keep that true of its last index.
    EXPECT_TRUE(last.contains(QStringLiteral("工人%1").arg(kWorkers - 1))) << last.join(u' ').toStdString();
}

TEST_P(FormOn, DestroyClosesTheConnection) {
    // Compared with what was there before, not with an empty list, as other code in the test
    // program may hold connections of its own.
    const QStringList before = QSqlDatabase::connectionNames();
    {
        TFormFixAssignList form;
        EXPECT_TRUE(form.ADOConnection1.connected());
        EXPECT_EQ(form.PrintedWorkerRows, 0);
        EXPECT_FALSE(form.ADOConnection1.loginPrompt());
        form.OpenWorkOrderQueries(QStringLiteral("1001"));
        form.FormDestroy();
        EXPECT_FALSE(form.ADOConnection1.connected());
        // Checked while the form still exists: FormDestroy itself has to remove the connection.
        // The check after the block shows that the destructor, running later, leaves nothing
        // behind either.
        EXPECT_EQ(QSqlDatabase::connectionNames(), before);
    }
    EXPECT_EQ(QSqlDatabase::connectionNames(), before);
}

#ifndef OSTRIVAN_WITH_POSTGRES
INSTANTIATE_TEST_SUITE_P(Sqlite, FormOn, ::testing::Values(Backend::Sqlite), backendName);

// Starts from a drive C without a data link file, where FormOn starts with a working one. Its sink
// keeps errors only.
class FormCreate : public ::testing::Test {
protected:
    void SetUp() override {
        ostrivan::setMessageSink([this](const QString& text, bool isError) {
            if (isError) shown << text;
        });
    }
    void TearDown() override { ostrivan::setMessageSink({}); }
    QTemporaryDir driveC;
    // Must stay below driveC: members are initialised in the order of declaration, and this one
    // reads the folder's path.
    ScopedEnv drive{"OSTRIVAN_DRIVE_C", driveC.path().toUtf8()};
    QStringList shown;
};

TEST_F(FormCreate, AMissingDataLinkFileIsShownAndTheFormStillComesUp) {
    TFormFixAssignList form;
    // Stops the test when no message came, because the lines below read shown[0].
    ASSERT_EQ(shown.size(), 1);
    // The message has to name both the Windows path that the form asks for and the real folder
    // that stood in for its drive.
    EXPECT_TRUE(shown[0].contains(QStringLiteral("c:\\valmo\\orbeck.UDL"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(driveC.path())) << shown[0].toStdString();
    EXPECT_EQ(form.PrintedWorkerRows, 0);
    EXPECT_FALSE(form.ADOConnection1.connected());
    try {
        form.OpenWorkOrderQueries(QStringLiteral("1001"));
        FAIL() << "queries opened without a data link file";
    } catch (const Error& e) {
        // The later attempt fails for the same reason, so the error thrown carries the very text
        // that was shown at creation. Here it is thrown to the caller, whereas the constructor
        // only showed it.
        EXPECT_EQ(e.message(), shown[0]);
    }
    EXPECT_FALSE(form.ADOQuery1.active());
    EXPECT_FALSE(form.ADOQuery2.active());
    EXPECT_FALSE(form.ADOQuery3.active());
}

TEST_F(FormCreate, TheFirstQueryTriesTheConnectionAgain) {
    TFormFixAssignList form;
    ASSERT_EQ(shown.size(), 1);
    // Written after the form has already failed to connect, and in other letter case than the path
    // the form asks for: the file has to be found as Windows would find it, whatever the case.
    ostrivan::test::writeDataLink(
        driveC.filePath(QStringLiteral("Valmo/ORBECK.udl")),
        QStringLiteral("Provider=SQLite;Data Source=\"%1\"").arg(ostrivan::test::demoDatabase()));
    form.OpenWorkOrderQueries(QStringLiteral("1001"));
    EXPECT_TRUE(form.ADOConnection1.connected());
    EXPECT_EQ(form.ADOQuery3.rowCount(), 3);
}

TEST_F(FormCreate, TheDemoDataLinkFileIsFoundUnderItsDriveC) {
    // Takes the place of the fixture's setting for this test only; being a local, it ends before
    // the fixture's own does.
    ScopedEnv demo("OSTRIVAN_DRIVE_C", ostrivan::test::demoDriveC().toUtf8());
    TFormFixAssignList form;
    EXPECT_EQ(shown, QStringList());
    form.OpenWorkOrderQueries(QStringLiteral("1002"));
    EXPECT_EQ(form.ADOQuery3.rowCount(), 25);
}
#else
// This build runs the FormOn tests on the two PostgreSQL backends in place of SQLite, and leaves
// out the FormCreate tests.
INSTANTIATE_TEST_SUITE_P(Postgres, FormOn, ::testing::Values(Backend::Postgres, Backend::PostgresOdbc),
                         backendName);
#endif

}  // namespace
