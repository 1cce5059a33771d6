// SPDX-License-Identifier: Apache-2.0
#include "runtime/TemplateCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <optional>

#include "app/BoundedText.h"
#include "app/PlainFile.h"
#include "engine/TextTemplate.h"
#include "engine/expression/ExpressionEvaluator.h"
#include "runtime/Report.h"
#include "templatefile/TemplateExpressions.h"

namespace ostrivan::runtime {

namespace {

// Collects what is wrong with one report's template, for a single call of run(). The three checks
// share columns_ and kinds_: checkTables fills them from the tables, and the layout and expression
// checks only look names up there. A problem never ends the walk: add() appends it and the check
// goes on, so one pass gives the whole list.
class Checker {
public:
    explicit Checker(Report& report) : report_(report) {}

    // checkTables has to come first: with columns_ still empty, checkField and the expression
    // lookup would take each table for an unreadable one and stay silent. The list is moved out at
    // the end, so a Checker is good for one run.
    std::vector<TemplateProblem> run() {
        checkTables();
        checkLayout();
        checkExpressions();
        return std::move(problems_);
    }

private:
    void add(const QString& path, const QString& what) { problems_.push_back({path, what}); }

    // Each table leaves an entry in columns_, read or not, while kinds_ gets one only for a table
    // that was read. The problems come with a path relative to the table, so ".where[0].field" of
    // the second table becomes "$.tables[1].where[0].field".
    void checkTables() {
        for (int i = 0; i < report_.tableCount(); ++i) {
            const Report::TableCheck check = report_.checkTable(i);
            for (const auto& [relative, what] : check.problems)
                add(QStringLiteral("$.tables[%1]").arg(i) + relative, what);
            // An empty optional means the table could not be read, which silences later complaints
            // about its fields. A table that was read but gave no columns has an empty list
            // instead, and then each field looked for in it is reported.
            columns_[report_.table(i).name] =
                check.read ? std::optional<QStringList>(check.columns) : std::nullopt;
            if (check.read) kinds_[report_.table(i).name] = check.kinds;
        }
    }

    // A data field or a text's {Table.field}: the table must give that column. A table that could
    // not be read has had its problem said already.
    void checkField(const QString& table, const QString& field, const QString& path) {
        // The caller has already fallen back from the control's or text's own table to the band's,
        // so an empty name here means that neither gave one.
        if (table.isEmpty()) {
            add(path, QStringLiteral("要显示字段“%1”,但它所在的带没有数据集").arg(bounded(field)));
            return;
        }
        // Table names are matched exactly, as map keys, while the column names below are compared
        // without regard to case.
        const auto found = columns_.find(table);
        if (found == columns_.end() || !found->second) return;
        if (found->second->contains(field, Qt::CaseInsensitive)) return;
        // The arg() call with several strings fills the places in one pass, so a "%2" inside a
        // field name is printed as it stands and not filled in.
        add(path, QStringLiteral("字段“%1”不在表“%2”的结果里(它有 %3),打印时是空白")
                      .arg(bounded(field), table, bounded(found->second->join(QStringLiteral(", ")))));
    }

    // The kind of a column a table gives, when the table could be read and has it.
    std::optional<data::FieldKind> kindOf(const QString& table, const QString& field) const {
        // Nothing is returned in three cases: the table is unknown, it could not be read, or it
        // lacks the column. Callers treat them alike and say nothing, since the missing column is
        // checkField's to report.
        const auto found = columns_.find(table);
        const auto kinds = kinds_.find(table);
        if (found == columns_.end() || !found->second || kinds == kinds_.end()) return std::nullopt;
        // Names and kinds belong together by position: the kind of column 2 is kinds[2]. Both
        // lengths bound the loop, so a shorter list of kinds yields no kind instead of a read past
        // its end.
        for (qsizetype i = 0; i < found->second->size() && size_t(i) < kinds->second.size(); ++i)
            if (found->second->at(i).compare(field, Qt::CaseInsensitive) == 0) return kinds->second[size_t(i)];
        return std::nullopt;
    }

