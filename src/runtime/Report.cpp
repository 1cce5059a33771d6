#include "runtime/Report.h"

#include <QFileInfo>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QPrinter>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QWidget>

#include "app/Application.h"
#include "app/BoundedText.h"
#include "app/Error.h"
#include "app/RunningCode.h"
#include "app/WindowsPath.h"
#include "data/ADOConnection.h"
#include "data/ADOQuery.h"
#include "data/ReadTransaction.h"
#include "data/Statements.h"
#include "engine/GenerationError.h"
#include "engine/PageSelection.h"
#include "engine/Report.h"
#include "engine/TextMeasurer.h"
#include "delivery/PdfDelivery.h"
#include "windows/ProgressWindow.h"
#include "runtime/Application.h"
#include "runtime/CallLog.h"
#include "runtime/Database.h"
#include "runtime/ParameterFieldDefinitions.h"
#include "runtime/PrintingStatus.h"
#include "runtime/TemplateExpressions.h"

namespace ostrivan::runtime {

namespace {

const QString kDataLinkProperty = QStringLiteral("Microsoft Data Link File");

QString kindName(TemplateParameter::Kind kind) {
    switch (kind) {
        case TemplateParameter::Kind::Number:
            return QStringLiteral("数值");
        case TemplateParameter::Kind::Text:
            return QStringLiteral("文本");
        case TemplateParameter::Kind::Date:
            return QStringLiteral("日期");
    }
    return {};
}

int valueTypeOf(TemplateParameter::Kind kind) {
    switch (kind) {
        case TemplateParameter::Kind::Number:
            return Report::NumberValue;
        case TemplateParameter::Kind::Text:
            return Report::TextValue;
        case TemplateParameter::Kind::Date:
            return Report::DateValue;
    }
    return 0;
}

}  // namespace

Report::Report(TemplateDefinition definition, Application* application)
    : definition_(std::move(definition)), application_(application) {
    tables_.resize(definition_.tables.size());
    for (size_t i = 0; i < tables_.size(); ++i) tables_[i].location = definition_.tables[i].location;
    parameterValues_.resize(definition_.parameters.size());
}

Report::~Report() {
    // The engine's report points at the queries; unbind before they go.
    for (const TemplateTable& table : definition_.tables) definition_.report->setDataSet(table.name, nullptr);
}

Status Report::open(const QString& path, Application* application, Ref<Report>* report) {
    return trapErrors(
        [&] {
            const QString local = isDrivePath(path) ? toLocalPath(path) : path;
            *report = Ref<Report>(new Report(readTemplateFile(local), application));
        },
        [](const QString& what) { return what; });
}

QString Report::failure(const QString& what) const {
    if (what.startsWith(QStringLiteral("报表模板 ") + bounded(definition_.path))) return what;
    return QStringLiteral("报表模板 %1:%2").arg(bounded(definition_.path), what);
}

Status Report::Database(Ref<runtime::Database>* database) {
    CallLog::record(QStringLiteral("Report.Database"));
    *database = Ref<runtime::Database>(new runtime::Database(this));
    return Status::ok();
}

Status Report::ParameterFields(Ref<ParameterFieldDefinitions>* fields) {
    CallLog::record(QStringLiteral("Report.ParameterFields"));
    *fields = Ref<ParameterFieldDefinitions>(new ParameterFieldDefinitions(this));
    return Status::ok();
}

Status Report::PrintingStatus(Ref<runtime::PrintingStatus>* status) {
    CallLog::record(QStringLiteral("Report.PrintingStatus"));
    *status = Ref<runtime::PrintingStatus>(new runtime::PrintingStatus(this));
    return Status::ok();
}

void Report::setTableLocation(int index, const QString& location) {
    tables_[size_t(index)].location = location;
    changed();
}

void Report::deleteTableProperties(int index) {
    tables_[size_t(index)].properties.clear();
    connections_.clear();
    changed();
}

void Report::addTableProperty(int index, const QString& name, const Variant& value) {
    std::vector<Property>& properties = tables_[size_t(index)].properties;
    for (Property& p : properties)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
            p.value = value;
            changed();
            return;
        }
    properties.push_back({name, value});
    changed();
}

