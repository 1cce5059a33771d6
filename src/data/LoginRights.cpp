// SPDX-License-Identifier: Apache-2.0
#include "data/LoginRights.h"

#include "data/ADOConnection.h"
#include "data/ADOQuery.h"

namespace ostrivan::data {

// Asks a PostgreSQL server, in one query about the current user, which far-reaching rights the
// login has, and turns the answers into words for a message. The connection is opened if need be,
// and another kind of server gets an empty list before the query, whose catalog and role names are
// PostgreSQL's own. The single result row is then checked column by column, in the order of the
// table of checks.
QStringList serverRights(ADOConnection& connection) {
    if (!connection.connected()) connection.open();
    if (connection.serverName() != u"PostgreSQL") return {};
    ADOQuery query(&connection);
    query.setSQL(QStringLiteral(
        "SELECT r.rolsuper AS superuser,"
        " pg_has_role(current_user, 'pg_read_server_files', 'USAGE') AS read_files,"
        " pg_has_role(current_user, 'pg_write_server_files', 'USAGE') AS write_files,"
        " pg_has_role(current_user, 'pg_execute_server_program', 'USAGE') AS run_programs"
        " FROM pg_roles r WHERE r.rolname = current_user"));
    query.open();
    QStringList rights;
    if (query.rowCount() == 0) return rights;
    const struct {
        const char* field;
        const char* words;
    } checks[] = {{"superuser", "超级用户"},
                  {"read_files", "pg_read_server_files(读服务器上的文件)"},
                  {"write_files", "pg_write_server_files(写服务器上的文件)"},
                  {"run_programs", "pg_execute_server_program(运行服务器上的程序)"}};
    // A superuser holds every role besides: that word says it all.
    for (const auto& check : checks) {
        // Only the exact text "1" counts as held; an empty or other answer adds nothing.
        if (query.fieldAsString(QString::fromLatin1(check.field)) != u"1") continue;
        rights << QString::fromUtf8(check.words);
        // This relies on "superuser" being the first check. Without the stop a superuser would get
        // all four entries, as pg_has_role is true for every role then.
        if (rights.size() == 1 && qstrcmp(check.field, "superuser") == 0) break;
    }
    return rights;
}

}  // namespace ostrivan::data