    // A picture's field as its column is: bytes for a picture, text for a path in its folder.
    void checkPictureField(const QString& table, const QJsonObject& control, const QString& path) {
        const QString field = control.value("field").toString();
        const std::optional<data::FieldKind> kind = kindOf(table, field);
        // No kind means there is nothing to judge: a column the table lacks was reported by
        // checkField just before, and this return keeps it from being reported twice.
        if (!kind) return;
        // Other stands for binary data here, as in kindName. A column of that kind passes without
        // "folder" and is reported with it; a text column is the reverse, because its value is
        // then a path to look up in that folder.
        const bool binary = *kind == data::FieldKind::Other;
        if (!binary && !control.contains("folder"))
            add(path, QStringLiteral("字段“%1”是%2,图片控件要的是 PNG 或 JPEG 数据(若它是图片文件的路径,给出 folder)")
                          .arg(bounded(field), kindName(*kind)));
        else if (binary && control.contains("folder"))
            add(path, QStringLiteral("字段“%1”不是文本,而给出了 folder 的图片控件要的是图片文件的路径").arg(bounded(field)));
    }

    static QString kindName(data::FieldKind kind) {
        // There is no default label, so a compiler that warns about unhandled enumerators can
        // point here when FieldKind grows. Other leaves the switch for the return below it.
        switch (kind) {
            case data::FieldKind::Text:
                return QStringLiteral("文本");
            case data::FieldKind::Integer:
                return QStringLiteral("整数");
            case data::FieldKind::Decimal:
            case data::FieldKind::Floating:
                return QStringLiteral("数");
            case data::FieldKind::DateTime:
                return QStringLiteral("日期");
            case data::FieldKind::Other:
                break;
        }
        return QStringLiteral("二进制数据");
    }

    // Walks the template's JSON as it is on disk, not the report's parsed definition, so the
    // indices in the paths are those of the file's own arrays. If the file cannot be read, that is
    // one problem at "$" and the bands are skipped, but run() still checks the expressions.
    void checkLayout() {
        QString why;
        const std::optional<QByteArray> bytes =
            readPlainFile(report_.templatePath(), &why, templatefile::kMaxTemplateBytes);
        if (!bytes) {
            add(QStringLiteral("$"), why);
            return;
        }
        QByteArray json = *bytes;
        if (json.startsWith("\xEF\xBB\xBF")) json = json.mid(3);
        // JSON that does not parse gives an empty object here, so the walk finds no bands and adds
        // nothing.
        checkBands(QJsonDocument::fromJson(json).object().value("layout").toObject(), QStringLiteral("$.layout"),
                   QFileInfo(report_.templatePath()).absolutePath());
    }

    // The fields of a layout's bands (and its subreports', inline or in files beside the template)
    // against its tables' columns.
    void checkBands(const QJsonObject& layout, const QString& at, const QString& folder, int depth = 0) {
        // Layouts are checked at depths 0 to 8. The limit also ends the recursion when a subreport
        // file names itself or its parent, which would otherwise go on without end.
        if (depth > 8) return;
        // Each layout names its own master: a subreport's bands fall back to the data set in the
        // subreport's "report" object, not to that of the layout around it.
        const QString master = layout.value("report").toObject().value("dataSet").toString();
        const QJsonArray bands = layout.value("bands").toArray();
        for (qsizetype b = 0; b < bands.size(); ++b) {
            const QJsonObject band = bands[b].toObject();
            // The engine's rule: a sub-detail reads its own data set, every other band the master's.
            const QString bandSet =
                band.value("kind").toString() == u"subDetail" ? band.value("dataSet").toString() : master;
            if (band.value("kind").toString() == u"subReport") {
                const QString path = QStringLiteral("%1.bands[%2]").arg(at).arg(b);
                // An inline layout keeps the folder of the file it is written in. A layout from a
                // file takes that file's folder, so names inside it are resolved from there, and
                // its root object is the layout itself: a path then reads
                // "$.layout.bands[2].file:$.bands[0].controls[1].field".
                if (band.value("layout").isObject()) {
                    checkBands(band.value("layout").toObject(), path + ".layout", folder, depth + 1);
                } else if (band.value("file").isString()) {
                    // The reader has let the file in: a plain file inside the template's folder.
                    const QString file = QDir(folder).filePath(band.value("file").toString());
                    QString why;
                    if (const std::optional<QByteArray> sub = readPlainFile(file, &why, templatefile::kMaxTemplateBytes))
                        checkBands(QJsonDocument::fromJson(*sub).object(), path + ".file:$", QFileInfo(file).absolutePath(),
                                   depth + 1);
                }
            }
            if (band.value("kind").toString() == u"crosstab") {
                // Its axes and figures read its own table, else the master's.
                const QString own = band.value("dataSet").toString();
                const QString set = own.isEmpty() ? master : own;
                const QString path = QStringLiteral("%1.bands[%2]").arg(at).arg(b);
                for (const char* axis : {"rows", "columns"})
                    for (const char* key : {"field", "label"}) {
                        // A missing axis or key comes back as an undefined value, which is not a
                        // string, so optional entries pass without a complaint.
                        const QJsonValue field = band.value(axis).toObject().value(key);
                        if (field.isString())
                            checkField(set, field.toString(), QStringLiteral("%1.%2.%3").arg(path, axis, key));
                    }
                const QJsonArray cells = band.value("cells").toArray();
                for (qsizetype k = 0; k < cells.size(); ++k)
                    if (cells[k].toObject().value("field").isString())
                        checkField(set, cells[k].toObject().value("field").toString(),
                                   QStringLiteral("%1.cells[%2].field").arg(path).arg(k));
            }
            const QJsonArray controls = band.value("controls").toArray();
            for (qsizetype c = 0; c < controls.size(); ++c) {
                const QJsonObject control = controls[c].toObject();
                const QString path = QStringLiteral("%1.bands[%2].controls[%3]").arg(at).arg(b).arg(c);
                const QString own = control.value("dataSet").toString();
                const QString kind = control.value("kind").toString();
                if ((kind == u"TQRDBText" || kind == u"TQRImage") && control.contains("field"))
                    checkField(own.isEmpty() ? bandSet : own, control.value("field").toString(),
                               path + ".field");
                // Runs after checkField on the same column: the first asks whether the column
                // exists, this one whether its kind suits a picture.
                if (kind == u"TQRImage" && control.contains("field"))
                    checkPictureField(own.isEmpty() ? bandSet : own, control, path + ".field");
                if (!control.value("text").isString()) continue;
                QString error;
                for (const engine::TextPart& part :
                     engine::parseTextTemplate(control.value("text").toString(), &error))
                    if (part.kind == engine::TextPart::Field) {
                        // A field written without a table name reads the band's data set, as the
                        // band rule above chose it.
                        const QString table = part.dataSet.isEmpty() ? bandSet : part.dataSet;
                        checkField(table, part.text, path + ".text");
                        // A date prints with "-" or "/": never an EAN-13's digits.
                        if (kind == u"TQRBarcode" && control.value("symbology").toString() == u"ean13" &&
                            kindOf(table, part.text) == data::FieldKind::DateTime)
                            add(path + ".text", QStringLiteral("字段“%1”是日期,不能编成 EAN-13(它只能是数字)")
                                                    .arg(bounded(part.text)));
                    }
            }
        }
    }

