/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

#include "app/Error.h"

#include <vector>

namespace ostrivan::runtime {

class Report;

// One thing wrong with a template against its database: where in the template (a JSON path such
// as "$.tables[1].where[0].field") and what is wrong there.
struct TemplateProblem {
    QString path;
    QString what;
    // "<path>: <what>" on one line (a server's message of several lines joined), as the
    // designer's check prints it.
    QString line() const { return path + QStringLiteral(": ") + what.simplified(); }
};

// Checks an opened report whose tables are pointed at their database (connection properties,
// locations) and whose parameters have the values the caller knows: every table is read once
// (a parameter without a value takes a neutral one of its kind: 0, "", 1900-01-01), and the
// layout's data fields and texts are matched against the columns the tables give. Returns every
// problem found, in the template's order; none when the report would print. Connects, never
// prints; the problem list is the designer's, so each check appends what it finds and goes on.
std::vector<TemplateProblem> checkTemplate(Report& report);

// A template that cannot be read at all (malformed JSON, an unknown key, a missing picture: the
// reader stops at the first fault) as the one problem it is, at the JSON path the reader's error
// carries ("$" and the whole message when it has none: the file itself is wrong).
TemplateProblem readingProblem(const Error& error);

}  // namespace ostrivan::runtime
