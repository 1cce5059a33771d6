// SPDX-License-Identifier: Apache-2.0
// The designer's model of a template: every shipped template and the docs' example, opened and
// saved without an edit, read back as the same report, item for item the same pages from the demo
// database; edits are undoable changes that the reader checks.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "../runtime/TemplateDatabase.h"
#include "ReportTables.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "designer/ExpressionCheck.h"
#include "designer/MaskSample.h"
#include "designer/TemplateDocument.h"
#include "engine/Document.h"
#include "engine/TextMeasurer.h"
#include "runtime/Application.h"
#include "runtime/Report.h"

namespace ostrivan::designer {
namespace {

using test::Backend;

// The pages of the template at `path` from the demo database, each item as a line of text.
QStringList pages(const QString& path, const test::TemplateDatabase& db) {
    runtime::Ref<runtime::Report> report;
    const runtime::Status opened = runtime::Application::runningOrNew()->OpenReport(path, &report);
    EXPECT_TRUE(opened.succeeded()) << path.toStdString() << ": " << opened.description().toStdString();
    if (!report) return {};
    EXPECT_TRUE(test::pointTablesAt(*report, db.dataLinkFile()));
    // The route's id, then a first month and a count of months where the template asks for them
    // and has no default.
    const QJsonArray parameters =
        QJsonDocument::fromJson(test::readFile(path)).object().value("parameters").toArray();
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        if (parameters[i].toObject().contains("default")) continue;  // its own value
        const QString kind = parameters[i].toObject().value("kind").toString();
        if (kind == u"date") {
            EXPECT_TRUE(test::setParameterField(*report, int(i) + 1,
                                                runtime::Variant(QStringLiteral("2024-01-01")), 10));
        } else if (kind == u"number") {
            EXPECT_TRUE(
                test::setParameterField(*report, int(i) + 1, runtime::Variant(i == 0 ? 1002 : 12), 7));
        }
    }
    const engine::Document document = report->generate(engine::measuringDevice());
    QStringList items;
    for (size_t p = 0; p < document.pages.size(); ++p)
        for (const engine::Item& item : document.pages[p].items) {
            QString line = QStringLiteral("%1 %2 %3,%4 %5x%6 %7 %8")
                               .arg(p)
                               .arg(int(item.kind))
                               .arg(double(item.x))
                               .arg(double(item.y))
                               .arg(double(item.w))
                               .arg(double(item.h))
                               .arg(item.source)
                               .arg(item.picture);
            if (item.text)
                for (const engine::TextLine& l : item.text->lines) line += u'|' + l.text;
            items << line;
        }
    return items;
}

// The templates users start from: the shipped ones and the complete example of the format's docs.
QStringList shippedTemplates(const QString& exampleFolder) {
    QStringList paths;
    for (const QString& name : QDir(test::sourceDir() + "/demo/report").entryList({"*.rpt"}, QDir::Files))
        paths << test::sourceDir() + "/demo/report/" + name;
    const QString doc = QString::fromUtf8(test::readFile(test::sourceDir() + "/docs/template-format.md"));
    const qsizetype section = doc.indexOf("## Complete example");
    const qsizetype start = doc.indexOf("```json\n", section);
    const qsizetype end = doc.indexOf("\n```", start + 8);
    const QString example = exampleFolder + "/example.rpt";
    test::writeFile(example, doc.mid(start + 8, end - start - 8).toUtf8());
    paths << example;
    return paths;
}

TEST(TemplateDocument, EveryShippedTemplateSavedUneditedReadsBackToTheSamePages) {
    ensureApplication();
    test::TemplateDatabase db(Backend::Sqlite, {});
    ASSERT_TRUE(db.ready()) << db.failure().toStdString();
    QTemporaryDir dir;
    const QStringList paths = shippedTemplates(dir.path());
    ASSERT_GE(paths.size(), 4);
    for (const QString& path : paths) {
        TemplateDocument document;
        QString error;
        ASSERT_TRUE(document.open(path, &error)) << error.toStdString();
        EXPECT_FALSE(document.isModified());
        EXPECT_TRUE(document.problems().empty()) << path.toStdString();
        // Beside the original, so pictures are found as from it.
        const QString saved = dir.filePath(QFileInfo(path).completeBaseName() + ".saved.rpt");
        for (const QString& file :
             QDir(QFileInfo(path).absolutePath()).entryList({"*.png", "*.jpg"}, QDir::Files))
            QFile::copy(QFileInfo(path).absoluteDir().filePath(file), dir.filePath(file));
        ASSERT_TRUE(document.save(saved, &error)) << error.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(test::readFile(saved)).object().value("version").toInt(), 2);
        const QStringList before = pages(path, db), after = pages(saved, db);
        EXPECT_GT(before.size(), 10) << path.toStdString();
        EXPECT_EQ(before, after) << path.toStdString();
    }
}

