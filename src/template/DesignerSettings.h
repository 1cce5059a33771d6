/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace ostrivan::templ {

// What a report designer asks of the template route through the environment (ostrivan-print's
// --template, --param and --check set it; README.md, "Settings"), since the export's arguments
// are the host's and stay as they are:
//   OSTRIVAN_TEMPLATE             a template file printed instead of report/prjsend.rpt beside the
//                                 host; set, the call takes the template route whatever the INI
//                                 file says
//   OSTRIVAN_TEMPLATE_PARAMETERS  "NAME=VALUE" lines (UTF-8): values of parameter fields other than
//                                 field 1, which the work-order id fills
//   OSTRIVAN_TEMPLATE_CHECK       "1": check the template against its database instead of printing
//   OSTRIVAN_TEMPLATE_REQUIRED    "1": a template that is not there (no plain file at its path) fails
//                                 the call with the notice's text, instead of the notice and a call
//                                 that ends normally with nothing printed (ostrivan-print sets it)
struct DesignerSettings {
    QString templateFile;
    QList<QPair<QString, QString>> parameters;  // name, value as written
    bool check = false;
    bool templateRequired = false;

    // Read afresh for each call; a parameter line without "=" or a name is an error saying which.
    static DesignerSettings fromEnvironment();
    // The route is the template route whatever the INI switch says.
    bool takesTemplateRoute() const { return !templateFile.isEmpty() || check; }
};

}  // namespace ostrivan::templ
