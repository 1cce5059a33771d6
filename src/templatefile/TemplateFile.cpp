// SPDX-License-Identifier: Apache-2.0
#include "templatefile/TemplateFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

#include "app/BoundedText.h"
#include "app/Error.h"
#include "app/PlainFile.h"
#include "data/SqlText.h"
#include "engine/JsonReader.h"
#include "engine/FormatKeys.h"
#include "engine/LayoutFile.h"
#include "engine/TextTemplate.h"
#include "engine/expression/ExpressionChecker.h"
#include "engine/expression/ExpressionParser.h"
#include "templatefile/TemplateExpressions.h"

namespace ostrivan::templatefile {

namespace {

// Why a command table's statement is no read-only query, or empty when it is one: a query
// (SELECT, WITH, a parenthesised SELECT) or a stored procedure's call (EXEC), alone, naming no
// verb that writes. What a procedure does rests on the data link login's rights.
QString notAQuery(const data::SqlShape& shape) {
    static const QStringList starts{"SELECT", "WITH", "EXEC", "EXECUTE"};
    if (shape.words.isEmpty() || !starts.contains(shape.words.first()))
        return QStringLiteral("应是查询语句(以 SELECT、WITH 或 EXEC 开头),不是“%1”")
            .arg(bounded(shape.words.value(0)));
    static const QStringList writes{"INSERT", "UPDATE", "DELETE",   "MERGE", "INTO",  "CREATE",
                                    "ALTER",  "DROP",   "TRUNCATE", "GRANT", "REVOKE"};
    for (const QString& word : shape.words)
        if (writes.contains(word)) return QStringLiteral("是只读的查询,不能有“%1”").arg(word);
    return {};
}

// Why the statement is not one read-only query as a server of `dialect` reads it, or empty.
// Sets `end` to where a closing ";" stands (-1: none) and `marks` to the number of "?".
QString statementProblem(const QString& sql, data::SqlDialect dialect, qsizetype* end, int* marks) {
    if (sql.contains(QChar(0))) return QStringLiteral("不能有空字符(U+0000)");
    const data::SqlShape shape = data::scanSql(sql, dialect);
    if (shape.moreThanOne) return QStringLiteral("只能是一条查询语句(“;”后面还有语句)");
    if (shape.settingDependent)
        return QStringLiteral("'...' 里的 \\' 在 PostgreSQL 上怎样读取决于服务器的 standard_conforming_strings "
                              "设置,无法确定文本在哪里结束;引号请写成 ''(或用 E'...')");
    const QString why = notAQuery(shape);
    if (!why.isEmpty()) return why;
    *end = shape.end;
    *marks = int(shape.marks.size());
    return {};
}

bool containsSpecial(const engine::ExprNode& n) {
    if (n.kind == engine::ExprNode::SpecialValue) return true;
    for (const auto& arg : n.args)
        if (containsSpecial(*arg)) return true;
    return false;
}

class TemplateReader {
public:
    TemplateReader(const QString& source, QString baseDir)
        : json_(QStringLiteral("报表模板"), source), baseDir_(std::move(baseDir)) {}
    TemplateDefinition read(const QByteArray& json);

private:
    [[noreturn]] void fail(const QString& path, const QString& what) const { json_.fail(path, what); }
    void allowOnly(const QJsonObject& o, const QString& path, const QStringList& keys) const {
        json_.allowOnly(o, path, keys);
    }
    QJsonObject object(const QJsonValue& v, const QString& path) const { return json_.object(v, path); }
    // An optional array: absent is empty.
    QJsonArray array(const QJsonObject& o, const QString& key, const QString& path) const {
        return o.contains(key) ? json_.array(o.value(key), engine::JsonReader::at(path, key)) : QJsonArray();
    }
    QString string(const QJsonValue& v, const QString& path) const {
        if (!v.isString()) fail(path, QStringLiteral("应为文本"));
        return v.toString();
    }
    QString string(const QJsonObject& o, const QString& key, const QString& path, bool required) const {
        return json_.string(o, key, path, required);
    }
    QString identifier(const QJsonValue& v, const QString& path) const {
        const QString name = string(v, path);
        if (!isPlainIdentifier(name))
            fail(path,
                 QStringLiteral("“%1”不是合法的表名或字段名(只能用字母、数字和下划线)").arg(bounded(name)));
        return name;
    }
    int parameter(const QJsonValue& v, const QString& path, const TemplateDefinition& t) const {
        const QString name = string(v, path);
        for (size_t i = 0; i < t.parameters.size(); ++i)
            if (t.parameters[i].name == name) return int(i);
        fail(path, QStringLiteral("指向模板里没有的参数“%1”").arg(bounded(name)));
    }
    void readParameters(const QJsonObject& root, TemplateDefinition& t, int version) const;
    void readTables(const QJsonObject& root, TemplateDefinition& t) const;
    void checkDataSets(const QJsonObject& layout, const TemplateDefinition& t,
                       const QString& at = QStringLiteral("$.layout")) const;
    void checkText(const QJsonValue& text, const QString& path, const TemplateDefinition& t) const;

