// SPDX-License-Identifier: Apache-2.0
#include "engine/LayoutFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>

#include "app/BoundedText.h"
#include "app/Error.h"
#include "app/PlainFile.h"
#include "engine/FieldText.h"
#include "engine/FormatKeys.h"
#include "engine/JsonReader.h"
#include "engine/PictureFile.h"
#include "engine/expression/ExpressionChecker.h"
#include "engine/expression/ExpressionParser.h"

namespace ostrivan::engine {

namespace {

// Reads one layout object, every error naming the document and the entry.
class LayoutReader {
public:
    // Keeps a reference to the source rather than a copy, so the source must outlive the reader.
    // The callers here hold it in a local variable or a parameter and use the reader as a
    // temporary within one statement.
    explicit LayoutReader(const LayoutSource& source) : source_(source), json_(source.kind, source.name) {}

    std::unique_ptr<Report> read(const QJsonObject& root, bool wholeDocument);

private:
    // Does not return, so the code after a failed check can rely on what was checked without an
    // else branch or a result to test.
    [[noreturn]] void fail(const QString& path, const QString& what) const { json_.fail(path, what); }
    FontSpec font(const QJsonValue& v, const QString& path, FontSpec base) const;
    int frame(const QJsonValue& v, const QString& path) const;
    void readReport(Report& report, const QJsonObject& r, const QString& path) const;
    void readBand(Report& report, const QJsonObject& b, const QString& path) const;
    void linkBand(Report& report, Band& band, const QJsonObject& b, const QString& path) const;
    void readControl(Band& band, const QJsonObject& o, const QString& path) const;
    void readKindKeys(Control& c, const QJsonObject& o, const QString& path) const;
    void readBarcode(Control& c, const QJsonObject& o, const QString& path) const;
    void readGrowth(Control& c, const QJsonObject& o, const QString& path) const;
    void readSubreport(Band& band, const QJsonObject& b, const QString& path) const;
    void readCrosstab(const Report& report, Band& band, const QJsonObject& b, const QString& path) const;
    PrintCondition condition(const QJsonValue& v, const QString& path) const;
    void readBandData(Report& report, Band& band, const QJsonObject& b, const QString& path) const;
    void checkBands(const Report& report, const QString& bandsPath) const;
    void checkColumns(const Report& report, const QString& bandsPath) const;
    // The keys of `place` (kFormatKeys): version 2 keys are errors in a version 1 layout, as every
    // unknown key always was.
    void allowOnly(const QJsonObject& o, const QString& path, KeyPlace place) const {
        json_.allowOnly(o, path, formatKeyNames(place, version_));
    }
    // Each key of `o` must be for the kind (index) of control or band it is given to.
    void checkKinds(const QJsonObject& o, const QString& path, KeyPlace place, unsigned kind) const {
        // A key that the table does not list for this place is passed over here. Refusing unknown
        // keys is the job of allowOnly, which readControl and readBand call before they get to
        // this check.
        for (auto it = o.begin(); it != o.end(); ++it)
            if (const FormatKey* key = formatKey(place, it.key()); key && !keyIsFor(*key, kind))
                fail(JsonReader::at(path, it.key()), keyKindsError(*key, kind));
    }
    // The text in `what` becomes the start of the message, directly followed by the words that ask
    // for version 2, so callers word it to read on from there.
    void requireVersion2(const QString& path, const QString& what) const {
        if (version_ < 2) fail(path, QStringLiteral("%1需要 \"version\": 2").arg(what));
    }
    // Parses and checks the expression at `o[key]` (absent: nullptr); its bare fields read
    // `band`'s data set. `wanted` Boolean: a condition.
    std::shared_ptr<Expression> expression(Report& report, const QJsonObject& o, const char* key, const QString& path,
                                           const Band* band, ValueType wanted) const;
    void checked(Report& report, Expression& e, const QString& path, ValueType wanted) const;
    void readTotals(Report& report, const QJsonObject& r, const QString& path) const;
    void readStyles(Report& report, Control& c, const QJsonObject& o, const QString& path) const;
    void readBandShades(Report& report, Band& band, const QJsonObject& b, const QString& path) const;
    QRgb color(const QJsonValue& v, const QString& path) const;