Status Report::setParameterValue(int index, const Variant& value, const Variant& valueType) {
    const TemplateParameter& p = parameter(index);
    const QString which = QStringLiteral("参数“%1”(第 %2 个)").arg(p.name).arg(index + 1);
    if (valueType.type() != Variant::Type::Int32)
        return Status::failed(
            failure(QStringLiteral("%1的值类型应是整数,不是 %2").arg(which, valueType.shown())));
    if (valueType.toInt() != valueTypeOf(p.kind))
        return Status::failed(failure(QStringLiteral("%1是%2参数(值类型 %3),不能按值类型 %4 设置")
                                          .arg(which, kindName(p.kind))
                                          .arg(valueTypeOf(p.kind))
                                          .arg(valueType.toInt())));
    QVariant v;
    switch (p.kind) {
        case TemplateParameter::Kind::Number:
            if (value.type() == Variant::Type::Int32) v = QVariant(qlonglong(value.toInt()));
            break;
        case TemplateParameter::Kind::Text:
            if (value.type() == Variant::Type::Text) v = QVariant(value.toText());
            break;
        case TemplateParameter::Kind::Date:
            if (value.type() == Variant::Type::Text) {
                const QDate d = QDate::fromString(value.toText(), Qt::ISODate);
                if (d.isValid()) v = QVariant(d);
            }
            break;
    }
    if (!v.isValid())
        return Status::failed(
            failure(QStringLiteral("%1是%2参数,值 %3 不合用").arg(which, kindName(p.kind), value.shown())));
    parameterValues_[size_t(index)] = v;
    changed();
    return Status::ok();
}

data::ADOConnection& Report::connectionFor(int index) {
    const TemplateTable& t = table(index);
    const Property* link = nullptr;
    for (const Property& p : tables_[size_t(index)].properties)
        if (p.name.compare(kDataLinkProperty, Qt::CaseInsensitive) == 0) link = &p;
    if (!link)
        throw Error(
            QStringLiteral("表“%1”没有连接属性“%2”,不知道从哪个数据库读取").arg(t.name, kDataLinkProperty));
    if (link->value.type() != Variant::Type::Text)
        throw Error(QStringLiteral("表“%1”的连接属性“%2”应是文本,不是 %3")
                        .arg(t.name, kDataLinkProperty, link->value.shown()));
    const QString path = link->value.toText().trimmed();
    if (path.isEmpty())
        throw Error(QStringLiteral("表“%1”的数据链接文件(连接属性“%2”)为空").arg(t.name, kDataLinkProperty));
    auto found = connections_.find(path);
    if (found != connections_.end()) return *found->second;
    auto connection = std::make_unique<data::ADOConnection>();
    connection->setLoginPrompt(false);
    connection->setDataLinkFile(path);
    try {
        connection->open();
    } catch (const Error& e) {
        throw Error(QStringLiteral("表“%1”:%2").arg(t.name, e.message()));
    }
    return *connections_.emplace(path, std::move(connection)).first->second;
}

QString Report::statementFor(int index, data::ADOConnection& connection, QVariantList* values) const {
    const TemplateTable& t = table(index);
    const std::vector<QVariant> current = parameterValues(definition_, parameterValues_);
    auto valueOf = [&](int parameterIndex) {
        const QVariant v = current[size_t(parameterIndex)];
        if (!v.isValid() && checking_) {
            switch (parameter(parameterIndex).kind) {
                case TemplateParameter::Kind::Number:
                    return QVariant(qlonglong(0));
                case TemplateParameter::Kind::Text:
                    return QVariant(QStringLiteral(""));
                case TemplateParameter::Kind::Date:
                    return QVariant(QDate(1900, 1, 1));
            }
        }
        if (!v.isValid())
            throw Error(QStringLiteral("表“%1”要用的参数“%2”(第 %3 个)没有值")
                            .arg(t.name, parameter(parameterIndex).name)
                            .arg(parameterIndex + 1));
        return v;
    };
    if (t.isCommand()) {
        for (int p : t.sqlParameters) values->append(valueOf(p));
        return data::commandStatement(t.sql, connection.database());
    }
    const QString location = tables_[size_t(index)].location;
    if (!isPlainIdentifier(location))
        throw Error(QStringLiteral("表“%1”的位置“%2”不是合法的表名或视图名(只能用字母、数字、下划线和“.”)")
                        .arg(t.name, bounded(location)));
    QStringList fields;
    for (const TemplateFilter& f : t.where) {
        fields << f.field;
        values->append(valueOf(f.parameter));
    }
    return data::selectStatement(location, fields, t.orderBy, connection.database());
}

