/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "data/SqlText.h"
#include "engine/Report.h"
#include "engine/expression/Expression.h"

namespace ostrivan::templatefile {

// A parameter field of a template, by position (1 = the first in the file).
struct TemplateParameter {
    enum class Kind { Number, Text, Date };
    QString name;
    Kind kind = Kind::Number;
    // The value when the caller gives none, worked out from the parameters before it
    // ("addMonths(?Month, 1)"); none: no value until the caller gives one.
    std::shared_ptr<engine::Expression> defaultValue;
};

// A condition of an ordinary table: the row's `field` equals the value of parameter `parameter`.
struct TemplateFilter {
    QString field;
    int parameter = 0;  // index into the template's parameters
};

// A table of a template. An ordinary table reads the table or view its location names, filtered
// by its conditions; a command table runs its own statement, its "?" bound to its parameters.
struct TemplateTable {
    QString name;
    QString location;
    QString sql;
    std::vector<int> sqlParameters;  // indexes into the template's parameters, one per "?"
    std::vector<TemplateFilter> where;
    QStringList orderBy;
    bool isCommand() const;
};

// A report template as read from its file: the engine's report (its layout) plus its tables and
// parameter fields. docs/template-format.md.
struct TemplateDefinition {
    QString path;
    std::unique_ptr<engine::Report> report;
    std::vector<TemplateTable> tables;
    std::vector<TemplateParameter> parameters;
};

// The type a parameter of this kind has in expressions.
engine::ValueType parameterType(TemplateParameter::Kind kind);

// A command table's statement as a server of `dialect` reads it: one read-only query with as many
// "?" as the table has parameters. `text` is the statement to send (a closing ";" left off), or
// empty with `problem` saying what is wrong (`inParameters`: the count of "?" and parameters differ).
struct CommandReading {
    QString text;
    QString problem;
    bool inParameters = false;
};
CommandReading readCommand(const TemplateTable& table, data::SqlDialect dialect);

// A command table: the name starts with the two characters "命令" or is exactly "Command"
// (letter case counts).
bool isCommandTableName(const QString& name);

// A table or column name from a template or a caller: letters, digits and "_", not starting
// with a digit, optionally qualified by up to two owners ("dbo.v_workers"); at most 128
// characters a part.
bool isPlainIdentifier(const QString& name);

// Reads a template document; errors name `source`, the JSON path and what is wrong.
// Pictures are looked up in `baseDir`.
TemplateDefinition readTemplate(const QByteArray& json, const QString& source, const QString& baseDir);

// The most a template file may hold (the shipped one has about 10 KB).
inline constexpr qint64 kMaxTemplateBytes = 4 * 1024 * 1024;

// The same from a file; an unreadable file, or one larger than kMaxTemplateBytes, is an error
// naming it.
TemplateDefinition readTemplateFile(const QString& path);

}  // namespace ostrivan::templatefile
