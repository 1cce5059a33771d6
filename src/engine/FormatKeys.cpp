// SPDX-License-Identifier: Apache-2.0
#include "engine/FormatKeys.h"

namespace ostrivan::engine {

namespace {

using P = KeyPlace;
using K = KeyType;
using C = ControlKind;
using B = BandKind;

// Sets all 32 bits, so keyIsFor() holds for each kind index from 0 to 31. keyKindNames()
// recognises "no restriction" by comparing with exactly this value. A mask that spells out all
// seven control kinds would admit the same controls but would be listed name by name.
constexpr quint32 kAll = kAllKinds;
// The masks below are built from this one, so a kind added here also reaches kLettered and kValued
// and every entry that uses them. keyKindsError() compares a key's mask with it for equality, and
// its message there spells out the same four names by hand: the two have to change together.
constexpr quint32 kText =
    kindBit(C::TQRLabel) | kindBit(C::TQRDBText) | kindBit(C::TQRText) | kindBit(C::TQRRichText);
// The kinds with a font and alignment: all but pictures and codes.
constexpr quint32 kLettered = kText | kindBit(C::TQRShape);
// The kinds that show a value of their own (a caption, lines, a field).
constexpr quint32 kValued = kLettered & ~kindBit(C::TQRText);
// Ordinary is 0 and Command is 1, so these masks are 1 and 2. The same bits stand for a control
// kind or a band kind in other entries. A mask has a meaning only together with the entry's place,
// and nothing in the type stops a table mask from being put on a control key.
constexpr quint32 kOrdinary = kindBit(TableKind::Ordinary);
// Keys with this mask, "sql" and "parameters", are the counterpart of "location", "where" and
// "orderBy" under kOrdinary. "name" carries kAll because both kinds of table have it.
constexpr quint32 kCommand = kindBit(TableKind::Command);

// One entry a key: place, name, type, version, kinds, required, value when left out, choices, what it is.
const FormatKey kFormatKeys[] = {
    {P::Template, "format", K::Text, 1, kAll, true, "", "", "总是 \"ostrivan-report-template\""},
    {P::Template, "version", K::Integer, 1, kAll, true, "", "", "格式的版本:1 或 2"},
    {P::Template, "parameters", K::List, 1, kAll, false, "[]", "", "参数字段,按位置:第一个是参数字段 1",
     P::Parameter},
    {P::Template, "tables", K::List, 1, kAll, false, "[]", "", "表,按位置:第一个是表 1", P::Table},
    {P::Template, "layout", K::Object, 1, kAll, true, "", "", "报表布局(report 与 bands)", P::Layout},

    {P::Parameter, "name", K::Text, 1, kAll, true, "", "", "参数名,在文本里写作 {?名}"},
    {P::Parameter, "kind", K::Choice, 1, kAll, true, "", "number|text|date", "参数的类型"},
    {P::Parameter, "default", K::Expression, 2, kAll, false, "", "", "调用方不给值时的值,由前面的参数算出"},

    {P::Table, "name", K::Text, 1, kAll, true, "", "", "表名;以“命令”开头或就是 Command 的是命令表"},
    {P::Table, "location", K::Name, 1, kOrdinary, false, "", "", "读的表或视图(默认为表名)"},
    {P::Table, "sql", K::Text, 1, kCommand, true, "", "", "命令表的查询语句,每个 ? 取一个参数"},
    {P::Table, "parameters", K::Texts, 1, kCommand, false, "[]", "", "语句中各个 ? 依次取的参数名"},
    {P::Table, "where", K::List, 1, kOrdinary, false, "[]", "", "条件“字段 = 参数”,以 AND 相连", P::Where},
    {P::Table, "orderBy", K::Texts, 1, kOrdinary, false, "[]", "", "排序的字段(升序)"},

    {P::Where, "field", K::Field, 1, kAll, true, "", "", "表的字段"},
    {P::Where, "parameter", K::Name, 1, kAll, true, "", "", "字段须等于的参数", P::Parameter},

    {P::Layout, "format", K::Text, 1, kAll, false, "", "", "总是 \"ostrivan-report-layout\"(模板里可省)"},
    {P::Layout, "version", K::Integer, 1, kAll, false, "1", "", "格式的版本:1 或 2(模板里取模板的)"},
    {P::Layout, "report", K::Object, 1, kAll, true, "", "", "报表:纸张、边距、字体、合计", P::Report},
    {P::Layout, "bands", K::List, 1, kAll, true, "", "", "带,按打印的次序", P::Band},

    {P::Report, "name", K::Text, 1, kAll, true, "", "", "报表名"},
    {P::Report, "dataSet", K::Name, 1, kAll, false, "", "", "主数据集(明细带逐行打印它的行)", P::Table},
    {P::Report, "paper", K::Object, 1, kAll, true, "", "", "纸张的宽与长", P::Paper},
    {P::Report, "margins", K::Object, 1, kAll, true, "", "", "上下左右的边距", P::Margins},
    {P::Report, "columns", K::Integer, 1, kAll, false, "1", "", "分栏数(版本 1 只有 1 栏,版本 2 至多 20 栏)"},
    {P::Report, "columnGap", K::Integer, 1, kAll, false, "0", "", "栏间距(0.1 毫米)"},
    {P::Report, "firstPageHeader", K::Boolean, 1, kAll, false, "true", "", "第一页也打印页眉"},
    {P::Report, "printIfEmpty", K::Boolean, 1, kAll, false, "false", "", "没有数据时也打印"},
    {P::Report, "font", K::Object, 1, kAll, false, "", "", "报表的字体(带与控件的默认字体)", P::Font},
    {P::Report, "title", K::Text, 1, kAll, false, "", "", "标题:打印作业与 PDF 的标题"},
    {P::Report, "printer", K::Object, 1, kAll, false, "", "", "打印设置:份数、双面、页码", P::Printer},
    {P::Report, "preview", K::Object, 1, kAll, false, "", "", "预览设置:显示比例、最大化", P::Preview},
    {P::Report, "totals", K::List, 2, kAll, false, "[]", "", "合计:求和、计数、最小、最大、平均", P::Total},
    {P::Report, "columnFlow", K::Choice, 2, kAll, false, "down", "down|across",
     "多栏时明细先向下排满一栏,或先横排"},

    {P::Paper, "width", K::Integer, 1, kAll, true, "", "", "纸宽(0.1 毫米)"},
    {P::Paper, "length", K::Integer, 1, kAll, true, "", "", "纸长(0.1 毫米)"},
    {P::Margins, "top", K::Integer, 1, kAll, true, "", "", "上边距(0.1 毫米)"},
    {P::Margins, "bottom", K::Integer, 1, kAll, true, "", "", "下边距(0.1 毫米)"},
    {P::Margins, "left", K::Integer, 1, kAll, true, "", "", "左边距(0.1 毫米)"},
    {P::Margins, "right", K::Integer, 1, kAll, true, "", "", "右边距(0.1 毫米)"},
    {P::Printer, "copies", K::Integer, 1, kAll, false, "1", "", "份数"},
    {P::Printer, "duplex", K::Boolean, 1, kAll, false, "false", "", "双面打印"},
    {P::Printer, "firstPage", K::Integer, 1, kAll, false, "0", "", "从第几页打印(0:第一页)"},
    {P::Printer, "lastPage", K::Integer, 1, kAll, false, "0", "", "打印到第几页(0:最后一页)"},
    {P::Preview, "zoom", K::Integer, 1, kAll, false, "100", "", "预览的显示比例(百分数)"},
    {P::Preview, "maximized", K::Boolean, 1, kAll, false, "false", "", "预览窗口最大化"},

    {P::Font, "family", K::Text, 1, kAll, false, "宋体", "", "字体名"},
    {P::Font, "charset", K::Text, 1, kAll, false, "GB2312", "", "字符集"},
    {P::Font, "size", K::Number, 1, kAll, false, "10", "", "字号(磅)"},
    {P::Font, "bold", K::Boolean, 1, kAll, false, "false", "", "粗体"},
    {P::Font, "italic", K::Boolean, 1, kAll, false, "false", "", "斜体"},

    {P::Total, "name", K::Text, 2, kAll, true, "", "", "合计名,在表达式里写作 #名"},
    {P::Total, "function", K::Choice, 2, kAll, true, "", "sum|count|min|max|avg", "合计的算法"},
    {P::Total, "value", K::Expression, 2, kAll, false, "", "", "逐行合计的值(count 可省,那时数行)"},
    {P::Total, "when", K::Expression, 2, kAll, false, "", "", "只合计这个条件为真的行"},
    {P::Total, "over", K::Name, 2, kAll, false, "report", "", "合计的范围:report、page 或分组的带名",
     P::Band},

    {P::Band, "name", K::Text, 1, kAll, true, "", "", "带名"},
    {P::Band, "kind", K::Choice, 1, kAll, true, "",
     "pageHeader|title|detail|child|groupHeader|subDetail|summary|pageFooter|groupFooter|crosstab|subReport",
     "带的类型"},
    {P::Band, "height", K::Integer, 1, kAll, true, "", "", "高度(0.1 毫米)"},
    {P::Band, "frame", K::Frame, 1, kAll, false, "", "", "带的边框"},
    {P::Band, "font", K::Object, 1, kAll, false, "", "", "带的字体(其控件的默认字体)", P::Font},
    {P::Band, "parent", K::Name, 1, kindBit(B::Child), false, "", "", "子带所跟的带", P::Band},
    {P::Band, "link", K::Name, 1, kAll, false, "", "", "与这个带连在一起打印的带", P::Band},
    {P::Band, "dataSet", K::Name, 1, kAll, false, "", "", "带的数据集", P::Table},
    {P::Band, "master", K::Name, 1, kAll, false, "", "", "子明细带的主报表", P::Report},
    {P::Band, "header", K::Name, 1, kindBit(B::SubDetail), false, "", "", "子明细带的表头带", P::Band},
    {P::Band, "printIfEmpty", K::Boolean, 1, kAll, false, "false", "", "数据集为空时也打印"},
    {P::Band, "controls", K::List, 1, kAll, false, "[]", "", "带上的控件", P::Control},
    {P::Band, "runs", K::Choice, 1, kindBit(B::SubDetail), false, "everyRow", "everyRow|afterLastRow",
     "子明细带在主报表每行后打印,或在最后一行后打印一次"},
    {P::Band, "linkField", K::Field, 1, kindBit(B::SubDetail), false, "", "", "子明细带与主行相连的字段"},
    {P::Band, "masterField", K::Field, 1, kindBit(B::SubDetail), false, "", "", "主行上相连的字段"},
    {P::Band, "groupBy", K::Field, 1, kindBit(B::GroupHeader), false, "", "", "分组的字段"},
    {P::Band, "suppressIf", K::Object, 1, kAll, false, "", "", "不打印带的条件(一个或一组)", P::Condition},
    {P::Band, "printIf", K::Expression, 2, kAll, false, "", "", "打印带的条件"},
    {P::Band, "group", K::Name, 2, kindBit(B::GroupFooter), false, "", "", "组尾带所结束的组头带", P::Band},
    {P::Band, "repeatOnNewPage", K::Boolean, 2, kindBit(B::GroupHeader), false, "false", "",
     "分组跨页时在新页上再打印组头"},
    {P::Band, "keepTogether", K::Boolean, 2,
     kindBit(B::GroupHeader) | kindBit(B::Detail) | kindBit(B::SubDetail) | kindBit(B::Child) |
         kindBit(B::SubReport),
     false, "false", "", "整组(或整个带)放不下时移到下一页"},
    {P::Band, "background", K::Color, 2, kAll, false, "", "", "带的底色"},
    {P::Band, "styles", K::List, 2, kAll, false, "[]", "", "条件底色:条件为真时带的底色", P::BandStyle},
    {P::Band, "rows", K::Object, 2, kindBit(B::Crosstab), true, "", "", "交叉表的行:按哪个字段的值分行",
     P::CrosstabAxis},
    {P::Band, "columns", K::Object, 2, kindBit(B::Crosstab), true, "", "", "交叉表的列:按哪个字段的值分列",
     P::CrosstabAxis},
    {P::Band, "cells", K::List, 2, kindBit(B::Crosstab), true, "", "", "交叉表每格里的数(1 到 8 个,每个一行)",
     P::CrosstabCell},
    {P::Band, "totals", K::Boolean, 2, kindBit(B::Crosstab), false, "true", "",
     "交叉表的行合计、列合计与总计"},
    {P::Band, "totalTitle", K::Text, 2, kindBit(B::Crosstab), false, "合计", "", "交叉表合计的标题"},
    {P::Band, "layout", K::Object, 2, kindBit(B::SubReport), false, "", "", "子报表的布局(report 与 bands)",
     P::Layout},
    {P::Band, "file", K::Text, 2, kindBit(B::SubReport), false, "", "",
     "子报表的布局文件(布局所在文件夹下的相对路径)"},
    {P::Band, "linkFields", K::List, 2, kindBit(B::SubReport), false, "[]", "", "子报表的行与主行相连的字段",
     P::LinkField},

    {P::Condition, "field", K::Field, 1, kAll, false, "", "", "比较的字段(“数据集.字段”或“字段”)"},
    {P::Condition, "parameter", K::Name, 1, kAll, false, "", "", "比较的参数", P::Parameter},
    {P::Condition, "empty", K::Boolean, 1, kAll, false, "", "", "为空(true)或不为空(false)时不打印"},
    {P::Condition, "equals", K::Any, 1, kAll, false, "", "", "等于这个值时不打印"},
    {P::Condition, "notEquals", K::Any, 1, kAll, false, "", "", "不等于这个值时不打印"},

    {P::Control, "name", K::Text, 1, kAll, true, "", "", "控件名"},
    {P::Control, "kind", K::Choice, 1, kAll, true, "",
     "TQRLabel|TQRDBText|TQRText|TQRRichText|TQRShape|TQRImage|TQRBarcode", "控件的类型"},
    {P::Control, "x", K::Integer, 1, kAll, true, "", "", "左边在带里的位置(0.1 毫米)"},
    {P::Control, "y", K::Integer, 1, kAll, true, "", "", "上边在带里的位置(0.1 毫米)"},
    {P::Control, "w", K::Integer, 1, kAll, true, "", "", "宽度(0.1 毫米)"},
    {P::Control, "h", K::Integer, 1, kAll, true, "", "", "高度(0.1 毫米)"},
    {P::Control, "order", K::Integer, 1, kAll, false, "0", "", "绘制的次序(大的画在上面)"},
    {P::Control, "caption", K::Text, 1, kValued, false, "", "", "标签的文字"},
    {P::Control, "lines", K::Texts, 1, kValued, false, "[]", "", "多行的文字"},
    {P::Control, "font", K::Object, 1, kLettered, false, "", "", "字体(默认为带的字体)", P::Font},
    {P::Control, "frame", K::Frame, 1, kAll, false, "", "",
     "边框:\"all\" 或 top、bottom、left、right 的列表"},
    {P::Control, "alignment", K::Choice, 1, kLettered, false, "left", "left|center|right", "水平对齐"},
    {P::Control, "autoSize", K::Boolean, 1, kLettered, false, "false", "", "宽度随文字"},
    {P::Control, "wordWrap", K::Boolean, 1, kLettered, false, "true", "", "文字折行"},
    {P::Control, "dataSet", K::Name, 1, kValued | kindBit(C::TQRImage), false, "", "",
     "字段所在的数据集(默认为带的)", P::Table},
    {P::Control, "field", K::Field, 1, kValued | kindBit(C::TQRImage), false, "", "",
     "显示的字段(TQRDBText 必填;TQRImage 自版本 2:图片数据或图片文件的路径)"},
    {P::Control, "mask", K::Mask, 1, kValued, false, "", "", "数值或日期的格式"},
    {P::Control, "shape", K::Choice, 1, kindBit(C::TQRShape), false, "qrsHorLine",
     "qrsHorLine|qrsVertLine|qrsRectangle", "形状"},
    {P::Control, "penWidth", K::Number, 1, kindBit(C::TQRShape), false, "0", "",
     "线宽(磅;水平线为 0 时是最细的线,其他形状默认 1)"},
    {P::Control, "text", K::TextTemplate, 1,
     kindBit(C::TQRText) | kindBit(C::TQRRichText) | kindBit(C::TQRBarcode), false, "", "",
     "带 {字段}、{?参数}、{@PageNumber}、{=表达式} 的文本(TQRText、TQRBarcode 必填)"},
    {P::Control, "picture", K::Text, 1, kindBit(C::TQRImage), false, "", "",
     "图片文件(相对于模板所在的文件夹;TQRImage 有 picture 或 field 之一)"},
    {P::Control, "folder", K::Text, 2, kindBit(C::TQRImage), false, "", "",
     "field 为图片文件的路径时它们所在的文件夹(相对于模板所在的文件夹)"},
    {P::Control, "fit", K::Choice, 1, kindBit(C::TQRImage), false, "proportional", "proportional|stretch",
     "图片按比例或拉伸"},
    {P::Control, "printIf", K::Expression, 2, kAll, false, "", "", "打印控件的条件"},
    {P::Control, "styles", K::List, 2, kText, false, "[]", "", "条件样式:条件为真时的粗体、斜体、颜色、边框",
     P::Style},
    {P::Control, "color", K::Color, 2, kText, false, "#000000", "", "文字的颜色"},
    {P::Control, "background", K::Color, 2, kText, false, "", "", "控件的底色"},
    {P::Control, "canGrow", K::Boolean, 2, kText, false, "false", "", "文字放不下时控件与带变高"},
    {P::Control, "canShrink", K::Boolean, 2, kText, false, "false", "", "文字少时控件与带变矮"},
    {P::Control, "stretch", K::Boolean, 2, kLettered, false, "false", "", "随带变高"},
    {P::Control, "symbology", K::Choice, 2, kindBit(C::TQRBarcode), true, "",
     "qrcode|datamatrix|pdf417|code128|code39|ean13", "条码的码制"},
    {P::Control, "errorCorrection", K::Choice, 2, kindBit(C::TQRBarcode), false, "", "L|M|Q|H",
     "QR 码的纠错等级"},
    {P::Control, "quietZone", K::Integer, 2, kindBit(C::TQRBarcode), false, "", "",
     "条码四周的空白(模块数;默认为码制的标准宽度)"},

    {P::Style, "if", K::Expression, 2, kAll, true, "", "", "样式的条件"},
    {P::Style, "bold", K::Boolean, 2, kAll, false, "", "", "粗体"},
    {P::Style, "italic", K::Boolean, 2, kAll, false, "", "", "斜体"},
    {P::Style, "color", K::Color, 2, kAll, false, "", "", "文字的颜色"},
    {P::Style, "frame", K::Frame, 2, kAll, false, "", "", "边框"},
    {P::Style, "background", K::Color, 2, kAll, false, "", "", "底色"},

    {P::BandStyle, "if", K::Expression, 2, kAll, true, "", "", "样式的条件"},
    {P::BandStyle, "background", K::Color, 2, kAll, true, "", "", "条件为真时带的底色"},

    {P::CrosstabAxis, "field", K::Field, 2, kAll, true, "", "", "按它的值(经 mask)分行或分列的字段"},
    {P::CrosstabAxis, "label", K::Field, 2, kAll, false, "", "", "代替值显示的字段"},
    {P::CrosstabAxis, "mask", K::Mask, 2, kAll, false, "", "", "值的格式(如日期的 yyyy-mm)"},
    {P::CrosstabAxis, "title", K::Text, 2, kAll, false, "", "", "行标题一栏的标题"},
    {P::CrosstabAxis, "width", K::Integer, 2, kAll, true, "", "", "行标题一栏或每一列的宽度(0.1 毫米)"},
    {P::CrosstabAxis, "titleWidth", K::Integer, 2, kAll, false, "0", "",
     "rows:各个数的标题一栏的宽度(0 为不要)"},

    {P::CrosstabCell, "function", K::Choice, 2, kAll, true, "", "sum|count|min|max|avg", "对格里各行求的数"},
    {P::CrosstabCell, "field", K::Field, 2, kAll, false, "", "", "求数的字段(count 不给时数行)"},
    {P::CrosstabCell, "mask", K::Mask, 2, kAll, false, "", "", "数的格式(如 #,##0.00)"},
    {P::CrosstabCell, "title", K::Text, 2, kAll, false, "", "", "数的标题(rows 有 titleWidth 时显示)"},

    {P::LinkField, "field", K::Field, 2, kAll, true, "", "", "子报表主数据集的字段"},
    {P::LinkField, "masterField", K::Field, 2, kAll, true, "", "", "所在报表主行的字段"},
};

// Control kinds as messages list them: the text kinds first, in the order the docs give them.
constexpr C kControlOrder[] = {C::TQRLabel, C::TQRDBText, C::TQRText,   C::TQRRichText,
                               C::TQRShape, C::TQRImage,  C::TQRBarcode};
// The order in which band kinds appear in messages and in the docs' table, the same as in the
// choices of the band's "kind" entry. keyKindNames() finds kinds by walking this list and not the
// bits, so a band kind left out of it would be accepted by keyIsFor() yet never be named.
constexpr B kBandOrder[] = {B::PageHeader,  B::Title,     B::Detail,   B::Child,
                            B::GroupHeader, B::SubDetail, B::Summary,  B::PageFooter,
                            B::GroupFooter, B::Crosstab,  B::SubReport};

// "A", "A 或 B", "A、B 或 C".
QString either(const QStringList& names) {
    // Covers the empty list too: join() then gives an empty string, and names.back() below is not
    // reached with nothing to return.
    if (names.size() <= 1) return names.join(QString());
    // For A, B and C, mid(0, 2) joined gives "A、B", then " 或 " and the last name give "A、B 或 C".
    // With two names the first part is a single name, so no "、" appears.
    return names.mid(0, names.size() - 1).join(u'、') + QStringLiteral(" 或 ") + names.back();
}

}  // namespace

// Hands out a view of the static table and copies nothing. The entries and the strings they point
// to live as long as the program, so callers may keep pointers to them.
std::span<const FormatKey> formatKeys() {
    return kFormatKeys;
}

// Filters by place and version alone, so the list also holds keys meant for just some kinds of
// control, band or table. For Parameter, version 1 gives "name" and "kind", and version 2 adds
// "default", since a later version keeps the keys of the earlier one.
QStringList formatKeyNames(KeyPlace place, int version) {
    QStringList names;
    // A plain walk over the whole table keeps the order in which the entries are written, which is
    // the order callers get. It does not rely on the entries of a place standing together.
    for (const FormatKey& key : kFormatKeys)
        if (key.place == place && key.version <= version) names << QLatin1String(key.name);
    return names;
}

// Matches place and exact, case-sensitive name, and checks neither version nor kind: a version 2
// key is found for a version 1 document as well. The caller has to compare key.version and ask
// keyIsFor() before admitting it. The place is part of the search because names recur, as "name",
// "font" and "field" do, with other types and rules.
const FormatKey* formatKey(KeyPlace place, const QString& name) {
    for (const FormatKey& key : kFormatKeys)
        if (key.place == place && name == QLatin1String(key.name)) return &key;
    // An unknown name is an ordinary result here, so the pointer must be tested before it is used.
    return nullptr;
}

// Turns the mask back into names by testing each kind of the matching order list, so the result
// follows those lists and not the numbering of the enums.
QStringList keyKindNames(const FormatKey& key) {
    QStringList names;
    // The empty result stands for no restriction. It has to be told apart from a restricted key
    // before the names are put into a sentence, because either() would turn it into an empty text.
    if (key.kinds == kAllKinds) return names;
    if (key.place == KeyPlace::Band) {
        // Band's "keepTogether" has five bits set and comes out as detail, child, groupHeader,
        // subDetail, subReport, whatever order its mask was written in.
        for (B kind : kBandOrder)
            if (key.kinds & kindBit(kind)) names << bandKindName(kind);
    } else if (key.place == KeyPlace::Table) {
        // Table kinds have no name function here, so their two names are written out. The bits are
        // tested separately, which lets a mask with both give both names.
        if (key.kinds & kOrdinary) names << QStringLiteral("普通表");
        if (key.kinds & kCommand) names << QStringLiteral("命令表");
    } else {
        // Every place other than Band and Table ends here and has its bits read as control kinds.
        // That fits the table as it stands, where Control is the one remaining place whose entries
        // carry a narrower mask. A restricted key in another place would need a branch of its own.
        for (C kind : kControlOrder)
            if (key.kinds & kindBit(kind)) names << controlKindName(kind);
    }
    // Holds at least one name whenever the mask has a bit of a kind in the order lists.
    return names;
}

// Expects that keyIsFor(key, kind) was already found false, and does not check it. A key for all
// kinds would leave the list of names empty and the sentence without its subject. `kind` matters
// only to the last return; the other messages depend on the key alone.
QString keyKindsError(const FormatKey& key, unsigned kind) {
    // The number of names also picks the wording for controls: up to three are listed, more are
    // turned into "不用于". "text" in a control is for three kinds, so a TQRLabel that has it is told
    // "只用于 TQRText、TQRRichText 或 TQRBarcode 控件".
    const QStringList on = keyKindNames(key);
    // Bands always get the full list, however long, because the check on the number of names below
    // applies to controls only.
    if (key.place == KeyPlace::Band) return QStringLiteral("只用于 %1 类型的带").arg(either(on));
    // Takes no spaces around the names, since table kinds are Chinese words and not identifiers.
    if (key.place == KeyPlace::Table) return QStringLiteral("只用于%1").arg(either(on));
    // Has to come before the count of names: this mask has four kinds and would otherwise fall
    // through to "不用于". "canGrow" on a TQRShape is thus answered with the four text kinds it
    // belongs to. The comparison is for equality, so a mask with one kind more or less is not
    // caught here.
    if (key.kinds == kText)
        return QStringLiteral("只用于文本控件(TQRLabel、TQRDBText、TQRText、TQRRichText)");
    // Whichever says it shorter: "只用于 TQRShape 控件", "不用于 TQRText 控件".
    if (on.size() <= 3) return QStringLiteral("只用于 %1 控件").arg(either(on));
    // Names just the kind that was given, not all the kinds the key is refused for. "caption" is
    // for four kinds (kValued), so a TQRText with it reads "不用于 TQRText 控件". `kind` is cast back
    // to the enum and so must be the index of a real ControlKind.
    return QStringLiteral("不用于 %1 控件").arg(controlKindName(ControlKind(kind)));
}

// Has a case for each KeyPlace and no default, so compilers that check switches over enums can
// point out a new place that has no name yet. formatKeysMarkdown() uses the text twice: as a
// section's heading and, after a key's type, as what the value holds or names.
QString keyPlaceName(KeyPlace place) {
    switch (place) {
        case P::Template:
            return QStringLiteral("模板($)");
        case P::Parameter:
            return QStringLiteral("参数字段(parameters[i])");
        case P::Table:
            return QStringLiteral("表(tables[i])");
        case P::Where:
            return QStringLiteral("表的条件(tables[i].where[j])");
        // One place serves a layout on its own, the "layout" of a template and the "layout" of a
        // subreport band, so a key added to it is known in all three.
        case P::Layout:
            return QStringLiteral("布局($,模板里的 layout)");
        case P::Report:
            return QStringLiteral("报表(report)");
        case P::Paper:
            return QStringLiteral("纸张(report.paper)");
        case P::Margins:
            return QStringLiteral("边距(report.margins)");
        case P::Printer:
            return QStringLiteral("打印(report.printer)");
        case P::Preview:
            return QStringLiteral("预览(report.preview)");
        // Shared by the "font" of the report, of a band and of a control, which is why the name
        // gives no path to one of them.
        case P::Font:
            return QStringLiteral("字体(font)");
        case P::Total:
            return QStringLiteral("合计(report.totals[i])");
        case P::Band:
            return QStringLiteral("带(bands[i])");
        case P::Condition:
            return QStringLiteral("不打印的条件(bands[i].suppressIf)");
        case P::Control:
            return QStringLiteral("控件(bands[i].controls[j])");
        case P::Style:
            return QStringLiteral("条件样式(controls[j].styles[k])");
        case P::BandStyle:
            return QStringLiteral("带的条件底色(bands[i].styles[k])");
        // "rows" and "columns" of a crosstab share this place and so the same set of keys. A key
        // that concerns one of them, like "titleWidth", can say so only in its description.
        case P::CrosstabAxis:
            return QStringLiteral("交叉表的行与列(bands[i].rows、bands[i].columns)");
        case P::CrosstabCell:
            return QStringLiteral("交叉表的数(bands[i].cells[k])");
        case P::LinkField:
            return QStringLiteral("子报表的连接字段(bands[i].linkFields[k])");
    }
    // Reached only by a value outside the enumerators, such as a number cast to KeyPlace; the
    // result is then an empty name.
    return {};
}

// Gives the bare type. What completes it, the choices of a Choice or the place an Object, List or
// Name refers to, belongs to the key and is added by formatKeysMarkdown().
QString keyTypeName(KeyType type) {
    switch (type) {
        case K::Text:
            return QStringLiteral("文本");
        case K::Name:
            return QStringLiteral("名称");
        case K::Field:
            return QStringLiteral("字段");
        case K::Integer:
            return QStringLiteral("整数");
        case K::Number:
            return QStringLiteral("数");
        // Shows the JSON literals themselves, since they are what is to be written in the
        // document.
        case K::Boolean:
            return QStringLiteral("true / false");
        case K::Choice:
            return QStringLiteral("选项");
        case K::Color:
            return QStringLiteral("颜色");
        case K::Frame:
            return QStringLiteral("边框");
        case K::Expression:
            return QStringLiteral("表达式");
        case K::TextTemplate:
            return QStringLiteral("带字段的文本");
        case K::Texts:
            return QStringLiteral("文本的数组");
        case K::Mask:
            return QStringLiteral("格式");
        case K::Object:
            return QStringLiteral("对象");
        case K::List:
            return QStringLiteral("对象的数组");
        // Used by "equals" and "notEquals", whose value is compared with a field or parameter of a
        // type that the key table does not know.
        case K::Any:
            return QStringLiteral("文本、数或 true / false");
    }
    // As in keyPlaceName(), only a value that is no enumerator gets here.
    return {};
}

// Builds the text in one pass over the entries, opening a section whenever the place differs from
// the entry before. Entries of one place therefore have to stand together in kFormatKeys, or that
// place gets a second heading and table. Names, defaults and descriptions go into the cells as
// they are, so a "|" in one of them would split its row.
QString formatKeysMarkdown() {
    QString out;
    // Needed because `place` starts as Template, the place of the first entry as well: comparing
    // places alone would leave the first section without heading and column titles.
    bool first = true;
    KeyPlace place{};
    for (const FormatKey& key : kFormatKeys) {
        if (first || key.place != place) {
            place = key.place;
            // The first argument is empty for the first section and a line break for later ones.
            // That blank line ends the table above, so the heading is not taken for one more row
            // of it.
            out += QStringLiteral(
                       "%1#### %2\n\n| key | type | default | for | version | meaning "
                       "|\n|---|---|---|---|---|---|\n")
                       .arg(first ? QString() : QStringLiteral("\n"), keyPlaceName(place));
            first = false;
        }
        // Grows in steps: type, choices, place, required. For "parameter" of Where this gives the
        // name type, then the Parameter place, then "必填". Template in `of` means that nothing is
        // referred to, so no place is added for it.
        QString type = keyTypeName(key.type);
        if (key.type == KeyType::Choice)
            type += QStringLiteral(": `%1`").arg(
                QString::fromUtf8(key.choices).replace(u'|', QStringLiteral("`, `")));
        // What it holds or names: "对象:字体(font)", "名称:带(bands[i])".
        if (key.of != KeyPlace::Template) type += QStringLiteral(":") + keyPlaceName(key.of);
        // Part of the type cell, since the table has no column for it. The required keys in
        // kFormatKeys have an empty fallback, so their default cell stays blank.
        if (key.required) type += QStringLiteral(",必填");
        // Stays empty for a key without restriction, so a blank "for" cell in the docs means every
        // kind.
        const QString kinds = keyKindNames(key).join(QStringLiteral("、"));
        // Reads the first character to see whether there is a default, so `fallback` must point to
        // a string: an entry without a default has "" there, never nullptr. The check also avoids
        // an empty pair of backticks in the cell.
        const QString fallback =
            *key.fallback ? QStringLiteral("`%1`").arg(QString::fromUtf8(key.fallback)) : QString();
        // All six values go into one arg() call, which replaces the markers in a single pass. With
        // chained calls, a "%" followed by a digit inside a default or description would be taken
        // for a marker by the next call. The name is read as Latin-1 and the description as UTF-8,
        // so key names have to stay plain ASCII.
        out += QStringLiteral("| `%1` | %2 | %3 | %4 | %5 | %6 |\n")
                   .arg(QLatin1String(key.name), type, fallback, kinds, QString::number(key.version),
                        QString::fromUtf8(key.description));
    }
    return out;
}

}  // namespace ostrivan::engine
