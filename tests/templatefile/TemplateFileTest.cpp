// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "TemplateDatabase.h"
#include "app/Error.h"
#include "templatefile/TemplateFile.h"

using namespace ostrivan;

namespace {

// The smallest layout these tests need: a detail band without controls. Faults in tables and
// parameters can then be tried without the layout adding any of its own.
const char* const kRow = R"({"name": "Row", "kind": "detail", "height": 60})";
const char* const kParameter = R"({"name": "MaintainId", "kind": "number"})";

// Returns the message of the error, or an empty text when the template was read. An empty text
// contains neither the file name nor the expected fault, so a fault that goes unnoticed fails the
// test that called this.
QString errorOf(const QByteArray& json) {
    try {
        templatefile::readTemplate(json, QStringLiteral("prjsend.rpt"), QString());
    } catch (const Error& e) {
        return e.message();
    }
    return {};
}

TEST(TemplateFile, ReadsTablesParametersAndTheLayout) {
    // The SQL is built to mislead a simple scan: a "?" and a ";" inside a quoted text, a line
    // comment in front, and a closing ";" followed by nothing but a comment. One placeholder and
    // one statement must remain. The raw string keeps \n as a JSON escape, which becomes the line
    // break that ends the "--" comment.
    const templatefile::TemplateDefinition t = templatefile::readTemplate(
        test::templateJson(
            R"({"name": "MaintainId", "kind": "number"}, {"name": "Site", "kind": "text"},
                              {"name": "Day", "kind": "date"})",
            R"({"name": "命令1", "sql": "-- the order\n SELECT * FROM prjmaintain WHERE id = ? AND site <> '?;' ; /* one */", "parameters": ["MaintainId"]},
                              {"name": "workers", "location": "dbo.v_workers", "where": [{"field": "maintain_id", "parameter": "MaintainId"}],
                               "orderBy": ["worker_nm"]},
                              {"name": "Command_1"})",
            "workers", kRow),
        "t.rpt", "/tmp");
    // Asserted, as the next line reads parameters[2]; the same goes for the count of tables.
    ASSERT_EQ(t.parameters.size(), 3u);
    EXPECT_EQ(t.parameters[2].kind, templatefile::TemplateParameter::Kind::Date);
    ASSERT_EQ(t.tables.size(), 3u);
    EXPECT_TRUE(t.tables[0].isCommand());
    // Holds positions in the template's parameter list, not names: MaintainId comes first there,
    // so the one placeholder is bound to 0.
    EXPECT_EQ(t.tables[0].sqlParameters, std::vector<int>{0});
    // The name and the location are kept apart: the layout refers to "workers", while the data
    // comes from dbo.v_workers.
    EXPECT_EQ(t.tables[1].location, "dbo.v_workers");
    EXPECT_EQ(t.tables[1].where.size(), 1u);
    EXPECT_EQ(t.tables[1].orderBy, QStringList{"worker_nm"});
    EXPECT_FALSE(t.tables[2].isCommand());
    EXPECT_EQ(t.tables[2].location, "Command_1");  // an ordinary table reads itself by default
    // The layout binds by table name, so this has to be the name of one of the tables read above.
    EXPECT_EQ(t.report->masterDataSetName, "workers");
}

