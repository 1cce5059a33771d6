// SPDX-License-Identifier: Apache-2.0
#include "ReportTables.h"

#include <gtest/gtest.h>

#include "runtime/ConnectionProperties.h"
#include "runtime/Database.h"
#include "runtime/DatabaseTable.h"
#include "runtime/DatabaseTables.h"
#include "runtime/ParameterFieldDefinition.h"
#include "runtime/ParameterFieldDefinitions.h"
#include "runtime/Report.h"
#include "templatefile/TemplateFile.h"

namespace ostrivan::test {

namespace {

// A step of the object model; a refusal fails the test with the runtime's description.
bool done(const runtime::Status& status, const char* step) {
    if (status.succeeded()) return true;
    ADD_FAILURE() << step << ": " << status.description().toStdString();
    return false;
}

}  // namespace

// Stops at the first refused step. Tables before that one keep their new connection, so after
// false the report may be changed in part.
bool pointTablesAt(runtime::Report& report, const QString& dataLinkFile) {
    runtime::Ref<runtime::Database> database;
    runtime::Ref<runtime::DatabaseTables> tables;
    int count = 0;
    // The || chain runs left to right, so each reference is filled before the next step calls
    // through it.
    if (!done(report.Database(&database), "Report.Database") || !done(database->Tables(&tables), "Database.Tables") ||
        !done(tables->Count(&count), "DatabaseTables.Count"))
        return false;
    // Item counts from 1, so a report with three tables is asked for 1, 2 and 3; one with none
    // returns true unchanged.
    for (int position = 1; position <= count; ++position) {
        runtime::Ref<runtime::DatabaseTable> table;
        runtime::Ref<runtime::ConnectionProperties> properties;
        QString name;
        // The old properties go before the new ones are added, so that nothing of the template's
        // saved connection stays beside Provider and the file.
        if (!done(tables->Item(position, &table), "DatabaseTables.Item") ||
            !done(table->ConnectionProperties(&properties), "DatabaseTable.ConnectionProperties") ||
            !done(properties->DeleteAll(), "ConnectionProperties.DeleteAll") ||
            !done(properties->Add(QStringLiteral("Provider"), runtime::Variant(QStringLiteral("SQLOLEDB"))),
                  "ConnectionProperties.Add(Provider)") ||
            !done(properties->Add(QStringLiteral("Microsoft Data Link File"), runtime::Variant(dataLinkFile)),
                  "ConnectionProperties.Add(Microsoft Data Link File)") ||
            !done(table->Name(&name), "DatabaseTable.Name"))
            return false;
        // A command table skips SetLocation and keeps only the new connection. For other tables
        // the name just read is passed back as the location, and a refusal there ends the run.
        if (!templatefile::isCommandTableName(name) &&
            !done(table->SetLocation(name), "DatabaseTable.SetLocation"))
            return false;
    }
    return true;
}

// The && chain asks for the fields, then the field, then sets its value, and returns false at the
// first refusal. The type travels as a Variant of its own beside the value.
bool setParameterField(runtime::Report& report, int index, const runtime::Variant& value, int valueType) {
    runtime::Ref<runtime::ParameterFieldDefinitions> fields;
    runtime::Ref<runtime::ParameterFieldDefinition> field;
    return done(report.ParameterFields(&fields), "Report.ParameterFields") &&
           done(fields->Item(index, &field), "ParameterFieldDefinitions.Item") &&
           done(field->SetCurrentValue(value, runtime::Variant(valueType)), "ParameterFieldDefinition.SetCurrentValue");
}

}  // namespace ostrivan::test
