/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Document.h"
#include "engine/Generation.h"
#include "engine/PageStore.h"
#include "delivery/PrintDestination.h"
#include "runtime/Object.h"
#include "runtime/Ref.h"
#include "runtime/ReportData.h"
#include "runtime/ReportPrinter.h"
#include "runtime/Status.h"
#include "runtime/Variant.h"
#include "templatefile/TemplateFile.h"

class QPaintDevice;

namespace ostrivan::runtime {

class Application;
class Database;
class ParameterFieldDefinitions;
class PrintingStatus;

// A report opened from a template: its tables (where they read), its parameter fields (their
// current values), and the pages of its last generation. Every automation operation returns a
// Status; a failure's description names the template and what is wrong.
class Report : public Object {
public:
    // Reads the template at `path` (strict: a malformed file is a failed status naming the file,
    // the JSON path and the fault).
    static Status open(const QString& path, Application* application, Ref<Report>* report);

    QString kind() const override { return QStringLiteral("Report"); }

    // --- automation ---
    Status Database(Ref<runtime::Database>* database);
    Status ParameterFields(Ref<ParameterFieldDefinitions>* fields);
    Status PrintingStatus(Ref<runtime::PrintingStatus>* status);
    // print() for automation: Boolean, integer, Boolean, integer, integer.
    Status PrintOut(const Variant& prompt, const Variant& copies, const Variant& collated,
                    const Variant& firstPage, const Variant& lastPage);
    // Qt's printer dialog over the CUPS destinations, owned by the window `windowHandle` (0: none);
    // the choice is this report's printer for its later PrintOut. Cancelling keeps the old one.
    Status PrinterSetup(qintptr windowHandle);

    // --- the cores: plain calls that throw ostrivan::Error (naming the template) ---
    using PrintRequest = ReportPrinter::Request;
    // Prints pages firstPage..lastPage (1-based, inclusive), `copies` times, on the printer chosen
    // in PrinterSetup, else OSTRIVAN_PRINTER, else the CUPS default. `prompt` asks with the printer
    // dialog first (cancelled: nothing printed).
    void print(const PrintRequest& request);
    // A new generation over freshly read data, measured for `device`; `onRowsRead` is told the
    // rows read so far, after each table.
    engine::Document generate(const QPaintDevice& device, const engine::GenerateOptions& options = {},
                              const std::function<void(int rowsRead)>& onRowsRead = {});
    QString templatePath() const { return definition_.path; }
    const templatefile::TemplateDefinition& definition() const { return definition_; }
    // The printer PrinterSetup chose (empty: none chosen).
    std::optional<delivery::PrintDestination> chosenPrinter() const { return printer_.chosen(); }
    // The engine's report of this template (layout, bindings), for tests and the viewer.
    engine::Report& engineReport() { return *definition_.report; }

    // --- what the report's sub-objects reach ---
    using Property = ReportData::Property;
    int tableCount() const { return int(definition_.tables.size()); }
    const templatefile::TemplateTable& table(int index) const { return definition_.tables[size_t(index)]; }
    QString tableLocation(int index) const { return data_.location(index); }
    void setTableLocation(int index, const QString& location);
    const std::vector<Property>& tableProperties(int index) const { return data_.properties(index); }
    void deleteTableProperties(int index);
    void addTableProperty(int index, const QString& name, const Variant& value);
    int parameterCount() const { return int(definition_.parameters.size()); }
    const templatefile::TemplateParameter& parameter(int index) const {
        return definition_.parameters[size_t(index)];
    }
    // The value types SetCurrentValue takes: 7 number, 10 date (text yyyy-MM-dd), 12 text.
    enum ValueType { NumberValue = 7, DateValue = 10, TextValue = 12 };
    Status setParameterValue(int index, const Variant& value, const Variant& valueType);
    QVariant parameterValue(int index) const { return parameterValues_[size_t(index)]; }
    Status pageCount(int* pages);
    // For the template check (TemplateCheck.h): reads table `index` once, as a generation would
    // (a parameter without a value takes a neutral one of its kind), and says what is wrong where
    // (ReportData::check).
    using TableCheck = ReportData::TableCheck;
    TableCheck checkTable(int index);
    // A failure of this report: the error `what`, in this report's template ("报表模板 <path>:<what>").
    Error failure(const QString& what) const;
    // Adds this report's template to an error that passes through it.
    void place(Error& error) const;
    // Runs an automation method's body: an ostrivan::Error it throws is a failed status (place()).
    template <class Body>
    Status trap(Body&& body) const {
        return trapErrors(std::forward<Body>(body), [this](Error& e) { place(e); });
    }

private:
    explicit Report(templatefile::TemplateDefinition definition, Application* application);
    ~Report() override;

    // Reads the tables afresh, gives the layout the parameters' values and runs `layOut`; errors
    // name the template.
    void generating(const std::function<void(int)>& onRowsRead, const std::function<void()>& layOut);
    // The pages of the current data and parameters, generated when something changed.
    // `stored`: the pages in a store (a print of a range or copies).
    const ReportPrinter::Pages& pages(bool stored = false);
    // All pages streamed into a PDF as they are laid out; false (nothing kept) when a page count
    // or a face only Qt embeds needs the pages themselves.
    bool layOutAsPdf(ReportPrinter::Pages& into, engine::GenerateOptions options);
    void changed() { pages_.reset(); }
    // The layout's title (else the template's base name) and parameter 1's value, bounded as every
    // job's title is.
    QString jobTitle() const;

    templatefile::TemplateDefinition definition_;
    Ref<Application> application_;
    ReportData data_;  // reads definition_'s tables
    std::vector<QVariant> parameterValues_;
    std::unique_ptr<ReportPrinter::Pages> pages_;
    ReportPrinter printer_;
};

}  // namespace ostrivan::runtime