TEST(TemplateDocument, EditsAreUndoableChangesTheReaderChecks) {
    TemplateDocument document;
    QString error;
    ASSERT_TRUE(document.open(test::sourceDir() + "/demo/report/prjsend.rpt", &error)) << error.toStdString();
    const DesignItem title{0, 1};
    const QJsonObject before = document.object(title);
    document.moveControls({title}, 30, -10, 0, 0);
    EXPECT_EQ(document.object(title).value("x").toInt(), before.value("x").toInt() + 30);
    EXPECT_EQ(document.object(title).value("y").toInt(), std::max(0, before.value("y").toInt() - 10));
    document.moveControls({title}, 0, 0, 50, 20);
    EXPECT_EQ(document.object(title).value("w").toInt(), before.value("w").toInt() + 50);
    EXPECT_TRUE(document.isModified());
    document.undoStack().undo();
    document.undoStack().undo();
    EXPECT_EQ(document.object(title), before);
    EXPECT_FALSE(document.isModified());
    document.undoStack().redo();
    EXPECT_EQ(document.object(title).value("x").toInt(), before.value("x").toInt() + 30);

    // A key the kind does not take: the reader's problem, at its path, until it is undone.
    document.setKeys(title, {{"picture", "logo.png"}}, "设置 picture");
    ASSERT_EQ(document.problems().size(), 1u);
    EXPECT_EQ(document.problems()[0].path, TemplateDocument::jsonPath(title) + ".picture");
    EXPECT_EQ(TemplateDocument::itemAt(document.problems()[0].path), title);
    document.undoStack().undo();
    EXPECT_TRUE(document.problems().empty());
    // A key set to null is taken out.
    document.setKeys(title, {{"font", QJsonValue::Null}}, "设置 font");
    EXPECT_FALSE(document.object(title).contains("font"));

    const int count = document.controlCount(1);
    const DesignItem added = document.addControl(1,
                                                 {{"name", document.freeControlName("TQRLabel")},
                                                  {"kind", "TQRLabel"},
                                                  {"x", 0},
                                                  {"y", 0},
                                                  {"w", 100},
                                                  {"h", 40},
                                                  {"caption", "新"}},
                                                 "插入");
    EXPECT_EQ(document.controlCount(1), count + 1);
    EXPECT_TRUE(document.problems().empty());
    document.removeControls({added, {1, 0}});
    EXPECT_EQ(document.controlCount(1), count - 1);
    document.undoStack().undo();
    EXPECT_EQ(document.controlCount(1), count + 1);
}