void Report::readTables(const std::function<void(int)>& onRowsRead) {
    std::vector<std::unique_ptr<data::ADOQuery>> queries;
    // Every connection's reads in one transaction, rolled back when all is read (or on an error).
    std::map<data::ADOConnection*, std::unique_ptr<data::ReadTransaction>> transactions;
    int rows = 0;
    for (int i = 0; i < tableCount(); ++i) {
        const TemplateTable& t = table(i);
        data::ADOConnection& connection = connectionFor(i);
        if (!transactions.count(&connection)) {
            try {
                transactions.emplace(&connection, std::make_unique<data::ReadTransaction>(connection));
            } catch (const Error& e) {
                throw Error(QStringLiteral("表“%1”:%2").arg(t.name, e.message()));
            }
        }
        QVariantList values;
        auto query = std::make_unique<data::ADOQuery>(&connection);
        try {
            query->setSQL(statementFor(i, connection, &values));
        } catch (const Error& e) {
            throw Error(e.message().startsWith(QStringLiteral("表“"))
                            ? e.message()
                            : QStringLiteral("表“%1”:%2").arg(t.name, e.message()));
        }
        query->setParameters(values);
        try {
            query->open();
        } catch (const Error& e) {
            // A server answers nothing more inside a transaction a statement failed in.
            transactions.erase(&connection);
            const QString location = tables_[size_t(i)].location;
            if (!t.isCommand() && !data::databaseHas(connection.database(), location))
                throw Error(QStringLiteral("表“%1”要读的表或视图“%2”在数据库里不存在(%3)")
                                .arg(t.name, bounded(location), connection.target()));
            throw Error(QStringLiteral("表“%1”:%2").arg(t.name, e.message()));
        }
        rows += query->rowCount();
        if (onRowsRead) onRowsRead(rows);
        queries.push_back(std::move(query));
    }
    for (int i = 0; i < tableCount(); ++i)
        definition_.report->setDataSet(table(i).name, queries[size_t(i)].get());
    queries_ = std::move(queries);
}

Report::TableCheck Report::checkTable(int index) {
    TableCheck check;
    const TemplateTable& t = table(index);
    data::ADOConnection* connection = nullptr;
    try {
        connection = &connectionFor(index);
    } catch (const Error& e) {
        check.problems.push_back({QString(), e.message()});
        return check;
    }
    if (!t.isCommand()) {
        const QString location = tables_[size_t(index)].location;
        const QString where = t.location == t.name ? QStringLiteral(".name") : QStringLiteral(".location");
        if (!isPlainIdentifier(location) || !data::databaseHas(connection->database(), location)) {
            check.problems.push_back({where, QStringLiteral("要读的表或视图“%1”在数据库里不存在(%2)")
                                                 .arg(bounded(location), connection->target())});
            return check;
        }
        const QSqlRecord record = connection->database().record(location);
        auto has = [&](const QString& field) { return record.indexOf(field) >= 0; };
        for (size_t j = 0; j < t.where.size(); ++j)
            if (!has(t.where[j].field))
                check.problems.push_back(
                    {QStringLiteral(".where[%1].field").arg(j),
                     QStringLiteral("字段“%1”不在表或视图“%2”中").arg(t.where[j].field, location)});
        for (qsizetype j = 0; j < t.orderBy.size(); ++j)
            if (!has(t.orderBy[j]))
                check.problems.push_back(
                    {QStringLiteral(".orderBy[%1]").arg(j),
                     QStringLiteral("字段“%1”不在表或视图“%2”中").arg(t.orderBy[j], location)});
        if (!check.problems.empty()) return check;
    }
    checking_ = true;
    try {
        data::ReadTransaction reads(*connection);
        QVariantList values;
        data::ADOQuery query(connection);
        query.setSQL(statementFor(index, *connection, &values));
        query.setParameters(values);
        query.open();
        for (int i = 0; i < query.fieldCount(); ++i) {
            check.columns << query.fieldName(i);
            check.kinds.push_back(query.fieldKind(i));
        }
        check.read = true;
    } catch (const Error& e) {
        check.problems.push_back({t.isCommand() ? QStringLiteral(".sql") : QString(), e.message()});
    }
    checking_ = false;
    return check;
}

engine::Document Report::generate(const QPaintDevice& device, const engine::GenerateOptions& options,
                                  const std::function<void(int)>& onRowsRead) {
    try {
        readTables(onRowsRead);
        // Text in the layout shows the parameters' current values by name.
        definition_.report->parameters.clear();
        const std::vector<QVariant> current = parameterValues(definition_, parameterValues_);
        for (int i = 0; i < parameterCount(); ++i)
            definition_.report->parameters.insert(parameter(i).name, current[size_t(i)]);
        return engine::generate(*definition_.report, device, options);
    } catch (const engine::GenerationError& e) {
        // The pages laid out until the error (or a viewer's stop) go with it.
        throw engine::GenerationError(failure(e.message()), e.document());
    } catch (const Error& e) {
        throw Error(failure(e.message()));
    }
}

const engine::Document& Report::pages() {
    if (!pages_) {
        windows::ProgressWindow progress(jobTitle());
        engine::GenerateOptions options;
        options.onPage = [&progress](int page) { progress.setPage(page); };
        // Measured on the device of print and PDF, as the built-in route's pages are.
        pages_ = std::make_shared<const engine::Document>(generate(engine::measuringDevice(), options));
    }
    return *pages_;
}

