/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <span>

#include "engine/Band.h"
#include "engine/Control.h"

namespace ostrivan::engine {

// The object of the report formats (docs/template-format.md, docs/layout-format.md) a key stands in.
enum class KeyPlace : quint8 {
    Template,      // a template's top level ($)
    Parameter,     // $.parameters[i]
    Table,         // $.tables[i]
    Where,         // $.tables[i].where[j]
    Layout,        // a layout's top level ($, or $.layout in a template)
    Report,        // layout.report
    Paper,         // report.paper
    Margins,       // report.margins
    Printer,       // report.printer
    Preview,       // report.preview
    Font,          // report.font, a band's or a control's font
    Total,         // report.totals[i]
    Band,          // layout.bands[i]
    Condition,     // a band's suppressIf (or one of its list)
    Control,       // a band's controls[i]
    Style,         // a control's styles[i]
    BandStyle,     // a band's styles[i]
    CrosstabAxis,  // a crosstab band's rows and columns
    CrosstabCell,  // a crosstab band's cells[i]
    LinkField,     // a subreport band's linkFields[i]
};

// What a key's value is, as the reader takes it and a property editor offers it.
enum class KeyType : quint8 {
    Text,
    Name,  // a name of something else of the document: of the place `of` names (a band, a table, a parameter)
    Field,    // a field of a table: "field" (of the band's or the control's table) or "Table.field"
    Integer,  // tenths of a millimetre for places and sizes
    Number,
    Boolean,
    Choice,        // one of `choices`
    Color,         // "#rrggbb"
    Frame,         // "all" or a list of sides
    Expression,    // the report's expression language (docs/engine.md)
    TextTemplate,  // a text with {Field}, {?Parameter}, {@PageNumber} and {=expression} in it
    Texts,         // a list of texts
    Mask,          // a number's or a date's display format ("#,##0.00", "yyyy-mm-dd")
    Object,        // an object of the place `of`
    List,          // a list of objects of the place `of`
    Any,           // a text, a number or true/false
};

// One key of the formats. The readers admit a key only in its place, from its version on, and for
// the kinds of control, band or table it names; the designer's property editors (chosen by the
// type and `of`) and the docs' key table are made from the same entries. A key the formats gain is one more
// entry of kFormatKeys (FormatKeys.cpp) and the reading of its value.
struct FormatKey {
    KeyPlace place;
    const char* name;
    KeyType type;
    quint8 version;  // the format version that brought it (1 or 2)
    quint32 kinds;   // the kinds it is for (kindBit of a ControlKind, BandKind or TableKind)
    bool required;
    const char* fallback;  // its value when left out, as written in JSON ("" when none)
    const char* choices;   // a Choice's values, "|" between them
    const char* description;
    // What the value stands for, so an editor can fit it: an Object's (a List's objects') place, a
    // Name's place of what it names; Template where none (no key holds a whole template).
    KeyPlace of = KeyPlace::Template;
};

// Tables by the way their rows are read (docs/template-format.md, Table).
enum class TableKind : quint8 { Ordinary, Command };

constexpr quint32 kindBit(ControlKind k) {
    return 1u << unsigned(k);
}
constexpr quint32 kindBit(BandKind k) {
    return 1u << unsigned(k);
}
constexpr quint32 kindBit(TableKind k) {
    return 1u << unsigned(k);
}
constexpr quint32 kAllKinds = 0xffffffffu;

// Every key of the formats, place by place.
std::span<const FormatKey> formatKeys();
// The keys of `place` in a document of `version`, in the table's order.
QStringList formatKeyNames(KeyPlace place, int version);
// The entry of `name` in `place`; nullptr when the formats have none.
const FormatKey* formatKey(KeyPlace place, const QString& name);
// Whether `key` is for the control (band, table) of kind index `kind`.
inline bool keyIsFor(const FormatKey& key, unsigned kind) {
    return (key.kinds >> kind) & 1u;
}
// The kinds `key` is for, by name (empty: every kind).
QStringList keyKindNames(const FormatKey& key);
// What an error says of `key` given to a control (band, table) of kind index `kind` it is not for:
// "只用于 TQRShape 控件", "不用于 TQRText 控件", "只用于 subDetail 类型的带".
QString keyKindsError(const FormatKey& key, unsigned kind);
// The place as the docs name it ("控件", "report.paper").
QString keyPlaceName(KeyPlace place);
QString keyTypeName(KeyType type);
// The table as Markdown, one section per place: the docs' key table (docs/template-format.md).
QString formatKeysMarkdown();

}  // namespace ostrivan::engine
