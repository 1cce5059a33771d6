// SPDX-License-Identifier: Apache-2.0
#include "engine/PrintCondition.h"

#include "engine/FieldText.h"

namespace ostrivan::engine {

bool PrintCondition::holds(const QVariant& v, data::FieldKind kind) const {
    const QString text = v.isNull() || !v.isValid() ? QString() : valueText(v, kind, {});
    bool equal = false;
    switch (test) {
        case Empty:
            return text.isEmpty();
        case NotEmpty:
            return !text.isEmpty();
        case Equals:
        case NotEquals:
            if (valueKind == Text) {
                equal = text == value;
            } else if (valueKind == Number) {
                // 8, "8.00" and a decimal 8.0 are one number
                const QString number = plainDecimal(text);
                // Text for which plainDecimal gives an empty string equals no number, so NotEquals
                // holds for it.
                equal = !number.isEmpty() && number == value;
            } else {
                const QString t = text.trimmed().toLower();
                // Other words, and empty text, match neither constant, so NotEquals holds for
                // them.
                equal = value == u"true" ? (t == u"true" || t == u"1") : (t == u"false" || t == u"0");
            }
            return test == Equals ? equal : !equal;
    }
    return false;
}

}  // namespace ostrivan::engine