    const LayoutSource& source_;
    JsonReader json_;
    // Set by read() before it makes its first call of allowOnly with a key place. Until then it
    // stands at 1, under which version 2 keys would be refused.
    int version_ = 1;
};

// Whether an expression reads the page's number or the page count.
bool readsPageNumbers(const ExprNode& node) {
    // Walks the expression tree depth first and stops at the first hit, so a page number nested
    // deep inside a function's arguments is found as well. Null arguments are stepped over.
    if (node.kind == ExprNode::SpecialValue && (node.special == Special::PageNumber || node.special == Special::PageCount))
        return true;
    for (const auto& arg : node.args)
        if (arg && readsPageNumbers(*arg)) return true;
    return false;
}

// The check shared by expressions that stand alone under a key and those embedded in a control's
// text. It returns only if the expression is sound and its type suits `wanted`; otherwise the
// error carries `path`.
void LayoutReader::checked(Report& report, Expression& e, const QString& path, ValueType wanted) const {
    // A subreport's lines go on the pages of the report around it, which has the page numbers.
    if (source_.depth > 0 && e.root && readsPageNumbers(*e.root))
        fail(path, QStringLiteral("不用于子报表:页码与页数属于所在的报表"));
    // Fields and parameters are known only when the data is bound; totals are the layout's own.
    ExpressionNames names;
    // Looks names up among the totals read so far. As readTotals appends a total after reading its
    // expressions, a total can use those listed above it but not itself or a later one. Band
    // expressions are read after the whole list and see every total.
    names.total = [&](const QString& name) {
        NameInfo info;
        if (const ReportTotal* t = report.total(name)) {
            info.found = true;
            info.type = t->type;
        } else {
            info.why = QStringLiteral("没有合计“%1”(合计在 report.totals 里声明,用在声明之后)").arg(name);
        }
        return info;
    };
    QString error;
    // The error text is looked at before the type, since the type means something only for an
    // expression that passed. An empty text from either check stands for success.
    const ValueType type = checkExpression(e, names, &error);
    if (!error.isEmpty()) fail(path, error);
    if (const QString unfit = unfitType(wanted, type); !unfit.isEmpty()) fail(path, unfit);
}

std::shared_ptr<Expression> LayoutReader::expression(Report& report, const QJsonObject& o, const char* key,
                                                     const QString& path, const Band* band, ValueType wanted) const {
    // Null means that the key was absent, not that it was wrong: a bad expression ends in fail.
    // Callers that cannot do without the expression test for the key or the null themselves.
    if (!o.contains(key)) return nullptr;
    const QString at = JsonReader::at(path, key);
    QString error;
    std::shared_ptr<Expression> e = parseExpression(json_.string(o, key, path, true), &error);
    if (!e) fail(at, error);
    checked(report, *e, at, wanted);
    // The report's list and the owner of the expression share one object. The entry keeps the
    // band, the path and the wanted type together with it, so that a later check against real
    // columns can still say where the expression stands.
    report.expressions.push_back({e, band, at, wanted});
    return e;
}

QRgb LayoutReader::color(const QJsonValue& v, const QString& path) const {
    // Exactly six hex digits are taken; short forms such as #fff and colour names are refused.
    // Since the pattern is tested first, the conversion below cannot meet a foreign character or
    // overflow.
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!v.isString() || !hex.match(v.toString()).hasMatch())
        fail(path, QStringLiteral("应为 #rrggbb 形式的颜色(如 \"#c00000\")"));
    // The layout gives no transparency, so the top byte is set to opaque. For "#c00000" the part
    // after the # reads as 0xc00000, and the result is 0xffc00000.
    return 0xff000000u | v.toString().mid(1).toUInt(nullptr, 16);
}

// Reads the totals in list order, which matters because a total's expressions may name those above
// it. Totals over a group get just the group's name here; read() turns it into a band once the
// bands exist.
void LayoutReader::readTotals(Report& report, const QJsonObject& r, const QString& path) const {
    const QString listPath = path + ".totals";
    const QJsonArray list = json_.array(r.value("totals"), listPath);
    // One letter or underscore and then up to 127 letters, digits or underscores, so 128
    // characters at the longest. \p{L} covers letters of all scripts: “合计1” passes, while "1st"
    // and "net sum" fail.
    static const QRegularExpression plain(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_]{0,127}$"));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString at = JsonReader::at(listPath, i);
        const QJsonObject o = json_.object(list[i], at);
        allowOnly(o, at, KeyPlace::Total);
        ReportTotal t;
        t.name = json_.name(o, "name", at);
        if (!plain.match(t.name).hasMatch())
            fail(at + ".name", QStringLiteral("“%1”只能用字母、数字和下划线,不以数字开头").arg(t.name));
        if (report.total(t.name)) fail(at + ".name", QStringLiteral("“%1”重复").arg(t.name));
        // The position in this list is cast to ReportTotal::Function, so the order of the names
        // has to follow the enum. Reordering one without the other would silently swap the
        // functions.
        static const QStringList functions{"sum", "count", "min", "max", "avg"};
        if (!o.contains("function")) fail(at + ".function", QStringLiteral("缺少"));
        t.function = ReportTotal::Function(json_.choice(o, "function", at, functions));
        // A sum or an average adds numbers: the value is checked as one here, and again once the
        // columns' types are known.
        const bool numeric = t.function == ReportTotal::Sum || t.function == ReportTotal::Avg;
        // A total belongs to no band, hence the null band. For min, max and count the wanted type
        // is left open here, and the test below narrows it further for min and max.
        t.value = expression(report, o, "value", at, nullptr, numeric ? ValueType::Number : ValueType::Any);
        if (!t.value && t.function != ReportTotal::Count)
            fail(at + ".value", QStringLiteral("缺少(只有 count 可以不给,那时它数行)"));
        if (t.value) {
            // Reading the root is fine here because expression() has already checked the tree and
            // would not have come back from a failure.
            const ValueType type = t.value->root->type;
            if (!numeric && t.function != ReportTotal::Count && type == ValueType::Boolean)
                fail(at + ".value", QStringLiteral("是真假值,不能比大小"));
            // This type is what later expressions see when they use the total. A minimum or
            // maximum takes the type of its value, and a value of type Null tells nothing yet, so
            // it is widened to Any. The other functions keep the type that ReportTotal starts
            // with.
            if (t.function == ReportTotal::Min || t.function == ReportTotal::Max) t.type = type == ValueType::Null ? ValueType::Any : type;
        }
        t.when = expression(report, o, "when", at, nullptr, ValueType::Boolean);
        // The words report and page are recognised before a band name is considered, and leaving
        // the key out means report. Whatever else stands here is taken as the name of a group
        // header band.
        const QString over = json_.string(o, "over", at, false, QStringLiteral("report"));
        if (over == u"report")
            t.over = ReportTotal::WholeReport;
        else if (over == u"page") {
            t.over = ReportTotal::EachPage;
            if (source_.depth > 0) fail(at + ".over", QStringLiteral("不能为 page:子报表的行在所在报表的页上"));
        } else {
            t.over = ReportTotal::EachGroup;
            t.groupName = over;  // a group header band, found once the bands are read
        }
        // Appended last, after the value and the condition have been checked. Moving this up would
        // let a total refer to itself.
        report.totals.push_back(std::move(t));
    }
}

// Styles keep the order of the list. Each property is set only if its key is present, so a style
// leaves alone what it does not mention: "bold": false is a setting, a missing bold is none.
void LayoutReader::readStyles(Report& report, Control& c, const QJsonObject& o, const QString& path) const {
    const QString listPath = path + ".styles";
    const QJsonArray list = json_.array(o.value("styles"), listPath);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString at = JsonReader::at(listPath, i);
        const QJsonObject so = json_.object(list[i], at);
        allowOnly(so, at, KeyPlace::Style);
        ControlStyle style;
        if (!so.contains("if")) fail(at + ".if", QStringLiteral("缺少"));
        // Passing the control's band makes bare field names in the condition read that band's data
        // set, just as they do in the control's printIf.
        style.condition = expression(report, so, "if", at, &c.band(), ValueType::Boolean);
        if (so.contains("bold")) style.bold = json_.boolean(so, "bold", at, false);
        if (so.contains("italic")) style.italic = json_.boolean(so, "italic", at, false);
        if (so.contains("color")) style.color = color(so.value("color"), at + ".color");
        if (so.contains("frame")) style.frame = frame(so.value("frame"), at + ".frame");
        if (so.contains("background")) style.background = color(so.value("background"), at + ".background");
        // The condition is known to be present and unknown keys have been refused, so a size of 1
        // means that "if" stands alone and the style would change nothing.
        if (so.size() == 1) fail(at, QStringLiteral("应有 bold、italic、color、frame 或 background 中的至少一项"));
        c.styles.push_back(std::move(style));
    }
}

// A band's background colour, and the styles that change it where their condition holds.
void LayoutReader::readBandShades(Report& report, Band& band, const QJsonObject& b, const QString& path) const {
    // The plain colour is set whether or not there are styles, which is why the return for missing
    // styles comes after it.
    if (b.contains("background")) band.background = color(b.value("background"), path + ".background");
    if (!b.contains("styles")) return;
    const QString listPath = path + ".styles";
    const QJsonArray list = json_.array(b.value("styles"), listPath);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString at = JsonReader::at(listPath, i);
        const QJsonObject so = json_.object(list[i], at);
        // Band styles have a key place of their own, so the control properties bold, italic, color
        // and frame are judged by a different list here than in readStyles.
        allowOnly(so, at, KeyPlace::BandStyle);
        if (!so.contains("if")) fail(at + ".if", QStringLiteral("缺少"));
        if (!so.contains("background")) fail(at + ".background", QStringLiteral("缺少(带的样式只改背景色)"));
        Band::Shade shade;
        shade.condition = expression(report, so, "if", at, &band, ValueType::Boolean);
        shade.background = color(so.value("background"), at + ".background");
        band.styles.push_back(std::move(shade));
    }
}

