#include "template/kccrpinvoice.h"

#include <QFileInfo>

#include <memory>

#include "app/Application.h"
#include "app/CallTrace.h"
#include "app/Error.h"
#include "app/ErrorDisplay.h"
#include "app/IntegerText.h"
#include "runtime/CallLog.h"
#include "runtime/ConnectionProperties.h"
#include "runtime/Database.h"
#include "runtime/DatabaseTable.h"
#include "runtime/DatabaseTables.h"
#include "runtime/ParameterFieldDefinition.h"
#include "runtime/ParameterFieldDefinitions.h"
#include "runtime/PrintingStatus.h"
#include "runtime/Report.h"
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

void PrintReportTemplate(const QString& MaintainId, const QString& ReportName, bool DirectPrint,
                         const QString& DataLinkFile) {
    const QString path = templatePath(ReportName);
    if (CallTrace* trace = CallTrace::current()) trace->setLayout(path);
    if (!QFileInfo(path).isFile()) {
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
    int tableCount = 0;
    check(report->Database(&database));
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
        if (!runtime::isCommandTableName(name)) check(table->SetLocation(name));
    }
    const int id = strToInt(MaintainId);
    check(report->ParameterFields(&parameters));
    check(parameters->Item(1, &parameter));
    check(parameter->SetCurrentValue(Variant(id), Variant(runtime::Report::NumberValue)));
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