// A JSON path names a place of the document to read or put a value at; one that does not lead
// there changes nothing.
TEST(TemplateDocument, AValuePutAtAJsonPathIsOneChangeAndABadPathNone) {
    TemplateDocument document;
    QString error;
    ASSERT_TRUE(document.open(test::sourceDir() + "/demo/report/orders-month.rpt", &error))
        << error.toStdString();
    EXPECT_EQ(document.valueAt("$.parameters[1].name").toString(), QStringLiteral("Month"));
    EXPECT_EQ(document.valueAt("$.layout.bands[1].groupBy").toString(), QStringLiteral("apply_dept"));
    EXPECT_TRUE(document.valueAt("$.parameters[9]").isUndefined());
    EXPECT_TRUE(document.valueAt("parameters").isUndefined());
    const struct {
        const char* path;
        QJsonValue value;
        bool put;
    } cases[] = {
        {"$.parameters[2].default", QJsonValue("2"), true},
        {"$.layout.report.printer.copies", QJsonValue(2), true},  // an object made on the way
        {"$.layout.bands[0].controls[1].font.size", QJsonValue(12), true},
        {"$.parameters[4].name", QJsonValue("X"), false},  // past the list's end
        {"$.parameters.name", QJsonValue("X"), false},     // a list is no object
        {"$.tables[0][1]", QJsonValue("X"), false},        // an object is no list
        {"$..x", QJsonValue("X"), false},
        {"$", QJsonValue("X"), false},
    };
    for (const auto& c : cases) {
        const int steps = document.undoStack().count();
        const QByteArray before = document.bytes();
        EXPECT_EQ(document.setAt(QLatin1String(c.path), c.value, QStringLiteral("设置")), c.put) << c.path;
        if (c.put) {
            EXPECT_EQ(document.valueAt(QLatin1String(c.path)), c.value) << c.path;
            EXPECT_EQ(document.undoStack().count(), steps + 1) << c.path;
            EXPECT_TRUE(document.problems().empty())
                << c.path << ": " << document.problems()[0].what.toStdString();
        } else {
            EXPECT_EQ(document.bytes(), before) << c.path;
        }
    }
    // A null value takes the key (the list's element) out.
    ASSERT_TRUE(document.setAt("$.parameters[3]", QJsonValue::Null, QStringLiteral("删除")));
    EXPECT_EQ(document.json().value("parameters").toArray().size(), 3);
    EXPECT_EQ(document.problems().size(), 1u) << "a total or a text still reads ?Until";
    while (document.undoStack().canUndo()) document.undoStack().undo();
    EXPECT_FALSE(document.isModified());
}

// The expression checker's verdict on a text typed for a key, with the template's own names.
TEST(TemplateDocument, AnExpressionTypedIsCheckedAgainstTheTemplatesNames) {
    TemplateDocument document;
    QString error;
    ASSERT_TRUE(document.open(test::sourceDir() + "/demo/report/orders-month.rpt", &error))
        << error.toStdString();
    const ExpressionCheck check(document.json());
    const struct {
        const char* text;
        const char* says;  // "" when it fits
    } cases[] = {
        {"", ""},
        {"addMonths(?Month, ?Months)", ""},
        {"workers = 0 and 命令.amount > 1000", ""},
        {"#AllHours / #AllOrders", ""},
        {"?Nope + 1", "“?Nope”指向模板里没有的参数"},
        {"other.amount > 1", "指向模板里没有的表“other”"},
        {"#Missing > 0", "没有合计“Missing”"},
        {"?Month + 1", "第"},  // a date and a number
        {"workers = ", "第"},  // unfinished
        {"nosuch(1)", "nosuch"},
    };
    for (const auto& c : cases) {
        const QString said = check.problem(QString::fromUtf8(c.text));
        if (*c.says == 0)
            EXPECT_TRUE(said.isEmpty()) << c.text << ": " << said.toStdString();
        else
            EXPECT_TRUE(said.contains(QString::fromUtf8(c.says))) << c.text << ": " << said.toStdString();
    }
    // What a mask makes of a sample, as the engine formats a field.
    EXPECT_EQ(MaskSample::example("#,##0.00"), QStringLiteral("1234.5 → 1,234.50"));
    EXPECT_EQ(MaskSample::example("0"), QStringLiteral("1234.5 → 1235"));
    EXPECT_EQ(MaskSample::example("yyyy-mm-dd hh:nn"), QStringLiteral("2024-03-05 14:30 → 2024-03-05 14:30"));
    EXPECT_EQ(MaskSample::example(""), QString());
    for (const QString& mask : MaskSample::common())
        EXPECT_FALSE(MaskSample::example(mask).isEmpty()) << mask.toStdString();
}

}  // namespace
}  // namespace ostrivan::designer
