/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

#include "designer/TemplateDocument.h"

namespace ostrivan::designer {

// The template as it is now checked against the database of a data link file, as
// `ostrivan-print --template FILE --check` checks a file (the template route's own check,
// templ::TemplateProblems): every table read once, the layout's fields and expressions matched
// against what they give. The document is written beside its file for the check (its pictures
// and subreport files are found from there) and removed again.
class DatabaseCheck {
public:
    // Every problem, each with its JSON path; none when the template would print. `id` is
    // parameter field 1's value (empty: a neutral one).
    static std::vector<DesignProblem> run(const TemplateDocument& document, const QString& dataLinkFile,
                                          const QString& id);
    // The same for a template's bytes and the folder of its file (empty: none yet), on any thread
    // (one check at a time: a second waits for the first); a cancel of the thread's reads
    // (data::QueryCancel) ends it, its problems then meaning nothing.
    static std::vector<DesignProblem> run(const QByteArray& bytes, const QString& folder,
                                          const QString& dataLinkFile, const QString& id);
};

}  // namespace ostrivan::designer