// Overlays the given keys on `base`, which arrives by value and is changed freely. The report
// starts from a default FontSpec, a band from the report's font and a control from its band's.
// With a report font of 10 points in bold, a band giving "size": 14 gets 14 points, still in bold.
FontSpec LayoutReader::font(const QJsonValue& v, const QString& path, FontSpec base) const {
    if (v.isUndefined()) return base;
    const QJsonObject o = json_.object(v, path);
    allowOnly(o, path, KeyPlace::Font);
    base.family = json_.string(o, "family", path, false, base.family);
    base.charset = json_.string(o, "charset", path, false, base.charset);
    base.pointSize = json_.number(o, "size", path, false, base.pointSize, 1, 200, QStringLiteral("磅数"));
    base.bold = json_.boolean(o, "bold", path, base.bold);
    base.italic = json_.boolean(o, "italic", path, base.italic);
    // Tested on the merged result, so it catches an empty family whether the layout gave it or it
    // came with the base.
    if (base.family.isEmpty()) fail(path + ".family", QStringLiteral("不能为空"));
    return base;
}

// Takes either the word "all" or a list of sides, and gives a set of bits. A missing value means
// no frame. ["top", "bottom"] gives FrameTop | FrameBottom, and naming a side twice changes
// nothing because the bits are merged with or.
int LayoutReader::frame(const QJsonValue& v, const QString& path) const {
    if (v.isUndefined()) return FrameNone;
    if (v.isString() && v.toString() == u"all") return FrameAll;
    int sides = FrameNone;
    for (const QJsonValue& side : json_.array(v, path)) {
        // toString() gives an empty string for a value that is not text, so a number or null in
        // the list ends in the error below instead of being ignored.
        const QString s = side.toString();
        if (s == u"top")
            sides |= FrameTop;
        else if (s == u"bottom")
            sides |= FrameBottom;
        else if (s == u"left")
            sides |= FrameLeft;
        else if (s == u"right")
            sides |= FrameRight;
        else
            fail(path, QStringLiteral("的边“%1”应为 top、bottom、left 或 right").arg(s));
    }
    return sides;
}

// Creates the control in the band and then fills it in place. The steps depend on each other: the
// field is read before readKindKeys, which tests it for pictures, and readKindKeys has parsed the
// text by the time it reaches a barcode's settings.
void LayoutReader::readControl(Band& band, const QJsonObject& o, const QString& path) const {
    allowOnly(o, path, KeyPlace::Control);
    const QString name = json_.name(o, "name", path);
    // Names are looked up in the whole report, so two controls may not share a name even if they
    // are in different bands.
    if (band.report().control(name)) fail(path + ".name", QStringLiteral("“%1”重复").arg(name));
    static const QHash<QString, ControlKind> kinds{{"TQRLabel", ControlKind::TQRLabel},
                                                   {"TQRDBText", ControlKind::TQRDBText},
                                                   {"TQRRichText", ControlKind::TQRRichText},
                                                   {"TQRShape", ControlKind::TQRShape},
                                                   {"TQRText", ControlKind::TQRText},
                                                   {"TQRImage", ControlKind::TQRImage},
                                                   {"TQRBarcode", ControlKind::TQRBarcode}};
    const QString kindName = json_.string(o, "kind", path, true);
    if (!kinds.contains(kindName)) fail(path + ".kind", QStringLiteral("的控件类型“%1”未知").arg(kindName));
    // Refused before addControl, so that a version 1 layout never gets as far as holding a barcode
    // control.
    if (kinds.value(kindName) == ControlKind::TQRBarcode) requireVersion2(path + ".kind", QStringLiteral("条码控件 TQRBarcode "));
    Control& c = band.addControl(name, kinds.value(kindName));
    c.x = json_.integer(o, "x", path, true);
    c.y = json_.integer(o, "y", path, true);
    c.width = json_.integer(o, "w", path, true);
    c.height = json_.integer(o, "h", path, true);
    // Optional, with 0 when left out and a range of 0 to 100000. The last three arguments of
    // integer() are the fallback, the lowest and the highest value, here as in the calls below.
    c.paintOrder = json_.integer(o, "order", path, false, 0, 0, 100000);
    c.setCaption(json_.string(o, "caption", path));
    c.setLines(json_.strings(o, "lines", path));
    // Keys missing from the control's font come from the band's font. readBand therefore settles
    // the band's font before it reads the controls.
    if (o.contains("font")) c.font = font(o.value("font"), path + ".font", band.font());
    c.frame = frame(o.value("frame"), path + ".frame");
    static const QStringList alignments{"left", "center", "right"};
    c.alignment = Alignment(json_.choice(o, "alignment", path, alignments));
    c.autoSize = json_.boolean(o, "autoSize", path, false);
    c.wordWrap = json_.boolean(o, "wordWrap", path, true);
    c.dataSetName = json_.string(o, "dataSet", path);
    c.field = json_.string(o, "field", path);
    c.mask = json_.string(o, "mask", path);
    // Here a missing field is an error just for TQRDBText. For pictures it depends on which other
    // keys are given, and readKindKeys decides that.
    if (c.kind() == ControlKind::TQRDBText && c.field.isEmpty())
        fail(path + ".field", QStringLiteral("缺少"));
    readKindKeys(c, o, path);
    Report& report = band.report();
    c.printIf = expression(report, o, "printIf", path, &band, ValueType::Boolean);
    if (o.contains("color")) c.color = color(o.value("color"), path + ".color");
    if (o.contains("background")) c.background = color(o.value("background"), path + ".background");
    if (o.contains("styles")) readStyles(report, c, o, path);
    readGrowth(c, o, path);
}

