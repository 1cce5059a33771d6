// SPDX-License-Identifier: Apache-2.0
#include "app/Error.h"

#include "app/BoundedText.h"

namespace ostrivan {

// The first non-empty path stays; later calls with another path only recompose the same text.
Error& Error::at(const QString& jsonPath) {
    if (path_.isEmpty()) path_ = bounded(jsonPath);
    compose();
    return *this;
}

Error& Error::inTable(const QString& name) {
    if (table_.isEmpty()) table_ = bounded(name);
    compose();
    return *this;
}

Error& Error::aboutTable(const QString& name) {
    if (table_.isEmpty()) {
        table_ = bounded(name);
        // Keeps the table prefix out of the composed text, while a later inTable can no longer set
        // another name.
        tableSaid_ = true;
    }
    compose();
    return *this;
}

Error& Error::inDocument(const QString& kind, const QString& name, bool invalid) {
    if (document_.isEmpty()) {
        document_ = kind + u' ' + bounded(name);
        invalid_ = invalid;
    }
    compose();
    return *this;
}

Error& Error::inReport(const QString& name) {
    if (report_.isEmpty()) report_ = bounded(name);
    compose();
    return *this;
}

// Leaves out path, document and report.
QString Error::messageInside() const {
    return table_.isEmpty() || tableSaid_ ? what_ : QStringLiteral("表“%1”:%2").arg(table_, what_);
}

// Rebuilds the text from the stored parts each time, so no prefix is doubled and the setters'
// order does not matter. The report shows only when no document is set.
void Error::compose() {
    QString text = path_.isEmpty() ? what_ : path_ + u' ' + what_;
    if (!table_.isEmpty() && !tableSaid_) text = QStringLiteral("表“%1”:%2").arg(table_, text);
    if (!document_.isEmpty())
        text = document_ + (invalid_ ? QStringLiteral(" 无效:") : QStringLiteral(":")) + text;
    else if (!report_.isEmpty())
        text = QStringLiteral("报表 %1 的 %2").arg(report_, text);
    text_ = text.toStdString();
}

}  // namespace ostrivan