    // Every expression against the columns' types: a field a table does not give, a text field
    // in arithmetic, a date compared with a number.
    void checkExpressions() {
        // Called for a column once its table is known to the template. Leaving `found` false with
        // a reason in `why` is how a missing column is told; the problem itself is added from the
        // list that expressionProblems returns.
        const templatefile::ColumnLookup lookup = [&](const QString& table, const QString& field) {
            engine::NameInfo info;
            const auto found = columns_.find(table);
            if (found == columns_.end() || !found->second) {
                info.found = true;  // the table could not be read: said already
                return info;
            }
            for (qsizetype i = 0; i < found->second->size(); ++i)
                if (found->second->at(i).compare(field, Qt::CaseInsensitive) == 0) {
                    info.found = true;
                    const std::vector<data::FieldKind>& kinds = kinds_[table];
                    // A column without a matching kind gets the type Any, so the list of kinds is
                    // not read past its end.
                    info.type = size_t(i) < kinds.size() ? engine::typeOfField(kinds[size_t(i)]) : engine::ValueType::Any;
                    return info;
                }
            info.why = QStringLiteral("字段“%1”不在表“%2”的结果里(它有 %3)")
                           .arg(bounded(field), table, bounded(found->second->join(QStringLiteral(", "))));
            return info;
        };
        for (const Error& problem : templatefile::expressionProblems(report_.definition(), lookup))
            add(problem.jsonPath(), problem.detail());
    }

    // Held by reference, so the report has to outlive the Checker; checkTemplate uses a temporary
    // that ends with the call.
    Report& report_;
    std::vector<TemplateProblem> problems_;
    std::map<QString, std::vector<data::FieldKind>> kinds_;  // by table name, as columns_
    std::map<QString, std::optional<QStringList>> columns_;  // by table name; none: not readable
};

}  // namespace

std::vector<TemplateProblem> checkTemplate(Report& report) {
    return Checker(report).run();
}

TemplateProblem readingProblem(const Error& error) {
    if (error.jsonPath().isEmpty()) return {QStringLiteral("$"), error.message()};
    return {error.jsonPath(), error.messageInside()};
}

}  // namespace ostrivan::runtime
