// SPDX-License-Identifier: Apache-2.0
#include "BenchSupport.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ostrivan.h"

namespace ostrivan::bench {

// std::exit does not unwind the stack, so destructors of the callers' local objects do not run.
void fail(const QString& what) {
    std::fprintf(stderr, "%s\n", what.toLocal8Bit().constData());
    std::exit(1);
}

// Lets the script build the database, copies order 1001 into the large order with plain SQL, then
// points the library at the new drive. The SQL relies on the script's order 1001 having three
// workers and two materials with consecutive rowids.
LargeOrderDemo::LargeOrderDemo() {
    // execute() returns a negative number when bash cannot be started or crashes, so this covers
    // those cases as well as a failing script.
    if (QProcess::execute(QStringLiteral("bash"),
                          {QStringLiteral(OSTRIVAN_SOURCE_DIR "/demo/make-demo.sh"), root()}) != 0)
        fail(QStringLiteral("demo/make-demo.sh failed"));
    {
        // A connection name of its own leaves the default connection alone. The block makes db and
        // q go out of scope before removeDatabase, which otherwise warns that the connection is
        // still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(root() + QStringLiteral("/maint.db"));
        db.open();
        QSqlQuery q(db);
        // The recursive n counts 0 to 11999 and 0 to 49, one new row for each. The remainder picks
        // the source row: i = 4 gives 4 % 3 = 1, the second worker, with 4 appended to the name.
        // Reading only rows of order 1001 keeps the inserted ones from being copied again.
        const char* statements[] = {
            "INSERT INTO prjmaintain (id, apply_dept, maintain_typ, maintain_level, begin_dt, plan_dt,"
            " assign_dt, site, apply_item, notice1, apply_oper)"
            " SELECT 99001, apply_dept, maintain_typ, maintain_level, begin_dt, plan_dt, assign_dt, site,"
            " apply_item, notice1, apply_oper FROM prjmaintain WHERE id = 1001",
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 11999)"
            " INSERT INTO prjrepairman (maintain_id, team, worktype, worker_nm, manhour)"
            " SELECT 99001, r.team, r.worktype, r.worker_nm || i, r.manhour"
            " FROM n JOIN prjrepairman r ON r.maintain_id = 1001 AND r.rowid = (SELECT min(rowid) FROM"
            " prjrepairman WHERE maintain_id = 1001) + i % 3",
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49)"
            " INSERT INTO prjmaterial (maintain_id, team, material_id, material_nm, material_nums, amount)"
            " SELECT 99001, m.team, m.material_id || '-' || i, m.material_nm, m.material_nums, m.amount"
            " FROM n JOIN prjmaterial m ON m.maintain_id = 1001 AND m.rowid = (SELECT min(rowid) FROM"
            " prjmaterial WHERE maintain_id = 1001) + i % 2",
        };
        for (const char* s : statements)
            if (!q.exec(QString::fromUtf8(s))) fail(q.lastError().text());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    // Set for the whole process, and still set after this object and its folder are gone.
    qputenv("OSTRIVAN_DRIVE_C", (root() + QStringLiteral("/drive_c")).toLocal8Bit());
}

// An existing file of that name is overwritten. `value` must not be null and is written byte for
// byte, so it has to be in GBK already.
QString LargeOrderDemo::writeIni(const QString& name, const char* value) const {
    const QString path = root() + u'/' + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) fail(QStringLiteral("cannot write ") + path);
    // "[工程部]" and "维修派工单使用水晶报表=" in GBK.
    if (*value)
        f.write(QByteArray(
                    "[\xb9\xa4\xb3\xcc\xb2\xbf]\r\n\xce\xac\xd0\xde\xc5\xc9\xb9\xa4\xb5\xa5\xca\xb9\xd3\xc3"
                    "\xcb\xae\xbe\xa7\xb1\xa8\xb1\xed=") +
                value + "\r\n");
    return path;
}

// Makes the argument strings once and passes the same ones to each call, so the loop times the
// export without their allocation.
void repeatExportCall(benchmark::State& state, const QString& ini, const char* dataLinkFile) {
    char* kind = ostrivan_string_new("0");
    char* id = ostrivan_string_new("1001");
    char* mode = ostrivan_string_new("0");
    char* iniName = ostrivan_string_new(ini.toLocal8Bit().constData());
    char* udl = ostrivan_string_new(dataLinkFile);
    char result[8];
    // A result of 0 means failure; exiting at once keeps a failed call out of the figures.
    auto call = [&] {
        if (!printfixsend2(kind, id, mode, iniName, result, udl)) {
            std::fprintf(stderr, "printfixsend2 failed: %s\n", ostrivan_last_error());
            std::exit(1);
        }
    };
    // Outside the timed loop, so work done only on the first call is not measured.
    call();
    for (auto _ : state) call();
    // Freed only after the last call, by the library's counterpart to ostrivan_string_new.
    for (char* s : {kind, id, mode, iniName, udl}) ostrivan_string_free(s);
}

// Copies from order 1001 and from the large order, so both must be in the database already. At
// least one worker is added, since the recursion starts with a row before its bound is checked.
void addOrder(const QString& database, int id, int workers) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_order"));
    db.setDatabaseName(database);
    if (!db.open()) fail(db.lastError().text());
    {
        QSqlQuery q(db);
        // Each arg() fills the lowest-numbered marker left, so the id goes to %1 and the next
        // value to %2. The remainder in `i % 3` survives because a space follows its percent sign.
        // With 5 workers the bound is 4 and i runs from 0 to 4.
        const QString statements[] = {
            QStringLiteral(
                "INSERT INTO prjmaintain (id, apply_dept, maintain_typ, maintain_level, begin_dt, plan_dt,"
                " assign_dt, site, apply_item, notice1, apply_oper) SELECT %1, apply_dept, maintain_typ,"
                " maintain_level, begin_dt, plan_dt, assign_dt, site, apply_item, notice1, apply_oper"
                " FROM prjmaintain WHERE id = 1001")
                .arg(id),
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %2)"
                " INSERT INTO prjrepairman (maintain_id, team, worktype, worker_nm, manhour)"
                " SELECT %1, r.team, r.worktype, r.worker_nm || i, r.manhour FROM n JOIN prjrepairman r"
                " ON r.maintain_id = 1001 AND r.rowid = (SELECT min(rowid) FROM prjrepairman"
                " WHERE maintain_id = 1001) + i % 3")
                .arg(id)
                .arg(workers - 1),
            QStringLiteral(
                "INSERT INTO prjmaterial (maintain_id, team, material_id, material_nm, material_nums, amount)"
                " SELECT %1, team, material_id, material_nm, material_nums, amount FROM prjmaterial"
                " WHERE maintain_id = %2")
                .arg(id)
                .arg(QLatin1String(LargeOrder)),
        };
        for (const QString& s : statements)
            if (!q.exec(s)) fail(q.lastError().text());
    }
    // The query is gone with its block; db must let go of the connection too before it can be
    // removed.
    db.close();
    db = {};
    QSqlDatabase::removeDatabase(QStringLiteral("bench_order"));
}

// Takes a copy, so sorting leaves the caller's figures in their order. There must be at least one
// figure.
double median(std::vector<double> figures) {
    std::sort(figures.begin(), figures.end());
    const size_t n = figures.size();
    // For 9, 2, 5 this is 5, at index 3 / 2 = 1 after sorting; for 4, 1, 3, 2 it is (2 + 3) / 2 =
    // 2.5.
    return n % 2 ? figures[n / 2] : (figures[n / 2 - 1] + figures[n / 2]) / 2;
}

}  // namespace ostrivan::bench
