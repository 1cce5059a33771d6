// SPDX-License-Identifier: Apache-2.0
#include "runtime/Report.h"

#include <QFileInfo>

#include "app/AnonymousFile.h"
#include "app/Application.h"
#include "app/BoundedText.h"
#include "app/Error.h"
#include "app/WindowsPath.h"
#include "engine/GenerationError.h"
#include "engine/Report.h"
#include "engine/TextMeasurer.h"
#include "windows/ProgressWindow.h"
#include "render/PdfWriter.h"
#include "runtime/Application.h"
#include "runtime/CallLog.h"
#include "runtime/Database.h"
#include "runtime/ParameterFieldDefinitions.h"
#include "runtime/PrintingStatus.h"
#include "templatefile/TemplateExpressions.h"

namespace ostrivan::runtime {

namespace {

// Turns an opened template into pages and prints them, behind automation methods that return a
// Status. Changing a table or a parameter drops the kept pages, so the next page count or print
// goes through pages(), which lays the report out again by way of generating(): read the tables,
// hand the parameter values to the layout, run the engine. The pages go straight into a PDF where
// that works, else into a page store. Inner code throws Error; place() adds the template to it and
// trap() makes it a failed status.
QString kindName(templatefile::TemplateParameter::Kind kind) {
    switch (kind) {
        case templatefile::TemplateParameter::Kind::Number:
            return QStringLiteral("数值");
        case templatefile::TemplateParameter::Kind::Text:
            return QStringLiteral("文本");
        case templatefile::TemplateParameter::Kind::Date:
            return QStringLiteral("日期");
    }
    // The switch has no default, so a kind that no case names ends here with an empty name.
    return {};
}

// Maps a template's kind to the number automation callers send: a Date parameter gives 10, which
// setParameterValue() compares with the type it was given.
int valueTypeOf(templatefile::TemplateParameter::Kind kind) {
    switch (kind) {
        case templatefile::TemplateParameter::Kind::Number:
            return Report::NumberValue;
        case templatefile::TemplateParameter::Kind::Text:
            return Report::TextValue;
        case templatefile::TemplateParameter::Kind::Date:
            return Report::DateValue;
    }
    return 0;
}

}  // namespace

// data_ keeps a reference to definition_ and reads its tables at once, so definition_ must stay
// declared before it: members are built in declaration order and destroyed in reverse.
Report::Report(templatefile::TemplateDefinition definition, Application* application)
    : definition_(std::move(definition)), application_(application), data_(definition_) {
    // One slot per parameter, holding an invalid QVariant until setParameterValue() fills it.
    parameterValues_.resize(definition_.parameters.size());
}

// Defined here, where Application is a complete type: destroying the Ref to it calls its
// release().
Report::~Report() = default;

// *report is assigned after the template has been read, so a failure leaves the caller's reference
// as it was.
Status Report::open(const QString& path, Application* application, Ref<Report>* report) {
    return trapErrors(
        [&] {
            const QString local = isDrivePath(path) ? toLocalPath(path) : path;
            *report = Ref<Report>(new Report(templatefile::readTemplateFile(local), application));
        },
        [](Error&) {});  // the reader names the file itself
}

Error Report::failure(const QString& what) const {
    Error error(what);
    place(error);
    return error;
}

// Changes the error itself, so a handler can add the template and pass the same object on with a
// bare throw.
void Report::place(Error& error) const {
    error.inDocument(QStringLiteral("报表模板"), definition_.path);
}

Status Report::Database(Ref<runtime::Database>* database) {
    CallLog::record(QStringLiteral("Report.Database"));
    *database = Ref<runtime::Database>(new runtime::Database(this));
    return Status::ok();
}

// The collection holds a Ref to this report, so the report lives at least as long as a caller
// keeps the collection.
Status Report::ParameterFields(Ref<ParameterFieldDefinitions>* fields) {
    CallLog::record(QStringLiteral("Report.ParameterFields"));
    *fields = Ref<ParameterFieldDefinitions>(new ParameterFieldDefinitions(this));
    return Status::ok();
}

// Creating the object generates nothing; the work starts when NumberOfPages is asked.
Status Report::PrintingStatus(Ref<runtime::PrintingStatus>* status) {
    CallLog::record(QStringLiteral("Report.PrintingStatus"));
    *status = Ref<runtime::PrintingStatus>(new runtime::PrintingStatus(this));
    return Status::ok();
}

// The location is not examined here: a wrong one shows up at the next read, which dropping the
// pages brings about.
void Report::setTableLocation(int index, const QString& location) {
    data_.setLocation(index, location);
    changed();
}

void Report::deleteTableProperties(int index) {
    data_.deleteProperties(index);
    changed();
}

void Report::addTableProperty(int index, const QString& name, const Variant& value) {
    data_.addProperty(index, name, value);
    changed();
}

// `index` counts from 0 and must be below parameterCount(); messages show it plus 1. The type
// number has to match the parameter's kind first, then the value has to fit. For a Date parameter,
// type 10 with the text 2023-02-30 passes the first test and fails the second, as there is no such
// day. A refused call leaves the old value and the kept pages alone.
Status Report::setParameterValue(int index, const Variant& value, const Variant& valueType) {
    const templatefile::TemplateParameter& p = parameter(index);
    const QString which = QStringLiteral("参数“%1”(第 %2 个)").arg(p.name).arg(index + 1);
    if (valueType.type() != Variant::Type::Int32)
        return Status::failed(
            failure(QStringLiteral("%1的值类型应是整数,不是 %2").arg(which, valueType.shown())));
    if (valueType.toInt() != valueTypeOf(p.kind))
        return Status::failed(failure(QStringLiteral("%1是%2参数(值类型 %3),不能按值类型 %4 设置")
                                          .arg(which, kindName(p.kind))
                                          .arg(valueTypeOf(p.kind))
                                          .arg(valueType.toInt())));
    // Stays invalid unless a case below accepts the value, so one test after the switch covers all
    // kinds.
    QVariant v;
    switch (p.kind) {
        case templatefile::TemplateParameter::Kind::Number:
            if (value.type() == Variant::Type::Int32) v = QVariant(qlonglong(value.toInt()));
            break;
        case templatefile::TemplateParameter::Kind::Text:
            if (value.type() == Variant::Type::Text) v = QVariant(value.toText());
            break;
        case templatefile::TemplateParameter::Kind::Date:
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

Report::TableCheck Report::checkTable(int index) {
    return data_.check(index, templatefile::parameterValues(definition_, parameterValues_));
}

// The order matters. The values are resolved once, so the queries and the layout work with the
// same ones; the read binds new queries to the engine's report; `layOut` runs last, when both are
// in place.
void Report::generating(const std::function<void(int)>& onRowsRead, const std::function<void()>& layOut) {
    try {
        const std::vector<QVariant> current = templatefile::parameterValues(definition_, parameterValues_);
        data_.read(current, onRowsRead);
        // Text in the layout shows the parameters' current values by name.
        definition_.report->parameters.clear();
        for (int i = 0; i < parameterCount(); ++i)
            definition_.report->parameters.insert(parameter(i).name, current[size_t(i)]);
        layOut();
    } catch (Error& e) {
        // Passed on as it is: a generation's error keeps the pages laid out until then (or until
        // a viewer's stop).
        place(e);
        throw;
    }
}

// Generates on each call and leaves pages_ alone, so it neither uses nor replaces the pages kept
// for printing.
engine::Document Report::generate(const QPaintDevice& device, const engine::GenerateOptions& options,
                                  const std::function<void(int)>& onRowsRead) {
    engine::Document document;
    generating(onRowsRead, [&] { document = engine::generate(*definition_.report, device, options); });
    return document;
}

// Gives up in two cases: at the start when the layout shows the page count, since pages are
// written and released before the total is known, and midway when the PDF stream refuses a page.
// `options` is a copy, so the callback set here does not reach the caller's second attempt.
bool Report::layOutAsPdf(ReportPrinter::Pages& into, engine::GenerateOptions options) {
    if (engine::showsPageCount(*definition_.report)) return false;
    into.pdf = std::make_unique<AnonymousFile>(QStringLiteral("报表的 PDF"));
    AnonymousFile& file = *into.pdf;
    qint64& size = into.pdfSize;
    // `size` is also the offset of the next write: after chunks of 100 and 50 bytes, the next one
    // goes to 150.
    render::PdfStream pdf(jobTitle(), [&file, &size](const char* data, qsizetype n) {
        file.write(size, data, n);
        size += n;
    });
    // The next page to write, kept between callbacks because `finished` is a running total: with 2
    // written and 5 finished, indexes 2, 3 and 4 are written.
    int written = 0;
    bool needsQt = false;
    options.onPagesDone = [&](engine::Document& laidOut, int finished) {
        for (; written < finished; ++written) {
            if (!pdf.addPage(laidOut, written)) {
                needsQt = true;
                // Throwing is how the callback stops the engine; needsQt lets the handler below
                // tell this stop from a real failure, which is passed on.
                throw Error(QStringLiteral("PDF 需要经 Qt 写出"));
            }
            laidOut.releasePagesBefore(written + 1);
        }
        pdf.releaseUnheld();
    };
    engine::Document document;
    try {
        generating({}, [&] { document = engine::generate(*definition_.report, engine::measuringDevice(), options); });
    } catch (const Error&) {
        if (needsQt) return false;
        throw;
    }
    into.count = document.pageCount();
    into.paper = document.page.sizeMm();
    if (into.count > 0) pdf.finish(document);
    return true;
}

// A store serves both kinds of request, a PDF just those with `stored` false. So a range print
// after a page count may generate again, while a full print after a range reuses the store. The
// reference returned holds until the pages are dropped or made again.
const ReportPrinter::Pages& Report::pages(bool stored) {
    if (!pages_ || (stored && !pages_->stored)) {
        // Dropped before the new pages are made, so two sets are not held at once, and a
        // generation that throws leaves none behind for the next call to mistake for current.
        pages_.reset();
        windows::ProgressWindow progress(jobTitle());
        engine::GenerateOptions options;
        options.onPage = [&progress](int page) { progress.setPage(page); };
        // Measured on the device of print and PDF, as the built-in route's pages are. Each page
        // goes into the PDF as it ends, or is kept compactly in a store: a long report costs what
        // a page does, not what the report does.
        auto made = std::make_unique<ReportPrinter::Pages>();
        if (stored || !layOutAsPdf(*made, options)) {
            // Starts from an empty set, because a PDF attempt stopped midway has left its file and
            // size in the old one.
            made = std::make_unique<ReportPrinter::Pages>();
            made->stored = std::make_unique<engine::StoredDocument>();
            engine::StoredDocument& into = *made->stored;
            generating({}, [&] { engine::generateInto(into, *definition_.report, engine::measuringDevice(), options); });
            made->count = into.pageCount();
            made->paper = into.frame.page.sizeMm();
        }
        pages_ = std::move(made);
    }
    return *pages_;
}

Status Report::pageCount(int* count) {
    return trap([&] {
        ensureApplication();
        *count = pages().count;
    });
}

// With no layout title, a template named invoice.v2.json and parameter 1 set to 42, the title is
// "invoice.v2 42". The slot set by a caller is what counts here: a default from the template is
// not added.
QString Report::jobTitle() const {
    QString title = definition_.report->title;
    if (title.isEmpty()) title = QFileInfo(definition_.path).completeBaseName();
    if (!parameterValues_.empty() && parameterValues_[0].isValid())
        title += u' ' + parameterValues_[0].toString();
    return bounded(title, kTitleLength);
}

// Types must match exactly, so an integer 1 for `prompt` is refused, not read as true. The page
// range and the copies are passed on without a check here.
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
        // The request is filled by position, so this order has to follow the fields of
        // ReportPrinter::Request.
        print({prompt.toBool(), copies.toInt(), collated.toBool(), firstPage.toInt(), lastPage.toInt()});
    });
}

// The printer gets a callback in place of the pages: nothing is generated until it asks, and it
// chooses between the stored form and the PDF.
void Report::print(const PrintRequest& request) {
    try {
        printer_.print(
            request, [this](bool stored) -> const ReportPrinter::Pages& { return pages(stored); }, jobTitle(),
            *definition_.report);
    } catch (Error& e) {
        place(e);
        throw;
    }
}

// Kept pages survive a new choice of printer, because they are measured on
// engine::measuringDevice(), not on the printer.
Status Report::PrinterSetup(qintptr windowHandle) {
    CallLog::record(QStringLiteral("Report.PrinterSetup(%1)").arg(windowHandle));
    return trap([&] { printer_.setup(windowHandle); });
}

}  // namespace ostrivan::runtime
