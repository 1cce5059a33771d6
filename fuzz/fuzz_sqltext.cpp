// SPDX-License-Identifier: Apache-2.0
// Any text as a template's statement: read by each server's rules without a crash, and nothing
// that PostgreSQL's reading here takes for one statement is several to the PostgreSQL server
// itself (its own parse of the same text, on the private server scripts/fuzz.sh starts:
// OSTRIVAN_FUZZ_POSTGRES names its services/postgres.env).
#include <QFile>
#include <QHash>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "PostgresParse.h"
#include "data/SqlText.h"

namespace {

PGconn* server() {
    static PGconn* connection = [] {
        const char* env = std::getenv("OSTRIVAN_FUZZ_POSTGRES");
        QFile file(QString::fromLocal8Bit(env ? env : ""));
        if (!env || !file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "fuzz_sqltext: OSTRIVAN_FUZZ_POSTGRES must name a postgres.env\n");
            std::abort();
        }
        QHash<QString, QString> settings;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0) settings.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        PGconn* c = ostrivan::test::connectToTestServer(settings.value("SOCKET"), settings.value("PORT"),
                                                        settings.value("USER"), settings.value("PASSWORD"),
                                                        settings.value("DB"));
        if (!c) {
            std::fprintf(stderr, "fuzz_sqltext: no connection to the PostgreSQL server\n");
            std::abort();
        }
        return c;
    }();
    return connection;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    using ostrivan::data::SqlDialect;
    for (const SqlDialect dialect : {SqlDialect::SQLite, SqlDialect::SqlServer}) (void)ostrivan::data::scanSql(sql, dialect);
    // libpq sends a text up to its first NUL; a template's statement may hold none.
    if (sql.contains(QChar(0))) return 0;
    const ostrivan::data::SqlShape shape = ostrivan::data::scanSql(sql, SqlDialect::PostgreSQL);
    if (shape.moreThanOne || shape.settingDependent) return 0;
    QString message;
    const QByteArray text = sql.toUtf8();
    if (ostrivan::test::serverReading(server(), text, &message) == ostrivan::test::ServerReading::Several) {
        std::fprintf(stderr, "read here as one statement, by the server as several: %s\n", text.constData());
        std::abort();
    }
    if (PQstatus(server()) != CONNECTION_OK) {
        std::fprintf(stderr, "fuzz_sqltext: the connection to the server was lost\n");
        std::abort();
    }
    return 0;
}