// Queries in their usual forms read; names and texts in quotes are no verbs. The statement is kept
// as written (JSON escapes undone), its one "?" bound to the parameter.
TEST(TemplateFile, CommandTablesTakeQueriesAndProcedureCalls) {
    // The columns differ only where JSON escapes: \\\"delete\\\" in this source is \"delete\" in
    // the file and "delete" once read. Between them the cases cover a query in parentheses, a
    // procedure call, a common table expression, and forbidden words that stand in quotes or a
    // comment.
    const struct {
        const char* json;  // as in the file
        const char* sql;   // as read
    } cases[] = {
        {"(SELECT id FROM prjmaintain WHERE id = ?) UNION (SELECT id FROM prjmaintain WHERE id = 0)",
         "(SELECT id FROM prjmaintain WHERE id = ?) UNION (SELECT id FROM prjmaintain WHERE id = 0)"},
        {"EXEC dbo.p_dispatch ?", "EXEC dbo.p_dispatch ?"},
        {"WITH w AS (SELECT * FROM prjrepairman) SELECT * FROM w WHERE maintain_id = ?",
         "WITH w AS (SELECT * FROM prjrepairman) SELECT * FROM w WHERE maintain_id = ?"},
        {"SELECT \\\"delete\\\", 'update; drop' AS note FROM prjmaintain WHERE id = ? -- into",
         "SELECT \"delete\", 'update; drop' AS note FROM prjmaintain WHERE id = ? -- into"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // The JSON text is pasted in as it stands, so a case has to bring its own escapes.
        const QString tables =
            QStringLiteral(R"({"name": "命令", "sql": "%1", "parameters": ["MaintainId"]})")
                .arg(QString::fromUtf8(c.json));
        // A refused statement is reported together with its case, and the loop goes on to the next
        // one instead of ending the test.
        try {
            const templatefile::TemplateDefinition t = templatefile::readTemplate(
                test::templateJson(kParameter, tables, "", kRow), "t.rpt", QString());
            ASSERT_EQ(t.tables.size(), 1u);
            const templatefile::TemplateTable& table = t.tables[0];
            EXPECT_EQ(table.name, QStringLiteral("命令"));
            EXPECT_TRUE(table.isCommand());
            EXPECT_EQ(table.sql, QString::fromUtf8(c.sql));
            EXPECT_EQ(table.sqlParameters, std::vector<int>{0});
            // An ordinary table without a location falls back to its own name; a command table
            // must not, since its rows come from its statement.
            EXPECT_TRUE(table.location.isEmpty()) << table.location.toStdString();
        } catch (const Error& e) {
            ADD_FAILURE() << "refused: " << e.what();
        }
    }
}

TEST(TemplateFile, AByteOrderMarkBeforeUtf8IsRead) {
    // The three bytes are the UTF-8 form of U+FEFF, which some editors put at the start of a file.
    // They must not be taken for content or for a wrong encoding.
    const QByteArray json =
        "\xEF\xBB\xBF" + test::templateJson(kParameter, R"({"name": "prjmaintain"})", "prjmaintain", kRow);
    EXPECT_EQ(templatefile::readTemplate(json, "t.rpt", QString()).tables.size(), 1u);
}

TEST(TemplateFile, CommandTablesByTheirName) {
    // The Chinese word counts as a prefix, whatever follows it, but "Command" has to match in
    // full. The answer decides which keys a table may have: sql for a command table, location for
    // an ordinary one.
    for (const char* name : {"命令", "命令1", "命令_1", "Command"})
        EXPECT_TRUE(templatefile::isCommandTableName(QString::fromUtf8(name))) << name;
    // Near misses: a suffix, other letter case, the word further inside the name, a leading blank,
    // and no name at all. Taking one of these for a command table would demand sql from a table
    // that has none.
    for (const char* name : {"Command_1", "command", "COMMAND", "我的命令", " 命令", ""})
        EXPECT_FALSE(templatefile::isCommandTableName(QString::fromUtf8(name))) << name;
}

// Identifiers cannot be sent as bound values the way parameters are, so their form is the thing to
// check.
TEST(TemplateFile, IdentifiersAreCheckedBeforeTheyReachSql) {
    // One to three parts joined by dots, as in database.schema.table. A part may start with an
    // underscore, and letters are not limited to ASCII.
    for (const char* name : {"prjmaintain", "dbo.v_workers", "maint.dbo.v_x", "_x1", "派工_视图"})
        EXPECT_TRUE(templatefile::isPlainIdentifier(QString::fromUtf8(name))) << name;
    // Refused for an empty text, a leading digit, blanks, quotes, brackets, statement or comment
    // marks, an empty part as in a..b, or a fourth part as in a.b.c.d. Quoted forms are refused as
    // well, even where a server would take them.
    for (const char* name :
         {"", "1abc", "a b", "a;DROP TABLE x", "x\"y", "[x]", "a..b", "a.b.c.d", "x--", "t'"})
        EXPECT_FALSE(templatefile::isPlainIdentifier(QString::fromUtf8(name))) << name;
}

// A template is edited by hand: every fault names the file, the JSON path and what is wrong.
TEST(TemplateFile, MalformedTemplatesAreClearErrors) {
    // Valid as it stands; several cases below are copies of it with one edit, so that the edit is
    // the one fault to be found.
    const QByteArray good = test::templateJson(kParameter, R"({"name": "prjmaintain"})", "prjmaintain", kRow);
    // Two cases depend on exact bytes. The UTF-16 one gives its length, 6, because it contains
    // zero bytes at which a plain C string would end. In the GBK one CE AC happens to be a valid
    // UTF-8 pair, but D0 must be followed by a byte from 80 to BF and DE is not one, so decoding
    // fails there.
    const struct {
        const char* name;
        // Escapes inside the SQL are undone by JSON first. In the backslash case 'a\\' becomes
        // 'a\', and in standard SQL a backslash does not escape a quote: the text ends there and
        // the DELETE after the semicolon is a second statement. In the CR LF case the line break
        // ends the comment, so what follows it counts as well.
        QByteArray json;
        // Part of the message, not all of it. It mostly starts with the JSON path, whose indexes
        // count from 0: the second of two tables is $.tables[1].
        const char* expected;
    } cases[] = {
        {"not JSON", "{\"format\": \"ostrivan-report-template\",, }", "不是有效的 JSON"},
        {"truncated", good.left(good.size() / 2), "不是有效的 JSON"},
        {"empty file", "", "不是有效的 JSON"},
        {"saved as UTF-16", QByteArray("\xFF\xFE{\0\"\0", 6), "应是 UTF-8 文本,这个文件是 UTF-16 的"},
        {"saved as GBK", QByteArray(good).replace("prjmaintain", "\xce\xac\xd0\xde"), "应是 UTF-8 文本"},
        {"array at the top", "[]", "$ 应为对象"},
        {"unknown key at the top",
         test::templateJson(kParameter, "", "", kRow).replace("\"version\"", "\"colour\": 1, \"version\""),
         "$.colour 是未知的项"},
        {"a key given twice", test::templateJson(kParameter, R"({"name": "t", "name": "u"})", "", kRow),
         "$.tables[0].name 在同一对象中出现了两次"},
        {"wrong format", QByteArray(good).replace("ostrivan-report-template", "crystal"), "$.format 应为"},
        {"no layout", R"({"format": "ostrivan-report-template", "version": 1})", "$.layout 缺少"},
        {"unknown key of a table",
         test::templateJson(kParameter, R"({"name": "t", "filter": "x"})", "", kRow),
         "$.tables[0].filter 是未知的项"},
        {"table name of the wrong type", test::templateJson(kParameter, R"({"name": 12})", "", kRow),
         "$.tables[0].name 应为文本"},
        {"duplicate table", test::templateJson(kParameter, R"({"name": "t"}, {"name": "t"})", "", kRow),
         "$.tables[1].name “t”重复"},
        {"unknown parameter kind", test::templateJson(R"({"name": "p", "kind": "money"})", "", "", kRow),
         "$.parameters[0].kind 应为 number、text 或 date"},
        {"command table without sql", test::templateJson(kParameter, R"({"name": "命令"})", "", kRow),
         "$.tables[0].sql 缺少"},
        {"sql on an ordinary table",
         test::templateJson(kParameter, R"({"name": "Command_1", "sql": "SELECT 1"})", "", kRow),
         "$.tables[0].sql 只用于命令表"},
        {"location of a command table",
         test::templateJson(kParameter, R"({"name": "Command", "sql": "SELECT 1", "location": "x"})", "",
                            kRow),
         "$.tables[0].location 只用于普通表"},
        {"placeholders and parameters disagree",
         test::templateJson(
             kParameter,
             R"({"name": "命令", "sql": "SELECT * FROM t WHERE a = ? AND b = ?", "parameters": ["MaintainId"]})",
             "", kRow),
         "$.tables[0].parameters 有 1 项,而 sql 里有 2 个“?”"},
        {"unknown parameter",
         test::templateJson(kParameter, R"({"name": "t", "where": [{"field": "id", "parameter": "Id"}]})", "",
                            kRow),
         "$.tables[0].where[0].parameter 指向模板里没有的参数“Id”"},
        {"SQL in a location",
         test::templateJson(kParameter, R"({"name": "t", "location": "prjmaintain; DROP TABLE prjconf"})", "",
                            kRow),
         "$.tables[0].location “prjmaintain; DROP TABLE prjconf”不是合法的表名"},
        {"SQL in a field",
         test::templateJson(kParameter,
                            R"({"name": "t", "where": [{"field": "id OR 1=1", "parameter": "MaintainId"}]})",
                            "", kRow),
         "$.tables[0].where[0].field “id OR 1=1”不是合法的"},
        {"layout binds a table the template lacks",
         test::templateJson(kParameter, R"({"name": "t"})", "workers", kRow),
         "$.layout.report.dataSet 指向模板里没有的表“workers”"},
        {"a second statement after the query",
         test::templateJson(
             kParameter,
             R"({"name": "命令", "sql": "SELECT * FROM prjmaterial WHERE maintain_id = ?; DELETE FROM prjmaterial", "parameters": ["MaintainId"]})",
             "", kRow),
         "$.tables[0].sql 只能是一条查询语句"},
        {"a second statement behind a comment ended by CR LF",
         test::templateJson(
             kParameter,
             R"({"name": "命令", "sql": "SELECT 'x' AS v WHERE 1 = ? --\r\n; COMMIT; DELETE FROM prjconf", "parameters": ["MaintainId"]})",
             "", kRow),
         "$.tables[0].sql 只能是一条查询语句"},
        {"a second statement behind a backslash before a quote",
         test::templateJson(
             kParameter,
             R"({"name": "命令", "sql": "SELECT 'a\\'; DELETE FROM prjconf; --' AS v WHERE 1 = ?", "parameters": ["MaintainId"]})",
             "", kRow),
         "$.tables[0].sql 只能是一条查询语句"},
        {"a statement that writes",
         test::templateJson(
             kParameter,
             R"({"name": "命令", "sql": "DELETE FROM prjmaterial WHERE maintain_id = ?", "parameters": ["MaintainId"]})",
             "", kRow),
         "$.tables[0].sql 应是查询语句(以 SELECT、WITH 或 EXEC 开头),不是“DELETE”"},
        {"a write behind a common table expression",
         test::templateJson(
             kParameter,
             R"({"name": "命令", "sql": "WITH x AS (SELECT 1 AS a) DELETE FROM prjmaterial WHERE maintain_id = ?", "parameters": ["MaintainId"]})",
             "", kRow),
         "$.tables[0].sql 是只读的查询,不能有“DELETE”"},
        {"a query that makes a table",
         test::templateJson(
             kParameter,
             R"({"name": "命令", "sql": "SELECT * INTO copy FROM prjmaterial WHERE maintain_id = ?", "parameters": ["MaintainId"]})",
             "", kRow),
         "$.tables[0].sql 是只读的查询,不能有“INTO”"},
        {"a text naming a parameter the template lacks",
         test::templateJson(kParameter, "", "",
                            R"({"name": "Row", "kind": "title", "height": 60, "controls": [
           {"name": "T", "kind": "TQRText", "x": 0, "y": 0, "w": 100, "h": 40, "text": "第 {?Nope} 号"}]})"),
         "$.layout.bands[0].controls[0].text 里的“{?Nope}”指向模板里没有的参数"},
        {"a text naming a table the template lacks",
         test::templateJson(kParameter, R"({"name": "t"})", "",
                            R"({"name": "Row", "kind": "title", "height": 60, "controls": [
           {"name": "T", "kind": "TQRText", "x": 0, "y": 0, "w": 100, "h": 40, "text": "{nosuch.id}"}]})"),
         "$.layout.bands[0].controls[0].text 里的“{nosuch.id}”指向模板里没有的表“nosuch”"},
        {"fault inside the layout",
         test::templateJson(kParameter, "", "", R"({"name": "Row", "kind": "detail", "height": -1})"),
         "bands[0].height"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = errorOf(c.json);
        // The name errorOf passes in. A fault inside the layout has to carry it too, although its
        // case expects no more than the path below the layout.
        EXPECT_TRUE(message.contains("prjsend.rpt")) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.expected))) << message.toStdString();
    }
}

// Goes through readTemplateFile, since the limit concerns the file itself; readTemplate is given
// bytes that are already in memory.
TEST(TemplateFile, AFileFarLargerThanATemplateIsRefusedUnread) {
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.rpt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written in blocks of 1 MiB, so the test itself never holds the whole file in memory.
    const QByteArray blanks(1024 * 1024, ' ');
    // written counts the bytes before the current block, and with <= the file always ends up above
    // the limit. If the limit were 4 blocks, the loop would run for 0, 1, 2, 3 and 4 and write
    // five.
    for (qint64 written = 0; written <= templatefile::kMaxTemplateBytes; written += blanks.size())
        f.write(blanks);
    // Flushes what QFile still buffers; the file must have its full size on disk before the reader
    // looks at it.
    f.close();
    try {
        templatefile::readTemplateFile(path);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        // The wording tells the two refusals apart. Blanks alone are no JSON, so a reader that
        // loaded the file would complain about its content; this message says that the file could
        // not be opened.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("报表模板 %1 无法打开").arg(path))) << e.what();
    }
}

}  // namespace