// A crosstab band: its axes, its figures and their totals; it has no controls of its own.
void LayoutReader::readCrosstab(const Report& report, Band& band, const QJsonObject& b, const QString& path) const {
    // readBand calls this for every band, so other kinds leave at once and keep a null crosstab.
    if (band.kind() != BandKind::Crosstab) return;
    if (b.contains("controls"))
        fail(path + ".controls", QStringLiteral("不用于 crosstab 带(它的格子由 rows、columns 和 cells 给出)"));
    // Lengths are in tenths of a millimetre, as the column width check in readReport shows, so 10
    // is a row 1 mm high.
    if (band.height < 10) fail(path + ".height", QStringLiteral("是交叉表一行的高度,应至少为 10"));
    auto crosstab = std::make_shared<CrosstabLayout>();
    // Reads one axis; rows and columns differ just in titleWidth. They are told apart by the
    // address of the target, so the lambda must be given crosstab->rows itself and not a copy.
    auto axis = [&](const char* key, CrosstabAxis& a) {
        const QString p = JsonReader::at(path, key);
        const QJsonObject o = json_.object(b.value(key), p);
        const bool rows = &a == &crosstab->rows;
        allowOnly(o, p, KeyPlace::CrosstabAxis);
        // Both axes share one key list, which lets titleWidth through, so the column axis has to
        // refuse it separately.
        if (!rows && o.contains("titleWidth")) fail(p + ".titleWidth", QStringLiteral("只用于 rows"));
        a.field = json_.name(o, "field", p);
        if (o.contains("label")) a.label = json_.name(o, "label", p);
        a.mask = json_.string(o, "mask", p);
        a.title = json_.string(o, "title", p);
        a.width = json_.integer(o, "width", p, true, 0, 10, 20000);
        if (rows) crosstab->titleWidth = json_.integer(o, "titleWidth", p, false, 0, 0, 20000);
    };
    axis("rows", crosstab->rows);
    axis("columns", crosstab->columns);
    const QString cellsPath = path + ".cells";
    const QJsonArray cells = json_.array(b.value("cells"), cellsPath);
    if (cells.isEmpty() || cells.size() > 8) fail(cellsPath, QStringLiteral("应有 1 到 8 项"));
    // As with the report's totals, the position in this list is cast to the enum, here
    // CrosstabCell::Function, and the two orders must stay in step.
    static const QStringList functions{"sum", "count", "min", "max", "avg"};
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QString at = JsonReader::at(cellsPath, i);
        const QJsonObject o = json_.object(cells[i], at);
        allowOnly(o, at, KeyPlace::CrosstabCell);
        CrosstabCell cell;
        if (!o.contains("function")) fail(at + ".function", QStringLiteral("缺少"));
        cell.function = CrosstabCell::Function(json_.choice(o, "function", at, functions));
        // For a count the key is read only when it is given, and the field stays empty otherwise.
        // The other functions work on a value, so for them the field is read regardless.
        if (o.contains("field") || cell.function != CrosstabCell::Count) cell.field = json_.name(o, "field", at);
        cell.mask = json_.string(o, "mask", at);
        cell.title = json_.string(o, "title", at);
        crosstab->cells.push_back(std::move(cell));
    }
    crosstab->totals = json_.boolean(b, "totals", path, true);
    crosstab->totalTitle = json_.string(b, "totalTitle", path, false, QStringLiteral("合计"));
    // At least one column must fit beside the row headings. With a row width of 400, a titleWidth
    // of 100 and a column width of 300, the band needs 800: a printable width of 800 passes and
    // 799 fails. The page has been read by then, as readReport runs before the bands.
    const int lead = crosstab->rows.width + crosstab->titleWidth;
    if (lead + crosstab->columns.width > report.page.printableWidth())
        fail(path + ".columns.width",
             QStringLiteral("使行标题(%1)与一栏(%2)宽于可打印宽度 %3")
                 .arg(lead)
                 .arg(crosstab->columns.width)
                 .arg(report.page.printableWidth()));
    // Handed over last, so the band holds a crosstab only after all its parts have passed.
    band.crosstab = std::move(crosstab);
}

// A subreport band: the layout it prints, inline or from a file beside this one, and its link.
void LayoutReader::readSubreport(Band& band, const QJsonObject& b, const QString& path) const {
    // Builds a nested Report with a second reader and hands it to the band. An inline layout
    // counts as part of the current document, while a file is a document of its own; the two
    // branches differ in version, error paths and base directory for that reason.
    if (band.kind() != BandKind::SubReport) return;
    if (b.contains("controls"))
        fail(path + ".controls", QStringLiteral("不用于 subReport 带(它打印 layout 或 file 给出的布局)"));
    // Comparing the two tests refuses both cases at once: neither key given, and both given.
    if (b.contains("layout") == b.contains("file")) fail(path, QStringLiteral("应有 layout 或 file 之一"));
    // Deep enough for any report, and a file that names itself ends here.
    if (source_.depth >= 7) fail(path, QStringLiteral("子报表套得太深(至多 8 层)"));
    LayoutSource sub;
    sub.kind = source_.kind;
    // Used by an inline layout that gives no version of its own, which then follows the layout
    // around it. A file has to state its version, so this value does not count there.
    sub.version = version_;
    sub.depth = source_.depth + 1;
    if (b.contains("layout")) {
        sub.name = source_.name;
        // Errors inside an inline layout are reported in the outer document, under a path that
        // goes on from the band's own.
        sub.jsonPath = path + ".layout";
        sub.baseDir = source_.baseDir;
        band.subreport = LayoutReader(sub).read(json_.object(b.value("layout"), sub.jsonPath), false);
    } else {
        QString why;
        // An empty result means that the path was refused, and `why` then holds the reason. The
        // path is taken relative to the directory of the document that names it.
        const QString file = pathInside(source_.baseDir, json_.name(b, "file", path), QStringLiteral("子报表路径"), &why);
        if (file.isEmpty()) fail(path + ".file", why);
        // The size limit is 16 * 1024 * 1024 = 16777216 bytes, passed explicitly here, whereas
        // readLayoutFile leaves it to the function's default.
        const std::optional<QByteArray> bytes = readPlainFile(file, &why, 16 * 1024 * 1024);
        if (!bytes) fail(path + ".file", QStringLiteral("子报表文件“%1”无法读取:%2").arg(bounded(file), why));
        sub.name = file;
        // The outer document may be of another kind, whose name was copied above. A subreport file
        // is a report layout in its own right and is named so in errors.
        sub.kind = QStringLiteral("报表布局");
        // Pictures and further subreports named in the file are looked for from the file's own
        // directory, not from that of the layout that names it.
        sub.baseDir = QFileInfo(file).absolutePath();
        band.subreport = LayoutReader(sub).read(JsonReader(sub.kind, sub.name).parse(*bytes), true);
    }
    const QString linksPath = path + ".linkFields";
    const QJsonArray links = b.contains("linkFields") ? json_.array(b.value("linkFields"), linksPath) : QJsonArray();
    for (qsizetype i = 0; i < links.size(); ++i) {
        const QString at = JsonReader::at(linksPath, i);
        const QJsonObject o = json_.object(links[i], at);
        allowOnly(o, at, KeyPlace::LinkField);
        // The pair holds the subreport's field first and the field of the surrounding report
        // second. Code that reads linkFields depends on this order.
        band.linkFields.emplace_back(json_.name(o, "field", at), json_.name(o, "masterField", at));
    }
    // Tested after the subreport has been read, because its master data set need not come from
    // report.dataSet: a detail band in it may have supplied the name in readBandData.
    if (!band.linkFields.empty() && band.subreport->masterDataSetName.isEmpty())
        fail(linksPath, QStringLiteral("需要子报表的主数据集(它的 report.dataSet)"));
}

// How a control's box follows its text and its band.
void LayoutReader::readGrowth(Control& c, const QJsonObject& o, const QString& path) const {
    // The presence of the key is enough to be refused in a page footer, so "canGrow": false is an
    // error there too.
    for (const char* key : {"canGrow", "canShrink"}) {
        // The footers' room is kept free on every page before the body is laid out.
        if (o.contains(key) && c.band().kind() == BandKind::PageFooter)
            fail(JsonReader::at(path, key), QStringLiteral("不用于 pageFooter 带的控件(页脚的高度不变)"));
    }
    c.canGrow = json_.boolean(o, "canGrow", path, false);
    c.canShrink = json_.boolean(o, "canShrink", path, false);
    c.stretch = json_.boolean(o, "stretch", path, false);
    if (c.stretch && (c.canGrow || c.canShrink))
        fail(path + ".stretch", QStringLiteral("不能与 canGrow 或 canShrink 一同为 true(它随带变高,不随自己的文本)"));
}

