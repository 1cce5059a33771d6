// SPDX-License-Identifier: Apache-2.0
#include "dispatchlist/WorkOrderQueries.h"

namespace ostrivan::dispatchlist {

namespace {

// A scalar sub-query on the code table: the server rejects the statement only when a row carries
// a code that occurs twice. Quoted names keep their case on servers that fold unquoted ones.
QString lookup(const char* codeType, const char* codeColumn, const char* name) {
    return QStringLiteral(
               "(SELECT c.para_drpt FROM prjconf c WHERE c.para_typ = '%1' AND c.para_cd = t.%2) AS \"%3\"")
        .arg(QLatin1String(codeType), QLatin1String(codeColumn), QLatin1String(name));
}

}  // namespace

QString WorkOrderQueries::materials() {
    return QStringLiteral("SELECT %1, t.* FROM prjmaterial t WHERE t.maintain_id = ?")
        .arg(lookup("03", "team", "TeamNm"));
}

QString WorkOrderQueries::header() {
    return QStringLiteral("SELECT %1, %2, %3, %4, %5, t.* FROM prjmaintain t WHERE t.id = ?")
        .arg(lookup("01", "apply_dept", "apply_deptNm"), lookup("08", "maintain_typ", "maintain_typNm"),
             lookup("10", "maintain_level", "maintain_levelNm"),
             lookup("12", "apply_item_cd", "apply_item_cdNm"),
             lookup("14", "check_idea_typ", "check_idea_typNm"));
}

QString WorkOrderQueries::workers() {
    return QStringLiteral("SELECT %1, %2, t.* FROM prjrepairman t WHERE t.maintain_id = ?")
        .arg(lookup("03", "team", "TeamNm"), lookup("02", "worktype", "WorktypeNm"));
}

}  // namespace ostrivan::dispatchlist
