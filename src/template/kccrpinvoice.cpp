// SPDX-License-Identifier: Apache-2.0
#include "template/kccrpinvoice.h"

#include <QFileInfo>

#include <memory>

#include "app/Application.h"
#include "app/BoundedText.h"
#include "app/CallTrace.h"
#include "app/Error.h"
#include "app/ErrorDisplay.h"
#include "app/IntegerText.h"
#include "runtime/Application.h"
#include "runtime/CallLog.h"
#include "runtime/ConnectionProperties.h"
#include "runtime/Database.h"
#include "runtime/DatabaseTable.h"
#include "runtime/DatabaseTables.h"
#include "runtime/ParameterFieldDefinition.h"
#include "runtime/ParameterFieldDefinitions.h"
#include "runtime/PrintingStatus.h"
#include "runtime/Report.h"
#include "runtime/TemplateCheck.h"
#include "template/DesignerSettings.h"
#include "template/crystalshow.h"

namespace ostrivan::templ {

using runtime::check;
using runtime::Ref;
using runtime::Variant;

TFrmKCcrpinvoice* FrmKCcrpinvoice = nullptr;

namespace {

// Step 9 without DirectPrint: the preview window Tfrmcryshow (crystalshow), shown modally with
// the report handed over by SetViewerReport, released once the user has closed it.
void showPreview(runtime::Report& report) {
    // No display, or not the application object's thread: a clear error before any window.
    requireWindows(QStringLiteral("报表预览窗口"));
    Tfrmcryshow window;
    SetViewerReport(&report);
    window.ShowModal();
}

// Empty when a plain file stands at `path`; else the missing-template notice, and where something
// else stands there (a folder, a FIFO), what it is. A FIFO or a device is never opened: opening
// one waits for a writer or never ends.
QString missingTemplate(const QString& path) {
    const QFileInfo info(path);
    if (info.isFile()) return {};
    const QString notice = path + QStringLiteral("文件不存在!");
    if (!info.exists()) return notice;
    return notice + (info.isDir() ? QStringLiteral("(这是一个文件夹,不是文件)") : QStringLiteral("(不是普通文件)"));
}

}  // namespace

TFrmKCcrpinvoice::TFrmKCcrpinvoice() {
    FrmKCcrpinvoice = this;
    runtime::CallLog::record(QStringLiteral("new TFrmKCcrpinvoice"));
}

TFrmKCcrpinvoice::~TFrmKCcrpinvoice() {
    Application1.disconnect();
    if (FrmKCcrpinvoice == this) FrmKCcrpinvoice = nullptr;
    runtime::CallLog::record(QStringLiteral("free TFrmKCcrpinvoice"));
}

QString templatePath(const QString& ReportName) {
    // The host's folder up to and including its last separator, then report/<name>.rpt.
    const QString exe = hostExecutablePath();
    const QString folder = exe.left(exe.lastIndexOf(u'/') + 1);
    return folder + QStringLiteral("report/") + ReportName + QStringLiteral(".rpt");
}

namespace {

// Step 6: every table gets the two connection properties; a table that is not a command table
// reads the table or view of its own name.
void pointTables(runtime::Report& report, const QString& DataLinkFile, Ref<runtime::Database>& database,
                 Ref<runtime::DatabaseTables>& tables, Ref<runtime::DatabaseTable>& table,
                 Ref<runtime::ConnectionProperties>& properties) {
    int tableCount = 0;
    check(report.Database(&database));
    check(database->Tables(&tables));
    check(tables->Count(&tableCount));
    for (int position = 1; position <= tableCount; ++position) {
        check(tables->Item(position, &table));
        check(table->ConnectionProperties(&properties));
        check(properties->DeleteAll());
        check(properties->Add(QStringLiteral("Provider"), Variant(QStringLiteral("SQLOLEDB"))));
        check(properties->Add(QStringLiteral("Microsoft Data Link File"), Variant(DataLinkFile)));
        QString name;
        check(table->Name(&name));
        // A command table reads through its own statement; any other table reads itself by name.
        if (!templatefile::isCommandTableName(name)) check(table->SetLocation(name));
    }
}

// The position of the parameter field named `name`; a name the template lacks is an error naming
// the fields it has.
int parameterPosition(runtime::Report& report, const QString& name) {
    Ref<runtime::ParameterFieldDefinitions> fields;
    check(report.ParameterFields(&fields));
    int count = 0;
    check(fields->Count(&count));
    QStringList names;
    for (int position = 1; position <= count; ++position) {
        Ref<runtime::ParameterFieldDefinition> field;
        check(fields->Item(position, &field));
        QString own;
        check(field->Name(&own));
        if (own == name) return position;
        names << own;
    }
    throw report.failure(
        QStringLiteral("模板没有名为“%1”的参数字段(它有:%2)")
            .arg(bounded(name), names.isEmpty() ? QStringLiteral("没有参数字段") : names.join(u'、')));
}

// A designer's value for parameter field `position` (not field 1, which takes the work-order id),
// converted to the field's kind; a value that does not fit is an error saying which.
void setDesignerParameter(runtime::Report& report, int position, const QString& name, const QString& value) {
    Ref<runtime::ParameterFieldDefinitions> fields;
    Ref<runtime::ParameterFieldDefinition> field;
    check(report.ParameterFields(&fields));
    check(fields->Item(position, &field));
    {
        if (position == 1)
            throw report.failure(QStringLiteral("参数“%1”是第 1 个参数字段,它取维修单号(--id)").arg(name));
        int type = 0;
        check(field->ValueType(&type));
        if (type == runtime::Report::NumberValue) {
            // A number field takes a 32-bit integer, read by the host's rules for ids; what does
            // not convert is said in the words of the other kinds' values.
            int number = 0;
            try {
                number = strToInt(value);
            } catch (const Error&) {
                throw report.failure(
                    QStringLiteral("参数“%1”(第 %2 个)是数值参数,值 “%3” 不合用(应是 -2147483648 到 2147483647 之间的整数)")
                        .arg(name)
                        .arg(position)
                        .arg(bounded(value)));
            }
            check(field->SetCurrentValue(Variant(number), Variant(type)));
        } else {
            check(field->SetCurrentValue(Variant(value), Variant(type)));
        }
    }
}

}  // namespace

std::vector<runtime::TemplateProblem> TemplateProblems(const QString& path, const QString& MaintainId,
                                                       const QString& DataLinkFile,
                                                       const QList<QPair<QString, QString>>& parameters) {
    std::vector<runtime::TemplateProblem> problems;
    auto trying = [&](const QString& where, const auto& body) {
        try {
            body();
        } catch (const Error& e) {
            // The lines are headed by the template's path already.
            problems.push_back({e.jsonPath().isEmpty() ? where : e.jsonPath(), e.messageInside()});
        }
    };
    if (const QString missing = missingTemplate(path); !missing.isEmpty()) {
        problems.push_back({QStringLiteral("$"), missing});
    } else {
        ensureApplication();
        Ref<runtime::Application> application = runtime::Application::runningOrNew();
        Ref<runtime::Report> report;
        const runtime::Status opened = application->OpenReport(path, &report);
        if (opened.isFailed()) {
            problems.push_back(runtime::readingProblem(*opened.error()));
        } else {
            Ref<runtime::Database> database;
            Ref<runtime::DatabaseTables> tables;
            Ref<runtime::DatabaseTable> table;
            Ref<runtime::ConnectionProperties> properties;
            pointTables(*report, DataLinkFile, database, tables, table, properties);
            if (!MaintainId.isEmpty())
                trying(QStringLiteral("$.parameters[0]"), [&] {
                    Ref<runtime::ParameterFieldDefinitions> fields;
                    Ref<runtime::ParameterFieldDefinition> field;
                    check(report->ParameterFields(&fields));
                    check(fields->Item(1, &field));
                    check(field->SetCurrentValue(Variant(strToInt(MaintainId)),
                                                 Variant(runtime::Report::NumberValue)));
                });
            for (const QPair<QString, QString>& given : parameters) {
                // Named, not bound: a lambda cannot capture a structured binding in C++17.
                const QString& name = given.first;
                const QString& value = given.second;
                int position = 0;
                trying(QStringLiteral("$.parameters"), [&] { position = parameterPosition(*report, name); });
                if (position > 0)
                    trying(QStringLiteral("$.parameters[%1]").arg(position - 1),
                           [&] { setDesignerParameter(*report, position, name, value); });
            }
            for (runtime::TemplateProblem& p : runtime::checkTemplate(*report))
                problems.push_back(std::move(p));
        }
    }
    return problems;
}

namespace {

// The designer's check: nothing printed; every problem found, one line each with its JSON path.
void checkReportTemplate(const QString& path, const QString& MaintainId, const QString& DataLinkFile,
                         const DesignerSettings& designer) {
    const std::vector<runtime::TemplateProblem> problems =
        TemplateProblems(path, MaintainId, DataLinkFile, designer.parameters);
    if (problems.empty()) return;
    QStringList lines;
    for (const runtime::TemplateProblem& p : problems) lines << p.line();
    throw Error(QStringLiteral("报表模板 %1 有 %2 个问题:\n%3")
                    .arg(path)
                    .arg(problems.size())
                    .arg(lines.join(u'\n')));
}

}  // namespace

void PrintReportTemplate(const QString& MaintainId, const QString& ReportName, bool DirectPrint,
                         const QString& DataLinkFile) {
    const DesignerSettings designer = DesignerSettings::fromEnvironment();
    const QString path = designer.templateFile.isEmpty() ? templatePath(ReportName) : designer.templateFile;
    if (CallTrace* trace = CallTrace::current()) trace->setLayout(path);
    if (designer.check) {
        checkReportTemplate(path, MaintainId, DataLinkFile, designer);
        return;
    }
    if (const QString missing = missingTemplate(path); !missing.isEmpty()) {
        // A caller that must know nothing printed (ostrivan-print) asks for an error instead.
        if (designer.templateRequired) throw Error(missing);
        // The one notice the run composes itself; the call still ends normally.
        showInfoMessage(path + QStringLiteral("文件不存在!"));
        return;
    }
    ensureApplication();
    // Declared before the holder, so that on every way out the holder (and with it the
    // connection to the application object) goes first, then the report and the rest.
    Ref<runtime::PrintingStatus> printing;
    Ref<runtime::ParameterFieldDefinition> parameter;
    Ref<runtime::ParameterFieldDefinitions> parameters;
    Ref<runtime::ConnectionProperties> properties;
    Ref<runtime::DatabaseTable> table;
    Ref<runtime::DatabaseTables> tables;
    Ref<runtime::Database> database;
    Ref<runtime::Report> report;
    auto holder = std::make_unique<TFrmKCcrpinvoice>();

    check(holder->Application1->OpenReport(path, &report));
    pointTables(*report, DataLinkFile, database, tables, table, properties);
    const int id = strToInt(MaintainId);
    check(report->ParameterFields(&parameters));
    check(parameters->Item(1, &parameter));
    check(parameter->SetCurrentValue(Variant(id), Variant(runtime::Report::NumberValue)));
    // The designer's values for the other fields (ostrivan-print --param).
    for (const auto& [name, value] : designer.parameters)
        setDesignerParameter(*report, parameterPosition(*report, name), name, value);
    if (DirectPrint) {
        int pages = 0;
        check(report->PrintingStatus(&printing));
        check(printing->NumberOfPages(&pages));
        check(report->PrintOut(Variant(false), Variant(1), Variant(false), Variant(1), Variant(pages)));
    } else {
        showPreview(*report);
    }
    holder.reset();
}

}  // namespace ostrivan::templ