// Keys that only one kind of control has.
void LayoutReader::readKindKeys(Control& c, const QJsonObject& o, const QString& path) const {
    // Which kinds take which keys is the format's key table.
    checkKinds(o, path, KeyPlace::Control, unsigned(c.kind()));
    if (o.contains("text") && o.contains("lines")) fail(path + ".lines", QStringLiteral("不能与 text 一同给出"));
    switch (c.kind()) {
        case ControlKind::TQRShape: {
            // The index in this list becomes the ShapeKind, so the names have to stay in the order
            // of the enum.
            static const QStringList shapes{"qrsHorLine", "qrsVertLine", "qrsRectangle"};
            const QString shape = json_.string(o, "shape", path, false, "qrsHorLine");
            if (!shapes.contains(shape)) fail(path + ".shape", QStringLiteral("的形状“%1”不受支持").arg(shape));
            c.shape = ShapeKind(shapes.indexOf(shape));
            // Only a horizontal line can be a hairline; the others default to a 1-point pen.
            const double fallback = c.shape == ShapeKind::qrsHorLine ? 0 : 1;
            // An explicit 0 is accepted for a horizontal line, while the other shapes need at
            // least 0.1. The fallback has to lie within the same limits, which is why both depend
            // on the shape.
            c.penWidth = json_.number(o, "penWidth", path, false, fallback,
                                      c.shape == ShapeKind::qrsHorLine ? 0 : 0.1, 20, QStringLiteral("磅数"));
            break;
        }
        case ControlKind::TQRText:
        case ControlKind::TQRRichText:
        case ControlKind::TQRBarcode: {
            // A rich text may have its content in lines instead, which readControl has already
            // stored, so without text there is nothing to parse. For the other two kinds the text
            // is required.
            if (c.kind() == ControlKind::TQRRichText && !o.contains("text")) break;
            QString error;
            const QString text = json_.string(o, "text", path, true);
            c.textParts = parseTextTemplate(text, &error);
            if (!error.isEmpty()) fail(path + ".text", error);
            // Comes after parseTextTemplate because it inspects the parsed parts to see whether
            // the text is fixed.
            if (c.kind() == ControlKind::TQRBarcode) readBarcode(c, o, path);
            for (TextPart& part : c.textParts) {
                // Covers the placeholders for the page number and page count. The same rule for
                // expressions inside the text is kept by checked(), which searches their trees.
                if (source_.depth > 0 && (part.kind == TextPart::PageNumber || part.kind == TextPart::PageCount))
                    fail(path + ".text", QStringLiteral("里的页码不用于子报表:页码与页数属于所在的报表"));
                if (part.kind == TextPart::Computed) {
                    requireVersion2(path + ".text", QStringLiteral("里的表达式“{=…}”"));
                    checked(c.band().report(), *part.expression, path + ".text", ValueType::Any);
                    // expression() does the same for expressions under a key of their own. Here
                    // the template parser has already built the tree, so it is checked and listed
                    // directly, sharing the object with the text part.
                    c.band().report().expressions.push_back({part.expression, &c.band(), path + ".text"});
                }
            }
            break;
        }
        case ControlKind::TQRImage: {
            QString why;
            // A picture comes either from a field, and so differs from row to row, or from one
            // fixed file. Giving field or dataSet selects the first way, and a dataSet without a
            // field is then an error.
            if (o.contains("field") || o.contains("dataSet")) {
                requireVersion2(JsonReader::at(path, o.contains("field") ? "field" : "dataSet"),
                                QStringLiteral("图片控件的字段"));
                if (o.contains("picture")) fail(path + ".picture", QStringLiteral("不能与 field 一同给出"));
                if (c.field.isEmpty()) fail(path + ".field", QStringLiteral("缺少(图片取自的字段)"));
                if (o.contains("folder")) {
                    // The folder is optional. If given, it is resolved against the layout's
                    // directory and must exist when the layout is read, so a wrong folder is
                    // reported here and not in the middle of printing.
                    c.pictureFolder = pathInside(source_.baseDir, json_.string(o, "folder", path, true),
                                                 QStringLiteral("图片文件夹"), &why);
                    if (c.pictureFolder.isEmpty()) fail(path + ".folder", why);
                    if (!QFileInfo(c.pictureFolder).isDir())
                        fail(path + ".folder", QStringLiteral("图片文件夹“%1”不存在").arg(bounded(c.pictureFolder)));
                }
            } else {
                if (o.contains("folder")) fail(path + ".folder", QStringLiteral("只与 field 一同使用"));
                if (!o.contains("picture")) fail(path + ".picture", QStringLiteral("缺少(或给出 field)"));
                // A fixed picture is loaded at once and kept in the control, so a missing or
                // unreadable file fails the layout with the control's path in the message.
                c.picture = readPictureFile(source_.baseDir, json_.name(o, "picture", path), &why);
                if (c.picture.isNull()) fail(path + ".picture", why);
            }
            static const QStringList fits{"proportional", "stretch"};
            c.fit = PictureFit(json_.choice(o, "fit", path, fits));
            break;
        }
        default:
            break;
    }
}

// A TQRBarcode's code and settings; a text without values that the code cannot carry is wrong here.
void LayoutReader::readBarcode(Control& c, const QJsonObject& o, const QString& path) const {
    // Expects c.textParts to be filled already. Symbology has no fallback, while errorCorrection
    // and quietZone leave the control's initial settings alone when they are absent.
    if (!o.contains("symbology")) fail(path + ".symbology", QStringLiteral("缺少(%1 之一)").arg(symbologyNames().join(u'、')));
    const QString name = json_.string(o, "symbology", path, true);
    if (!symbologyNames().contains(name))
        fail(path + ".symbology", QStringLiteral("的码制“%1”未知(应为 %2 之一)").arg(bounded(name), symbologyNames().join(u'、')));
    // The name is known to be in the list, so indexOf cannot give -1 here. The order of
    // symbologyNames() has to match the Symbology enum.
    c.barcode.symbology = Symbology(symbologyNames().indexOf(name));
    if (o.contains("errorCorrection")) {
        if (c.barcode.symbology != Symbology::QrCode)
            fail(path + ".errorCorrection", QStringLiteral("只用于 QR 码(symbology 为 qrcode)"));
        static const QStringList levels{"L", "M", "Q", "H"};
        // The stored level is one more than the position in the list: L becomes 1, M 2, Q 3 and H
        // 4.
        c.barcode.errorCorrection = json_.choice(o, "errorCorrection", path, levels) + 1;
    }
    if (o.contains("quietZone")) c.barcode.quietZone = json_.integer(o, "quietZone", path, false, 0, 0, 40);
    for (const TextPart& part : c.textParts)
        if (part.kind == TextPart::PageCount)
            fail(path + ".text", QStringLiteral("条码里不能有 {@PageCount}(页数在最后才知道)"));
    // Stays true only if the text consists of literal parts, and just then is the joined value the
    // text that will be encoded. One field or expression makes the final text unknown until there
    // is data, so the trial below is skipped.
    bool literal = true;
    QString value;
    for (const TextPart& part : c.textParts) {
        literal &= part.kind == TextPart::Literal;
        value += part.text;
    }
    QString why;
    // Needed as a place for the trial's output; the bars are dropped, since only success or
    // failure matters here.
    std::vector<SymbolBar> bars;
    if (literal && !encodeBarcode(c.barcode, value, bars, &why))
        fail(path + ".text", QStringLiteral("“%1”不能编成条码:%2").arg(bounded(value), why));
}

