// SPDX-License-Identifier: Apache-2.0
#include "runtime/Object.h"

#include "runtime/CallLog.h"

namespace ostrivan::runtime {

void Object::release() {
    if (--refs_ > 0) return;
    // Recorded before the delete, because kind() is virtual and needs the living object.
    if (CallLog::active()) CallLog::record(QStringLiteral("free ") + kind());
    delete this;
}

}  // namespace ostrivan::runtime