Status Report::pageCount(int* count) {
    return trap([&] {
        ensureApplication();
        *count = pages().pageCount();
    });
}

QString Report::jobTitle() const {
    QString title = definition_.report->title;
    if (title.isEmpty()) title = QFileInfo(definition_.path).completeBaseName();
    if (!parameterValues_.empty() && parameterValues_[0].isValid())
        title += u' ' + parameterValues_[0].toString();
    return bounded(title, kTitleLength);
}

Status Report::PrintOut(const Variant& prompt, const Variant& copies, const Variant& collated,
                        const Variant& firstPage, const Variant& lastPage) {
    CallLog::record(
        QStringLiteral("Report.PrintOut(%1, %2, %3, %4, %5)")
            .arg(prompt.shown(), copies.shown(), collated.shown(), firstPage.shown(), lastPage.shown()));
    const bool typesOk = prompt.type() == Variant::Type::Boolean && copies.type() == Variant::Type::Int32 &&
                         collated.type() == Variant::Type::Boolean &&
                         firstPage.type() == Variant::Type::Int32 && lastPage.type() == Variant::Type::Int32;
    if (!typesOk)
        return Status::failed(failure(
            QStringLiteral("PrintOut 的参数应是 布尔、整数、布尔、整数、整数,收到 %1, %2, %3, %4, %5")
                .arg(prompt.shown(), copies.shown(), collated.shown(), firstPage.shown(), lastPage.shown())));
    return trap([&] {
        print({prompt.toBool(), copies.toInt(), collated.toBool(), firstPage.toInt(), lastPage.toInt()});
    });
}

void Report::print(const PrintRequest& request) {
    try {
        if (request.copies < 1 || request.copies > 999)
            throw Error(QStringLiteral("份数 %1 应在 1 到 999 之间").arg(request.copies));
        ensureApplication();
        if (request.prompt) {
            setupPrinter(0);
            if (!setupAccepted_) return;  // the user cancelled: nothing to print
        }
        const delivery::PrintDestination destination = chosen_ ? *chosen_ : delivery::resolvePrintDestination();
        const engine::Document& all = pages();
        const int first = request.firstPage, last = request.lastPage, count = all.pageCount();
        if (count == 0) throw Error(QStringLiteral("报表没有可打印的页"));
        if (first < 1 || last < first || last > count)
            throw Error(QStringLiteral("要打印的第 %1 到 %2 页不在报表的第 1 到 %3 页之内")
                            .arg(first)
                            .arg(last)
                            .arg(count));
        const engine::Document* out = &all;
        engine::Document selected;
        if (first != 1 || last != count || request.copies != 1) {
            selected = engine::selectPages(all, first, last, request.copies, request.collated);
            out = &selected;
        }
        delivery::deliverDocument(destination, *out, jobTitle());
    } catch (const Error& e) {
        throw Error(failure(e.message()));
    }
}

Status Report::PrinterSetup(qintptr windowHandle) {
    CallLog::record(QStringLiteral("Report.PrinterSetup(%1)").arg(windowHandle));
    return trap([&] { setupPrinter(windowHandle); });
}

void Report::setupPrinter(qintptr windowHandle) {
    setupAccepted_ = false;
    requireWindows(QStringLiteral("打印机设置对话框"));
    QPrinter printer(QPrinter::HighResolution);
    const std::optional<delivery::PrintDestination> current =
        chosen_ ? chosen_ : std::optional<delivery::PrintDestination>(delivery::resolvePrintDestination());
    if (current->kind == delivery::PrintDestination::Kind::PdfFile) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(current->name);
    } else {
        printer.setPrinterName(current->name);
    }
    QWidget* owner = windowHandle ? QWidget::find(WId(windowHandle)) : nullptr;
    QPrintDialog dialog(&printer, owner);
    dialog.setWindowTitle(QStringLiteral("打印机设置"));
    // The dialog only chooses the printer; nothing prints when it is confirmed.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("确定"));
    int answer = QDialog::Rejected;
    {
        // The host's code may run while the dialog waits for the user.
        HostCodeScope waiting;
        answer = dialog.exec();
    }
    if (answer != QDialog::Accepted) return;
    setupAccepted_ = true;
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        chosen_ = delivery::PrintDestination{delivery::PrintDestination::Kind::PdfFile, printer.outputFileName(),
                                           false};
    else
        chosen_ =
            delivery::PrintDestination{delivery::PrintDestination::Kind::CupsQueue, printer.printerName(), false};
}

}  // namespace ostrivan::runtime