// Fills in the page before anything that depends on its size. The checks on columns here, and
// those on crosstabs and controls later, use the printable width worked out from it.
void LayoutReader::readReport(Report& report, const QJsonObject& r, const QString& path) const {
    // May stay empty at this point. The first detail band that names a data set then supplies it
    // in readBandData.
    report.masterDataSetName = json_.string(r, "dataSet", path);
    // A subreport is as wide as the band it prints in and as long as its rows take.
    if (source_.depth > 0) {
        for (const char* key : {"paper", "margins"})
            if (r.contains(key))
                fail(JsonReader::at(path, key), QStringLiteral("不用于子报表(它和所在的带一样宽,按行的多少变长)"));
        // Gives the page a size of 20000 both ways, 2 m in tenths of a millimetre and the same as
        // the largest paper accepted below, so that the paper itself does not limit a subreport.
        report.page.paperWidth = report.page.paperLength = 20000;
    } else {
        const QString paperPath = path + ".paper";
        const QJsonObject paper = json_.object(r.value("paper"), paperPath);
        allowOnly(paper, paperPath, KeyPlace::Paper);
        // In tenths of a millimetre, so A4 is 2100 wide and 2970 long. The limits of 100 and 20000
        // are 1 cm and 2 m.
        report.page.paperWidth = json_.integer(paper, "width", paperPath, true, 0, 100, 20000);
        report.page.paperLength = json_.integer(paper, "length", paperPath, true, 0, 100, 20000);
        const QString marginsPath = path + ".margins";
        const QJsonObject margins = json_.object(r.value("margins"), marginsPath);
        allowOnly(margins, marginsPath, KeyPlace::Margins);
        report.page.topMargin = json_.integer(margins, "top", marginsPath, true);
        report.page.bottomMargin = json_.integer(margins, "bottom", marginsPath, true);
        report.page.leftMargin = json_.integer(margins, "left", marginsPath, true);
        report.page.rightMargin = json_.integer(margins, "right", marginsPath, true);
        // Each margin can be reasonable alone and still leave nothing in between, so the test is
        // made once all four are known.
        if (report.page.printableWidth() <= 0 || report.page.printableHeight() <= 0)
            fail(marginsPath, QStringLiteral("使可打印区域为空"));
    }
    // Version 1 prints one column only, as it always did.
    const int most = version_ >= 2 ? 20 : 1;
    report.page.columns = json_.integer(r, "columns", path, false, 1, 1, most);
    // In version 1 the highest value is 0 as well as the fallback, so a gap cannot be set there.
    report.page.columnGap = json_.integer(r, "columnGap", path, false, 0, 0, version_ >= 2 ? 10000 : 0);
    // Many columns or wide gaps can use up the printable width even though each number is within
    // its own range. A width of 1 is 0.1 mm, the smallest that passes.
    if (report.page.columnWidth() < 1)
        fail(path + ".columnGap", QStringLiteral("使每栏的宽度不足 0.1 毫米(可打印宽度 %1,%2 栏)")
                                      .arg(report.page.printableWidth())
                                      .arg(report.page.columns));
    static const QStringList flows{"down", "across"};
    // The choice is an index into the list, so 1 stands for across and turns the flag on.
    report.columnsAcross = json_.choice(r, "columnFlow", path, flows) == 1;
    report.firstPageHeader = json_.boolean(r, "firstPageHeader", path, true);
    report.printIfEmpty = json_.boolean(r, "printIfEmpty", path, false);
    report.font = font(r.value("font"), path + ".font", FontSpec{});
    report.title = json_.string(r, "title", path);
    // Without this block the Report keeps its own initial printer settings. The fallbacks below
    // apply just to keys missing from a block that is present, and the preview block works the
    // same way.
    if (r.contains("printer")) {
        const QString p = path + ".printer";
        const QJsonObject o = json_.object(r.value("printer"), p);
        allowOnly(o, p, KeyPlace::Printer);
        report.copies = json_.integer(o, "copies", p, false, 1, 1, 999);
        report.duplex = json_.boolean(o, "duplex", p, false);
        report.firstPage = json_.integer(o, "firstPage", p, false, 0);
        report.lastPage = json_.integer(o, "lastPage", p, false, 0);
    }
    if (r.contains("preview")) {
        const QString p = path + ".preview";
        const QJsonObject o = json_.object(r.value("preview"), p);
        allowOnly(o, p, KeyPlace::Preview);
        report.zoom = json_.integer(o, "zoom", p, false, 100, 10, 1000);
        report.previewMaximized = json_.boolean(o, "maximized", p, false);
    }
}

// Adds the band first and then fills it. Its address is kept in the report's list of expressions,
// and controls take their font from it, so both the band and its font must be in place before the
// parts that use them. Links to other bands wait for linkBand.
void LayoutReader::readBand(Report& report, const QJsonObject& b, const QString& path) const {
    allowOnly(b, path, KeyPlace::Band);
    const QString name = json_.string(b, "name", path, true);
    if (name.isEmpty() || report.band(name)) fail(path + ".name", QStringLiteral("为空或重复"));
    // The position of the name is cast to BandKind, so a new kind has to be added at the same
    // place in the list as in the enum.
    static const QStringList kinds{"pageHeader", "title",   "detail",     "child",      "groupHeader",
                                   "subDetail",  "summary", "pageFooter", "groupFooter", "crosstab", "subReport"};
    const QString kindName = json_.string(b, "kind", path, true);
    if (!kinds.contains(kindName)) fail(path + ".kind", QStringLiteral("的带类型“%1”未知").arg(kindName));
    if (kindName == u"groupFooter") requireVersion2(path + ".kind", QStringLiteral("的 groupFooter 带"));
    if (kindName == u"crosstab") requireVersion2(path + ".kind", QStringLiteral("的 crosstab 带"));
    if (kindName == u"subReport") requireVersion2(path + ".kind", QStringLiteral("的 subReport 带"));
    if (source_.depth > 0 && (kindName == u"pageHeader" || kindName == u"pageFooter"))
        fail(path + ".kind", QStringLiteral("的 %1 带不用于子报表(页眉页脚是所在报表的)").arg(kindName));
    Band& band = report.addBand(name, BandKind(kinds.indexOf(kindName)));
    band.height = json_.integer(b, "height", path, true, 0, 0, 20000);
    band.frame = frame(b.value("frame"), path + ".frame");
    if (b.contains("font")) band.fontOverride = font(b.value("font"), path + ".font", report.font);
    readBandData(report, band, b, path);
    readBandShades(report, band, b, path);
    readCrosstab(report, band, b, path);
    readSubreport(band, b, path);
    // The crosstab and subReport kinds have refused this key by now, so the controls read here
    // belong to the other kinds. A band without controls is valid.
    if (!b.contains("controls")) return;
    const QJsonArray controls = json_.array(b.value("controls"), path + ".controls");
    for (qsizetype j = 0; j < controls.size(); ++j) {
        const QString cpath = JsonReader::at(path + ".controls", j);
        readControl(band, json_.object(controls[j], cpath), cpath);
    }
}

