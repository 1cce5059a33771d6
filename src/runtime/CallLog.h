/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QStringList>

namespace ostrivan::runtime {

// What the runtime was asked to do, in order: each operation ("Report.PrintOut(...)") and each
// object freed ("free Report"). Nothing is kept unless a CallLog is alive; tests read it.
class CallLog {
public:
    CallLog();
    ~CallLog();
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    QStringList calls;

    // Records `call` in the log that is alive, if any.
    static void record(const QString& call);
    static bool active();

private:
    CallLog* previous_;
};

}  // namespace ostrivan::runtime
