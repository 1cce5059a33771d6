// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "app/Error.h"

using ostrivan::Error;

namespace {

// An error gathers where it happened on its way up; the text is put together once, in the forms
// the user is shown, whatever order the layers add their part in.
TEST(Error, GathersWhereItHappenedAndSaysItOnce) {
    // Each row pairs one error with the full text and the shorter inside text expected from it.
    const struct {
        const char* name;
        // Built in one expression: at(), inTable() and the others are chained onto a temporary,
        // and the finished error is kept in the row.
        Error error;
        const char* message;
        // What messageInside() must give: the document or report and the JSON path are left off,
        // while a table heading stays. The row with the refused query loses its template and file
        // name but still begins with the table.
        const char* inside;
    } cases[] = {
        {"the fault alone", Error("没有可打印的页"), "没有可打印的页", "没有可打印的页"},
        {"a reader's fault", Error("是未知的项").at("$.tables[1].filter").inDocument("报表模板", "/r/a.rpt", true),
         "报表模板 /r/a.rpt 无效:$.tables[1].filter 是未知的项", "是未知的项"},
        {"a table's fault while a template runs",
         Error("数据库拒绝了查询").inTable("命令").inDocument("报表模板", "/r/a.rpt"),
         "报表模板 /r/a.rpt:表“命令”:数据库拒绝了查询", "表“命令”:数据库拒绝了查询"},
        {"a sentence that names its table is not headed by it again",
         Error("表“命令”要用的参数“Id”(第 1 个)没有值").aboutTable("命令").inTable("命令").inDocument("报表模板", "/r/a.rpt"),
         "报表模板 /r/a.rpt:表“命令”要用的参数“Id”(第 1 个)没有值", "表“命令”要用的参数“Id”(第 1 个)没有值"},
        {"the engine's report, in no document", Error("应为真假值,这个表达式的值是数").at("$.bands[0].printIf").inReport("R"),
         "报表 R 的 $.bands[0].printIf 应为真假值,这个表达式的值是数", "应为真假值,这个表达式的值是数"},
        {"a template stands in for the engine's report",
         Error("应为真假值,这个表达式的值是数").at("$.layout.bands[0].printIf").inReport("R").inDocument("报表模板", "/r/a.rpt"),
         "报表模板 /r/a.rpt:$.layout.bands[0].printIf 应为真假值,这个表达式的值是数", "应为真假值,这个表达式的值是数"},
        {"the innermost place wins", Error("x").at("$.a").at("$.b").inTable("T").inTable("U").inDocument("报表模板", "1").inDocument("报表模板", "2"),
         "报表模板 1:表“T”:$.a x", "表“T”:x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.message().toStdString(), c.message);
        // what() has to give the same text as message(), byte for byte in UTF-8.
        EXPECT_STREQ(c.error.what(), c.message);
        EXPECT_EQ(c.error.messageInside().toStdString(), c.inside);
    }
    // A copy thrown on keeps all of it.
    try {
        try {
            throw Error("x").at("$.p");
        } catch (Error& e) {
            // Caught by non-const reference, so inTable() changes the exception in flight and the
            // bare throw below passes that same object on. Caught by value, only a copy would get
            // the table.
            e.inTable("T");
            throw;
        }
    } catch (const Error& e) {
        // No document or report was added, so the text begins with the table, then the path, then
        // the fault.
        EXPECT_EQ(e.message().toStdString(), "表“T”:$.p x");
        EXPECT_EQ(e.jsonPath().toStdString(), "$.p");
        EXPECT_EQ(e.table().toStdString(), "T");
    }
}

}  // namespace