// Turns one object into a condition made of two independent choices: what is looked at, a field or
// a parameter, and how it is tested. Exactly one of each must be given.
PrintCondition LayoutReader::condition(const QJsonValue& v, const QString& path) const {
    const QJsonObject o = json_.object(v, path);
    allowOnly(o, path, KeyPlace::Condition);
    PrintCondition c;
    if (o.contains("field") == o.contains("parameter"))
        fail(path, QStringLiteral("应有 field 或 parameter 之一"));
    if (o.contains("field")) {
        const QString field = json_.name(o, "field", path);
        // Splits at the first dot. "Orders.Total" gives data set Orders and field Total, "a.b.c"
        // gives a and b.c, and a name without a dot leaves the data set empty. ".Total" and
        // "Orders." are refused because one side would be empty.
        const qsizetype dot = field.indexOf(u'.');
        c.dataSet = dot < 0 ? QString() : field.left(dot);
        c.field = dot < 0 ? field : field.mid(dot + 1);
        if (c.field.isEmpty() || (dot >= 0 && c.dataSet.isEmpty()))
            fail(path + ".field", QStringLiteral("应为“数据集.字段”或“字段”"));
    } else {
        c.parameter = json_.name(o, "parameter", path);
    }
    // Adds up the keys present, so no test at all and two tests together fail alike.
    const int tests = int(o.contains("empty")) + int(o.contains("equals")) + int(o.contains("notEquals"));
    if (tests != 1) fail(path, QStringLiteral("应有 empty、equals 或 notEquals 之一"));
    if (o.contains("empty")) {
        // "empty": false is the opposite test, not a switched-off one, and becomes NotEmpty.
        c.test = json_.boolean(o, "empty", path, true) ? PrintCondition::Empty : PrintCondition::NotEmpty;
        return c;
    }
    const QString key = o.contains("equals") ? QStringLiteral("equals") : QStringLiteral("notEquals");
    c.test = o.contains("equals") ? PrintCondition::Equals : PrintCondition::NotEquals;
    const QJsonValue value = o.value(key);
    if (value.isString()) {
        c.valueKind = PrintCondition::Text;
        c.value = value.toString();
    } else if (value.isDouble()) {
        c.valueKind = PrintCondition::Number;
        // Numbers are kept as text. The format gives the fewest digits that read back as the same
        // double and no exponent, so 1.50 and 1.5 in a layout both become "1.5" before
        // plainDecimal sees them.
        c.value = plainDecimal(QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest));
    } else if (value.isBool()) {
        c.valueKind = PrintCondition::Boolean;
        c.value = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    } else {
        // Reached for null, a list or an object, none of which can be compared with a field or a
        // parameter.
        fail(JsonReader::at(path, key), QStringLiteral("应为文本、数或 true / false"));
    }
    return c;
}

// What binds a band to rows: data sets, the master link, grouping, print conditions.
void LayoutReader::readBandData(Report& report, Band& band, const QJsonObject& b, const QString& path) const {
    const BandKind kind = band.kind();
    band.dataSetName = json_.string(b, "dataSet", path);
    band.masterName = json_.string(b, "master", path);
    band.printIfEmpty = json_.boolean(b, "printIfEmpty", path, false);
    // A sub-detail may name its master, but the report itself is the one accepted answer; leaving
    // the key out is fine.
    if (kind == BandKind::SubDetail && !band.masterName.isEmpty() && band.masterName != report.name())
        fail(path + ".master", QStringLiteral("应为报表 %1").arg(report.name()));
    // A detail band names the master data set: the report's, or the report's from here on.
    if (kind == BandKind::Detail && !band.dataSetName.isEmpty()) {
        // Without report.dataSet the first detail band that names a data set decides, and later
        // ones are held to it regardless of case. If the first says "Orders", a second with
        // "ORDERS" passes and one with "Items" fails.
        if (report.masterDataSetName.isEmpty())
            report.masterDataSetName = band.dataSetName;
        else if (report.masterDataSetName.compare(band.dataSetName, Qt::CaseInsensitive) != 0)
            fail(path + ".dataSet",
                 QStringLiteral("“%1”与报表的主数据集“%2”不同").arg(band.dataSetName, report.masterDataSetName));
    }
    checkKinds(b, path, KeyPlace::Band, unsigned(kind));
    band.repeatOnNewPage = json_.boolean(b, "repeatOnNewPage", path, false);
    band.keepTogether = json_.boolean(b, "keepTogether", path, false);
    band.printIf = expression(report, b, "printIf", path, &band, ValueType::Boolean);
    static const QStringList runs{"everyRow", "afterLastRow"};
    band.runs = SubDetailRuns(json_.choice(b, "runs", path, runs));
    band.linkField = json_.string(b, "linkField", path);
    band.masterField = json_.string(b, "masterField", path);
    // The two fields form a pair, and the error path points at the one that is missing. After this
    // test linkField alone can stand for the pair, as the next two checks do.
    if (band.linkField.isEmpty() != band.masterField.isEmpty())
        fail(path + (band.linkField.isEmpty() ? ".linkField" : ".masterField"),
             QStringLiteral("缺少(linkField 与 masterField 一同给出)"));
    if (!band.linkField.isEmpty() && band.runs == SubDetailRuns::AfterLastRow)
        fail(path + ".linkField", QStringLiteral("不能用于 runs 为 afterLastRow 的带"));
    if (!band.linkField.isEmpty() && band.dataSetName.isEmpty())
        fail(path + ".dataSet", QStringLiteral("缺少(带有 linkField 的子明细带须有自己的数据集)"));
    if (b.contains("groupBy")) band.groupBy = json_.name(b, "groupBy", path);
    if (b.contains("suppressIf")) {
        const QString p = path + ".suppressIf";
        const QJsonValue v = b.value("suppressIf");
        // A single condition may be given without a list around it. Both forms end up in the same
        // vector; the error path has an index only in the list form.
        if (v.isArray()) {
            const QJsonArray list = v.toArray();
            for (qsizetype i = 0; i < list.size(); ++i) band.suppressIf.push_back(condition(list[i], JsonReader::at(p, i)));
        } else {
            band.suppressIf.push_back(condition(v, p));
        }
    }
}

// Runs in a second pass, after readBand has seen every band, so a name can point forward and the
// target's kind and groupBy are already known.
void LayoutReader::linkBand(Report& report, Band& band, const QJsonObject& b, const QString& path) const {
    // Gives null for a key that is absent or empty, and the band for a name that exists. An
    // unknown name and the band's own name both fail, so a band cannot be linked to itself.
    auto named = [&](const QString& key) -> Band* {
        const QString target = json_.string(b, key, path);
        if (target.isEmpty()) return nullptr;
        Band* other = report.band(target);
        if (!other || other == &band) fail(path + u'.' + key, QStringLiteral("指向不存在的带“%1”").arg(target));
        return other;
    };
    // parent and the child kind require each other: a child without a parent fails, and so does a
    // parent on another kind of band.
    if (Band* parent = named("parent")) {
        if (band.kind() != BandKind::Child) fail(path + ".parent", QStringLiteral("只用于 child 类型的带"));
        band.setParentBand(parent);
    } else if (band.kind() == BandKind::Child) {
        fail(path + ".parent", QStringLiteral("缺少"));
    }
    band.setLinkBand(named("link"));
    if (band.kind() == BandKind::GroupFooter) {
        Band* header = named("group");
        if (!header) fail(path + ".group", QStringLiteral("缺少(groupFooter 带所结束的分组的 groupHeader 带)"));
        // The footer closes groups that are formed by a field, so a header without groupBy, which
        // serves a sub-detail, will not do.
        if (header->kind() != BandKind::GroupHeader || header->groupBy.isEmpty())
            fail(path + ".group", QStringLiteral("“%1”不是按字段分组的 groupHeader 带").arg(header->name()));
        band.setGroupBand(header);
    }
    if (Band* header = named("header")) {
        if (band.kind() != BandKind::SubDetail) fail(path + ".header", QStringLiteral("只用于 subDetail 类型的带"));
        // The reverse of the rule for group footers. Together with checkBands this keeps a group
        // header in one role: either it groups by a field or it heads a sub-detail.
        if (!header->groupBy.isEmpty())
            fail(path + ".header", QStringLiteral("“%1”按字段分组,不能作为子明细带的表头").arg(header->name()));
        band.setHeaderBand(header);
    }
}