    engine::JsonReader json_;
    QString baseDir_;
};

void TemplateReader::readParameters(const QJsonObject& root, TemplateDefinition& t, int version) const {
    const QJsonArray list = array(root, "parameters", "$");
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString path = QStringLiteral("$.parameters[%1]").arg(i);
        const QJsonObject p = object(list[i], path);
        allowOnly(p, path, engine::formatKeyNames(engine::KeyPlace::Parameter, version));
        TemplateParameter parameter;
        parameter.name = string(p, "name", path, true);
        if (parameter.name.isEmpty()) fail(path + ".name", QStringLiteral("不能为空"));
        for (const TemplateParameter& other : t.parameters)
            if (other.name == parameter.name)
                fail(path + ".name", QStringLiteral("“%1”重复").arg(parameter.name));
        const QString kind = string(p, "kind", path, true);
        if (kind == u"number")
            parameter.kind = TemplateParameter::Kind::Number;
        else if (kind == u"text")
            parameter.kind = TemplateParameter::Kind::Text;
        else if (kind == u"date")
            parameter.kind = TemplateParameter::Kind::Date;
        else
            fail(path + ".kind", QStringLiteral("应为 number、text 或 date"));
        if (p.contains("default")) {
            // Worked out from the parameters before it, never from the data.
            QString error;
            parameter.defaultValue = engine::parseExpression(string(p, "default", path, true), &error);
            if (!parameter.defaultValue) fail(path + ".default", error);
            engine::ExpressionNames names;
            names.parameter = [&](const QString& name) {
                engine::NameInfo info;
                for (size_t j = 0; j < t.parameters.size(); ++j)
                    if (t.parameters[j].name == name) {
                        info.found = true;
                        info.slot = int(j);
                        info.type = parameterType(t.parameters[j].kind);
                    }
                if (!info.found) info.why = QStringLiteral("“?%1”不是在它之前的参数").arg(bounded(name));
                return info;
            };
            auto none = [](const QString& what) {
                engine::NameInfo info;
                info.why = QStringLiteral("参数的值只能由它之前的参数算出,不能读%1").arg(what);
                return info;
            };
            names.field = [&](const QString&, const QString&) { return none(QStringLiteral("字段")); };
            names.total = [&](const QString&) { return none(QStringLiteral("合计")); };
            const engine::ValueType type = engine::checkExpression(*parameter.defaultValue, names, &error);
            if (error.isEmpty() && parameter.defaultValue->root &&
                containsSpecial(*parameter.defaultValue->root))
                error = QStringLiteral("参数的值不能读页码、行号或打印日期");
            if (!error.isEmpty()) fail(path + ".default", error);
            if (!engine::fits(parameterType(parameter.kind), type))
                fail(path + ".default", QStringLiteral("应为%1,这个表达式的值是%2")
                                            .arg(engine::valueTypeName(parameterType(parameter.kind)),
                                                 engine::valueTypeName(type)));
        }
        t.parameters.push_back(parameter);
    }
}

void TemplateReader::readTables(const QJsonObject& root, TemplateDefinition& t) const {
    const QJsonArray list = array(root, "tables", "$");
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString path = QStringLiteral("$.tables[%1]").arg(i);
        const QJsonObject o = object(list[i], path);
        allowOnly(o, path, engine::formatKeyNames(engine::KeyPlace::Table, 2));
        TemplateTable table;
        table.name = string(o, "name", path, true);
        if (table.name.isEmpty()) fail(path + ".name", QStringLiteral("不能为空"));
        for (const TemplateTable& other : t.tables)
            if (other.name == table.name) fail(path + ".name", QStringLiteral("“%1”重复").arg(table.name));
        if (table.isCommand()) {
            for (const char* key : {"location", "where", "orderBy"})
                if (o.contains(key))
                    fail(path + u'.' + key,
                         QStringLiteral("只用于普通表;命令表“%1”用 sql 选出它的行").arg(table.name));
            table.sql = string(o, "sql", path, true);
            if (table.sql.trimmed().isEmpty()) fail(path + ".sql", QStringLiteral("不能为空"));
            const QJsonArray params = array(o, "parameters", path);
            for (qsizetype j = 0; j < params.size(); ++j)
                table.sqlParameters.push_back(
                    parameter(params[j], QStringLiteral("%1.parameters[%2]").arg(path).arg(j), t));
            // The library only reads: one query, never a second statement behind it. Which server
            // runs it is the data link's to say, at print: a statement no server would read as one
            // query is refused here, with its JSON path; the server's own reading is checked again
            // before it is sent, and PostgreSQL itself holds it to one statement.
            CommandReading first;
            bool readable = false;
            bool firstRead = false;
            for (const data::SqlDialect dialect :
                 {data::SqlDialect::PostgreSQL, data::SqlDialect::SQLite, data::SqlDialect::SqlServer}) {
                const CommandReading reading = readCommand(table, dialect);
                if (!firstRead) first = reading;
                firstRead = true;
                readable = readable || reading.problem.isEmpty();
            }
            if (!readable) fail(path + (first.inParameters ? ".parameters" : ".sql"), first.problem);
        } else {
            for (const char* key : {"sql", "parameters"})
                if (o.contains(key))
                    fail(path + u'.' + key,
                         QStringLiteral("只用于命令表(名称以“命令”开头或就是“Command”);“%1”是普通表")
                             .arg(table.name));
            table.location =
                o.contains("location") ? identifier(o.value("location"), path + ".location") : table.name;
            const QJsonArray where = array(o, "where", path);
            for (qsizetype j = 0; j < where.size(); ++j) {
                const QString wpath = QStringLiteral("%1.where[%2]").arg(path).arg(j);
                const QJsonObject w = object(where[j], wpath);
                allowOnly(w, wpath, engine::formatKeyNames(engine::KeyPlace::Where, 2));
                if (!w.contains("field")) fail(wpath + ".field", QStringLiteral("缺少"));
                if (!w.contains("parameter")) fail(wpath + ".parameter", QStringLiteral("缺少"));
                table.where.push_back({identifier(w.value("field"), wpath + ".field"),
                                       parameter(w.value("parameter"), wpath + ".parameter", t)});
            }
            const QJsonArray order = array(o, "orderBy", path);
            for (qsizetype j = 0; j < order.size(); ++j)
                table.orderBy.append(identifier(order[j], QStringLiteral("%1.orderBy[%2]").arg(path).arg(j)));
        }
        t.tables.push_back(std::move(table));
    }
}

