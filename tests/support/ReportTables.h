/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

#include "runtime/Variant.h"

namespace ostrivan::runtime {
class Report;
}

namespace ostrivan::test {

// Points every table of `report` at `dataLinkFile` as the template run does: its connection
// properties become Provider SQLOLEDB and the file as "Microsoft Data Link File", and an ordinary
// table reads itself by name. A step the object model refuses fails the test; false then.
bool pointTablesAt(runtime::Report& report, const QString& dataLinkFile);

// Sets parameter field `index` (1 = the first) to `value` of `valueType`, as the run sets the
// order's id. A report without that field, or a refused value, fails the test; false then.
bool setParameterField(runtime::Report& report, int index, const runtime::Variant& value, int valueType);

}  // namespace ostrivan::test