// The bands that print in the columns keep their controls inside one column.
void LayoutReader::checkColumns(const Report& report, const QString& bandsPath) const {
    // With one column there is no narrower limit to hold the controls to. The paths are rebuilt
    // from the indexes because the JSON is no longer at hand here.
    if (report.page.columns < 2) return;
    const int width = report.page.columnWidth();
    for (size_t i = 0; i < report.bands().size(); ++i) {
        const Band& band = *report.bands()[i];
        if (!band.inColumns()) continue;
        for (size_t j = 0; j < band.controls().size(); ++j) {
            const Control& c = *band.controls()[j];
            // The right edge may touch the column's edge but not pass it. In a column 900 wide, x
            // 500 with w 400 fits, and x 500 with w 401 is reported.
            if (c.x + c.width > width)
                fail(JsonReader::at(JsonReader::at(bandsPath, qsizetype(i)) + ".controls", qsizetype(j)) + ".w",
                     QStringLiteral("使控件超出栏宽 %1(x %2 + w %3;%4 带按栏打印)")
                         .arg(width)
                         .arg(c.x)
                         .arg(c.width)
                         .arg(bandKindName(band.kind())));
        }
    }
}

// A group-header band prints by its field, or as a sub-detail's header; else never.
void LayoutReader::checkBands(const Report& report, const QString& bandsPath) const {
    for (size_t i = 0; i < report.bands().size(); ++i) {
        const Band& band = *report.bands()[i];
        if (band.kind() != BandKind::GroupHeader || !band.groupBy.isEmpty()) continue;
        bool isHeader = false;
        // Relies on linkBand having run for all bands, since a sub-detail listed anywhere in the
        // report may be the one that uses this header.
        for (const auto& other : report.bands()) isHeader |= other->headerBand() == &band;
        if (!isHeader)
            fail(JsonReader::at(bandsPath, qsizetype(i)) + ".groupBy",
                 QStringLiteral("缺少(groupHeader 带按字段分组,或作为子明细带的 header)"));
    }
}

// Reads the layout in an order that the parts rely on: version, report settings, totals, bands,
// links between bands, and then the checks that need the whole. `wholeDocument` makes format and
// version compulsory; in an embedded layout they may be left out, but are checked if given.
std::unique_ptr<Report> LayoutReader::read(const QJsonObject& root, bool wholeDocument) {
    const QString& at = source_.jsonPath;
    // The version is not known yet, so the top-level keys are checked against the version 2 list,
    // plus the extra keys that the source permits, instead of through the member allowOnly.
    QStringList keys = formatKeyNames(KeyPlace::Layout, 2);
    keys += source_.otherKeys;
    json_.allowOnly(root, at, keys);
    if (wholeDocument || root.contains("format"))
        if (json_.string(root, "format", at, true) != u"ostrivan-report-layout")
            fail(at + ".format", QStringLiteral("应为“ostrivan-report-layout”"));
    if (wholeDocument || root.contains("version"))
        version_ = json_.integer(root, "version", at, true, 0, 0, 1000);
    else
        version_ = source_.version;
    // Also covers a version taken over from the source. The range allowed above is wide on purpose
    // of this test, so that a version such as 3 gets the message naming the two valid ones.
    if (version_ != 1 && version_ != 2) fail(at + ".version", QStringLiteral("应为 1 或 2"));

    const QString reportPath = at + ".report";
    const QJsonObject r = json_.object(root.value("report"), reportPath);
    allowOnly(r, reportPath, KeyPlace::Report);
    auto report = std::make_unique<Report>(json_.string(r, "name", reportPath, true));
    report->version = version_;
    readReport(*report, r, reportPath);
    // Read before the bands so that their expressions can use the totals. The price is that a
    // total over a group names a band that does not exist yet, which the last loop settles.
    if (r.contains("totals")) readTotals(*report, r, reportPath);

    // Bands first, then their links, which may name bands listed later.
    const QString bandsPath = at + ".bands";
    const QJsonArray bands = json_.array(root.value("bands"), bandsPath);
    for (qsizetype i = 0; i < bands.size(); ++i) {
        const QString path = JsonReader::at(bandsPath, i);
        readBand(*report, json_.object(bands[i], path), path);
    }
    // The band at position i was made from entry i of the list, and this pairing relies on
    // readBand adding exactly one band per entry, in order. The entries were checked to be objects
    // there, so plain toObject() is enough.
    for (qsizetype i = 0; i < bands.size(); ++i)
        linkBand(*report, *report->bands()[size_t(i)], bands[i].toObject(), JsonReader::at(bandsPath, i));
    checkBands(*report, bandsPath);
    // Left out for subreports, whose bands print inside a band of the surrounding report.
    if (source_.depth == 0) checkColumns(*report, bandsPath);
    for (size_t i = 0; i < report->totals.size(); ++i) {
        ReportTotal& t = report->totals[i];
        // Totals over the whole report or over each page have no group to look up.
        if (t.over != ReportTotal::EachGroup) continue;
        t.group = report->band(t.groupName);
        if (!t.group || t.group->kind() != BandKind::GroupHeader || t.group->groupBy.isEmpty())
            fail(JsonReader::at(JsonReader::at(reportPath + ".totals", qsizetype(i)), "over"),
                 QStringLiteral("应为 report、page 或按字段分组的 groupHeader 带的名称,不是“%1”").arg(t.groupName));
    }
    return report;
}

}  // namespace

// For a layout embedded in another document: format and version may be missing, and the caller's
// source says how errors name the document, where relative paths start and which version applies
// by default.
std::unique_ptr<Report> readLayout(const QJsonObject& layout, const LayoutSource& source) {
    return LayoutReader(source).read(layout, false);
}

// For a document that stands alone, so format and version are required. `source` is just the name
// shown in errors; files the layout refers to are looked for from `baseDir`.
std::unique_ptr<Report> readLayout(const QByteArray& json, const QString& source, const QString& baseDir) {
    LayoutSource from;
    from.name = source;
    from.baseDir = baseDir;
    const QJsonObject root = JsonReader(from.kind, from.name).parse(json);
    return LayoutReader(from).read(root, true);
}

// Relative paths in the layout start from the directory the file is in, whatever the current
// directory of the process is.
std::unique_ptr<Report> readLayoutFile(const QString& path) {
    QString why;
    const std::optional<QByteArray> bytes = readPlainFile(path, &why);
    // Thrown directly, because without any content there is no entry in the document that an error
    // could point to.
    if (!bytes) throw Error(QStringLiteral("报表布局文件“%1”无法打开:%2").arg(bounded(path), why));
    return readLayout(*bytes, path, QFileInfo(path).absolutePath());
}

}  // namespace ostrivan::engine