// Every data set the layout binds must be a table of the template.
void TemplateReader::checkDataSets(const QJsonObject& layout, const TemplateDefinition& t, const QString& at) const {
    auto known = [&](const QString& name) {
        for (const TemplateTable& table : t.tables)
            if (table.name == name) return true;
        return false;
    };
    auto require = [&](const QJsonValue& v, const QString& path) {
        if (v.isString() && !v.toString().isEmpty() && !known(v.toString()))
            fail(path, QStringLiteral("指向模板里没有的表“%1”").arg(v.toString()));
    };
    require(layout.value("report").toObject().value("dataSet"), at + ".report.dataSet");
    const QJsonArray bands = layout.value("bands").toArray();
    for (qsizetype i = 0; i < bands.size(); ++i) {
        const QJsonObject b = bands[i].toObject();
        const QString path = QStringLiteral("%1.bands[%2]").arg(at).arg(i);
        require(b.value("dataSet"), path + ".dataSet");
        // An inline subreport reads the template's tables too.
        if (b.value("layout").isObject()) checkDataSets(b.value("layout").toObject(), t, path + ".layout");
        const QJsonArray controls = b.value("controls").toArray();
        for (qsizetype j = 0; j < controls.size(); ++j) {
            const QString cpath = QStringLiteral("%1.controls[%2]").arg(path).arg(j);
            const QJsonObject c = controls[j].toObject();
            require(c.value("dataSet"), cpath + ".dataSet");
            checkText(c.value("text"), cpath + ".text", t);
        }
    }
}

// A text's values must name the template's own parameters and tables: a misspelt one would
// print nothing and pass unnoticed.
void TemplateReader::checkText(const QJsonValue& text, const QString& path,
                               const TemplateDefinition& t) const {
    if (!text.isString()) return;  // the layout reader names a wrong type
    QString error;
    for (const engine::TextPart& part : engine::parseTextTemplate(text.toString(), &error)) {
        if (part.kind == engine::TextPart::Parameter) {
            bool known = false;
            for (const TemplateParameter& p : t.parameters) known = known || p.name == part.text;
            if (!known) fail(path, QStringLiteral("里的“{?%1}”指向模板里没有的参数").arg(bounded(part.text)));
        } else if (part.kind == engine::TextPart::Field && !part.dataSet.isEmpty()) {
            bool known = false;
            for (const TemplateTable& table : t.tables) known = known || table.name == part.dataSet;
            if (!known)
                fail(path, QStringLiteral("里的“{%1.%2}”指向模板里没有的表“%1”")
                               .arg(bounded(part.dataSet), bounded(part.text)));
        }
    }
}

