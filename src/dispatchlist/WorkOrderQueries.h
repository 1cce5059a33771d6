/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

namespace ostrivan::dispatchlist {

// The statements of the dispatch list's three queries. Each takes the work-order id as its one
// text parameter; looked-up display columns come first, then every column of the table, so a
// display column wins over a table column of the same name.
struct WorkOrderQueries {
    static QString materials();  // ADOQuery1: TeamNm, prjmaterial.*
    static QString header();     // ADOQuery2: apply_deptNm ... check_idea_typNm, prjmaintain.*
    static QString workers();    // ADOQuery3: TeamNm, WorktypeNm, prjrepairman.*
};

}  // namespace ostrivan::dispatchlist