TemplateDefinition TemplateReader::read(const QByteArray& json) {
    const QJsonObject root = json_.parse(json);
    allowOnly(root, "$", engine::formatKeyNames(engine::KeyPlace::Template, 2));
    if (string(root, "format", "$", true) != u"ostrivan-report-template")
        fail("$.format", QStringLiteral("应为“ostrivan-report-template”"));
    const int version = json_.integer(root, "version", "$", true, 0, 0, 1000);
    if (version != 1 && version != 2) fail("$.version", QStringLiteral("应为 1 或 2"));

    TemplateDefinition t;
    t.path = json_.source();
    readParameters(root, t, version);
    readTables(root, t);
    if (!root.contains("layout")) fail("$.layout", QStringLiteral("缺少"));
    const QJsonObject layout = object(root.value("layout"), "$.layout");
    t.report = engine::readLayout(
        layout,
        engine::LayoutSource{
            json_.source(), QStringLiteral("$.layout"), baseDir_, QStringLiteral("报表模板"), {}, version});
    checkDataSets(layout, t);
    // Expressions read the template's own parameters (by their kinds) and tables.
    const std::vector<Error> problems = expressionProblems(t);
    if (!problems.empty()) {
        fail(problems.front().jsonPath(), problems.front().detail());
    }
    return t;
}

}  // namespace

engine::ValueType parameterType(TemplateParameter::Kind kind) {
    switch (kind) {
        case TemplateParameter::Kind::Number:
            return engine::ValueType::Number;
        case TemplateParameter::Kind::Text:
            return engine::ValueType::Text;
        case TemplateParameter::Kind::Date:
            return engine::ValueType::Date;
    }
    return engine::ValueType::Any;
}

bool TemplateTable::isCommand() const {
    return isCommandTableName(name);
}

CommandReading readCommand(const TemplateTable& table, data::SqlDialect dialect) {
    CommandReading reading;
    qsizetype end = -1;
    int marks = 0;
    reading.problem = statementProblem(table.sql, dialect, &end, &marks);
    if (reading.problem.isEmpty() && marks != int(table.sqlParameters.size())) {
        reading.inParameters = true;
        reading.problem =
            QStringLiteral("有 %1 项,而 sql 里有 %2 个“?”").arg(table.sqlParameters.size()).arg(marks);
    }
    if (!reading.problem.isEmpty()) return reading;
    // What follows the ";" is blanks and comments: left out, so that every driver runs the same
    // statement (SQLite refuses any text after one, psqlODBC would split there).
    reading.text = end >= 0 ? table.sql.left(end) : table.sql;
    return reading;
}

bool isCommandTableName(const QString& name) {
    return name.startsWith(QStringLiteral("命令")) || name == u"Command";
}

bool isPlainIdentifier(const QString& name) {
    static const QRegularExpression part(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_]{0,127}$"));
    const QStringList parts = name.split(u'.');
    if (parts.size() > 3) return false;
    for (const QString& p : parts)
        if (!part.match(p).hasMatch()) return false;
    return true;
}

TemplateDefinition readTemplate(const QByteArray& json, const QString& source, const QString& baseDir) {
    // Editors on Windows save with a byte-order mark or as UTF-16 (or GBK): say what the file must
    // be instead of the JSON parser's "illegal value at byte 1".
    if (json.startsWith("\xFF\xFE") || json.startsWith("\xFE\xFF"))
        throw Error(QStringLiteral("报表模板 %1 应是 UTF-8 文本,这个文件是 UTF-16 的;请另存为 UTF-8")
                        .arg(bounded(source)));
    const QByteArray text = json.startsWith("\xEF\xBB\xBF") ? json.mid(3) : json;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(text);
    if (utf8.hasError()) {
        const qsizetype bad = decoded.indexOf(QChar::ReplacementCharacter);
        throw Error(
            QStringLiteral(
                "报表模板 %1 应是 UTF-8 文本,第 %2 个字符起不是 UTF-8(是不是存成了 GBK?);请另存为 UTF-8")
                .arg(bounded(source))
                .arg(bad < 0 ? 1 : bad + 1));
    }
    return TemplateReader(source, baseDir).read(text);
}

TemplateDefinition readTemplateFile(const QString& path) {
    QString why;
    // A template is a few pages of text and statements; a file far larger is no template.
    const std::optional<QByteArray> bytes = readPlainFile(path, &why, kMaxTemplateBytes);
    if (!bytes) throw Error(QStringLiteral("报表模板 %1 无法打开:%2").arg(bounded(path), why));
    return readTemplate(*bytes, path, QFileInfo(path).absolutePath());
}

}  // namespace ostrivan::templatefile
