#include "engine/LayoutFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>

#include "app/BoundedText.h"
#include "app/Error.h"
#include "app/PlainFile.h"
#include "engine/FieldText.h"
#include "engine/JsonReader.h"
#include "engine/PictureFile.h"

namespace ostrivan::engine {

namespace {

// Reads one layout object, every error naming the document and the entry.
class LayoutReader {
public:
    explicit LayoutReader(const LayoutSource& source) : source_(source), json_(source.kind, source.name) {}

    std::unique_ptr<Report> read(const QJsonObject& root, bool wholeDocument);

private:
    [[noreturn]] void fail(const QString& path, const QString& what) const { json_.fail(path, what); }
    FontSpec font(const QJsonValue& v, const QString& path, FontSpec base) const;
    int frame(const QJsonValue& v, const QString& path) const;
    void readReport(Report& report, const QJsonObject& r, const QString& path) const;
    void readBand(Report& report, const QJsonObject& b, const QString& path) const;
    void linkBand(Report& report, Band& band, const QJsonObject& b, const QString& path) const;
    void readControl(Band& band, const QJsonObject& o, const QString& path) const;
    void readKindKeys(Control& c, const QJsonObject& o, const QString& path) const;
    PrintCondition condition(const QJsonValue& v, const QString& path) const;
    void readBandData(Report& report, Band& band, const QJsonObject& b, const QString& path) const;
    void checkBands(const Report& report, const QString& bandsPath) const;

    const LayoutSource& source_;
    JsonReader json_;
};

FontSpec LayoutReader::font(const QJsonValue& v, const QString& path, FontSpec base) const {
    if (v.isUndefined()) return base;
    const QJsonObject o = json_.object(v, path);
    json_.allowOnly(o, path, {"family", "charset", "size", "bold", "italic"});
    base.family = json_.string(o, "family", path, false, base.family);
    base.charset = json_.string(o, "charset", path, false, base.charset);
    base.pointSize = json_.number(o, "size", path, false, base.pointSize, 1, 200, QStringLiteral("磅数"));
    base.bold = json_.boolean(o, "bold", path, base.bold);
    base.italic = json_.boolean(o, "italic", path, base.italic);
    if (base.family.isEmpty()) fail(path + ".family", QStringLiteral("不能为空"));
    return base;
}

int LayoutReader::frame(const QJsonValue& v, const QString& path) const {
    if (v.isUndefined()) return FrameNone;
    if (v.isString() && v.toString() == u"all") return FrameAll;
    int sides = FrameNone;
    for (const QJsonValue& side : json_.array(v, path)) {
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

void LayoutReader::readControl(Band& band, const QJsonObject& o, const QString& path) const {
    json_.allowOnly(o, path,
                    {"name", "kind", "x", "y", "w", "h", "order", "caption", "lines", "font", "frame", "alignment",
                     "autoSize", "wordWrap", "dataSet", "field", "mask", "shape", "penWidth", "text", "picture",
                     "fit"});
    const QString name = json_.name(o, "name", path);
    if (band.report().control(name)) fail(path + ".name", QStringLiteral("“%1”重复").arg(name));
    static const QHash<QString, ControlKind> kinds{{"TQRLabel", ControlKind::TQRLabel},
                                                   {"TQRDBText", ControlKind::TQRDBText},
                                                   {"TQRRichText", ControlKind::TQRRichText},
                                                   {"TQRShape", ControlKind::TQRShape},
                                                   {"TQRText", ControlKind::TQRText},
                                                   {"TQRImage", ControlKind::TQRImage}};
    const QString kindName = json_.string(o, "kind", path, true);
    if (!kinds.contains(kindName)) fail(path + ".kind", QStringLiteral("的控件类型“%1”未知").arg(kindName));
    Control& c = band.addControl(name, kinds.value(kindName));
    c.x = json_.integer(o, "x", path, true);
    c.y = json_.integer(o, "y", path, true);
    c.width = json_.integer(o, "w", path, true);
    c.height = json_.integer(o, "h", path, true);
    c.paintOrder = json_.integer(o, "order", path, false, 0, 0, 100000);
    c.setCaption(json_.string(o, "caption", path));
    c.setLines(json_.strings(o, "lines", path));
    if (o.contains("font")) c.font = font(o.value("font"), path + ".font", band.font());
    c.frame = frame(o.value("frame"), path + ".frame");
    static const QStringList alignments{"left", "center", "right"};
    c.alignment = Alignment(json_.choice(o, "alignment", path, alignments));
    c.autoSize = json_.boolean(o, "autoSize", path, false);
    c.wordWrap = json_.boolean(o, "wordWrap", path, true);
    c.dataSetName = json_.string(o, "dataSet", path);
    c.field = json_.string(o, "field", path);
    c.mask = json_.string(o, "mask", path);
    if (c.kind() == ControlKind::TQRDBText && c.field.isEmpty())
        fail(path + ".field", QStringLiteral("缺少"));
    readKindKeys(c, o, path);
}

// Keys that only one kind of control has.
void LayoutReader::readKindKeys(Control& c, const QJsonObject& o, const QString& path) const {
    const struct {
        const char* key;
        ControlKind kind;
    } owned[] = {{"shape", ControlKind::TQRShape},   {"penWidth", ControlKind::TQRShape},
                 {"picture", ControlKind::TQRImage},
                 {"fit", ControlKind::TQRImage}};
    for (const auto& k : owned)
        if (o.contains(k.key) && c.kind() != k.kind)
            fail(JsonReader::at(path, k.key), QStringLiteral("只用于 %1 控件").arg(controlKindName(k.kind)));
    // The kinds a template brings take only the keys they use, so a key meant for another kind is caught.
    static const QStringList notForText{"caption", "lines", "dataSet", "field", "mask"};
    static const QStringList notForImage{"caption", "lines", "dataSet", "field", "mask", "font",
                                         "alignment", "autoSize", "wordWrap"};
    if (c.kind() == ControlKind::TQRText || c.kind() == ControlKind::TQRImage)
        for (const QString& key : c.kind() == ControlKind::TQRText ? notForText : notForImage)
            if (o.contains(key))
                fail(JsonReader::at(path, key), QStringLiteral("不用于 %1 控件").arg(controlKindName(c.kind())));
    if (o.contains("text") && c.kind() != ControlKind::TQRText && c.kind() != ControlKind::TQRRichText)
        fail(path + ".text", QStringLiteral("只用于 TQRText 或 TQRRichText 控件"));
    if (o.contains("text") && o.contains("lines")) fail(path + ".lines", QStringLiteral("不能与 text 一同给出"));
    switch (c.kind()) {
        case ControlKind::TQRShape: {
            static const QStringList shapes{"qrsHorLine", "qrsVertLine", "qrsRectangle"};
            const QString shape = json_.string(o, "shape", path, false, "qrsHorLine");
            if (!shapes.contains(shape)) fail(path + ".shape", QStringLiteral("的形状“%1”不受支持").arg(shape));
            c.shape = ShapeKind(shapes.indexOf(shape));
            // Only a horizontal line can be a hairline; the others default to a 1-point pen.
            const double fallback = c.shape == ShapeKind::qrsHorLine ? 0 : 1;
            c.penWidth = json_.number(o, "penWidth", path, false, fallback,
                                      c.shape == ShapeKind::qrsHorLine ? 0 : 0.1, 20, QStringLiteral("磅数"));
            break;
        }
        case ControlKind::TQRText:
        case ControlKind::TQRRichText: {
            if (c.kind() == ControlKind::TQRRichText && !o.contains("text")) break;
            QString error;
            const QString text = json_.string(o, "text", path, true);
            c.textParts = parseTextTemplate(text, &error);
            if (!error.isEmpty()) fail(path + ".text", error);
            break;
        }
        case ControlKind::TQRImage: {
            QString why;
            c.picture = readPictureFile(source_.baseDir, json_.name(o, "picture", path), &why);
            if (c.picture.isNull()) fail(path + ".picture", why);
            static const QStringList fits{"proportional", "stretch"};
            c.fit = PictureFit(json_.choice(o, "fit", path, fits));
            break;
        }
        default:
            break;
    }
}

void LayoutReader::readReport(Report& report, const QJsonObject& r, const QString& path) const {
    report.masterDataSetName = json_.string(r, "dataSet", path);
    const QString paperPath = path + ".paper";
    const QJsonObject paper = json_.object(r.value("paper"), paperPath);
    json_.allowOnly(paper, paperPath, {"width", "length"});
    report.page.paperWidth = json_.integer(paper, "width", paperPath, true, 0, 100, 20000);
    report.page.paperLength = json_.integer(paper, "length", paperPath, true, 0, 100, 20000);
    const QString marginsPath = path + ".margins";
    const QJsonObject margins = json_.object(r.value("margins"), marginsPath);
    json_.allowOnly(margins, marginsPath, {"top", "bottom", "left", "right"});
    report.page.topMargin = json_.integer(margins, "top", marginsPath, true);
    report.page.bottomMargin = json_.integer(margins, "bottom", marginsPath, true);
    report.page.leftMargin = json_.integer(margins, "left", marginsPath, true);
    report.page.rightMargin = json_.integer(margins, "right", marginsPath, true);
    if (report.page.printableWidth() <= 0 || report.page.printableHeight() <= 0)
        fail(marginsPath, QStringLiteral("使可打印区域为空"));
    report.page.columns = json_.integer(r, "columns", path, false, 1, 1, 1);
    report.page.columnGap = json_.integer(r, "columnGap", path, false, 0, 0, 0);
    report.firstPageHeader = json_.boolean(r, "firstPageHeader", path, true);
    report.printIfEmpty = json_.boolean(r, "printIfEmpty", path, false);
    report.font = font(r.value("font"), path + ".font", FontSpec{});
    report.title = json_.string(r, "title", path);
    if (r.contains("printer")) {
        const QString p = path + ".printer";
        const QJsonObject o = json_.object(r.value("printer"), p);
        json_.allowOnly(o, p, {"copies", "duplex", "firstPage", "lastPage"});
        report.copies = json_.integer(o, "copies", p, false, 1, 1, 999);
        report.duplex = json_.boolean(o, "duplex", p, false);
        report.firstPage = json_.integer(o, "firstPage", p, false, 0);
        report.lastPage = json_.integer(o, "lastPage", p, false, 0);
    }
    if (r.contains("preview")) {
        const QString p = path + ".preview";
        const QJsonObject o = json_.object(r.value("preview"), p);
        json_.allowOnly(o, p, {"zoom", "maximized"});
        report.zoom = json_.integer(o, "zoom", p, false, 100, 10, 1000);
        report.previewMaximized = json_.boolean(o, "maximized", p, false);
    }
}

void LayoutReader::readBand(Report& report, const QJsonObject& b, const QString& path) const {
    json_.allowOnly(b, path,
                    {"name", "kind", "height", "frame", "font", "parent", "link", "dataSet", "master", "header",
                     "printIfEmpty", "controls", "runs", "linkField", "masterField", "groupBy", "suppressIf"});
    const QString name = json_.string(b, "name", path, true);
    if (name.isEmpty() || report.band(name)) fail(path + ".name", QStringLiteral("为空或重复"));
    static const QStringList kinds{"pageHeader", "title",     "detail",  "child",
                                   "groupHeader", "subDetail", "summary", "pageFooter"};
    const QString kindName = json_.string(b, "kind", path, true);
    if (!kinds.contains(kindName)) fail(path + ".kind", QStringLiteral("的带类型“%1”未知").arg(kindName));
    Band& band = report.addBand(name, BandKind(kinds.indexOf(kindName)));
    band.height = json_.integer(b, "height", path, true, 0, 0, 20000);
    band.frame = frame(b.value("frame"), path + ".frame");
    if (b.contains("font")) band.fontOverride = font(b.value("font"), path + ".font", report.font);
    readBandData(report, band, b, path);
    if (!b.contains("controls")) return;
    const QJsonArray controls = json_.array(b.value("controls"), path + ".controls");
    for (qsizetype j = 0; j < controls.size(); ++j) {
        const QString cpath = JsonReader::at(path + ".controls", j);
        readControl(band, json_.object(controls[j], cpath), cpath);
    }
}

PrintCondition LayoutReader::condition(const QJsonValue& v, const QString& path) const {
    const QJsonObject o = json_.object(v, path);
    json_.allowOnly(o, path, {"field", "parameter", "empty", "equals", "notEquals"});
    PrintCondition c;
    if (o.contains("field") == o.contains("parameter"))
        fail(path, QStringLiteral("应有 field 或 parameter 之一"));
    if (o.contains("field")) {
        const QString field = json_.name(o, "field", path);
        const qsizetype dot = field.indexOf(u'.');
        c.dataSet = dot < 0 ? QString() : field.left(dot);
        c.field = dot < 0 ? field : field.mid(dot + 1);
        if (c.field.isEmpty() || (dot >= 0 && c.dataSet.isEmpty()))
            fail(path + ".field", QStringLiteral("应为“数据集.字段”或“字段”"));
    } else {
        c.parameter = json_.name(o, "parameter", path);
    }
    const int tests = int(o.contains("empty")) + int(o.contains("equals")) + int(o.contains("notEquals"));
    if (tests != 1) fail(path, QStringLiteral("应有 empty、equals 或 notEquals 之一"));
    if (o.contains("empty")) {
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
        c.value = plainDecimal(QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest));
    } else if (value.isBool()) {
        c.valueKind = PrintCondition::Boolean;
        c.value = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    } else {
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
    if (kind == BandKind::SubDetail && !band.masterName.isEmpty() && band.masterName != report.name())
        fail(path + ".master", QStringLiteral("应为报表 %1").arg(report.name()));
    // A detail band names the master data set: the report's, or the report's from here on.
    if (kind == BandKind::Detail && !band.dataSetName.isEmpty()) {
        if (report.masterDataSetName.isEmpty())
            report.masterDataSetName = band.dataSetName;
        else if (report.masterDataSetName.compare(band.dataSetName, Qt::CaseInsensitive) != 0)
            fail(path + ".dataSet",
                 QStringLiteral("“%1”与报表的主数据集“%2”不同").arg(band.dataSetName, report.masterDataSetName));
    }
    auto only = [&](const char* key, BandKind owner) {
        if (b.contains(key) && kind != owner)
            fail(JsonReader::at(path, key), QStringLiteral("只用于 %1 类型的带").arg(bandKindName(owner)));
    };
    only("runs", BandKind::SubDetail);
    only("linkField", BandKind::SubDetail);
    only("masterField", BandKind::SubDetail);
    only("groupBy", BandKind::GroupHeader);
    static const QStringList runs{"everyRow", "afterLastRow"};
    band.runs = SubDetailRuns(json_.choice(b, "runs", path, runs));
    band.linkField = json_.string(b, "linkField", path);
    band.masterField = json_.string(b, "masterField", path);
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
        if (v.isArray()) {
            const QJsonArray list = v.toArray();
            for (qsizetype i = 0; i < list.size(); ++i) band.suppressIf.push_back(condition(list[i], JsonReader::at(p, i)));
        } else {
            band.suppressIf.push_back(condition(v, p));
        }
    }
}

void LayoutReader::linkBand(Report& report, Band& band, const QJsonObject& b, const QString& path) const {
    auto named = [&](const QString& key) -> Band* {
        const QString target = json_.string(b, key, path);
        if (target.isEmpty()) return nullptr;
        Band* other = report.band(target);
        if (!other || other == &band) fail(path + u'.' + key, QStringLiteral("指向不存在的带“%1”").arg(target));
        return other;
    };
    if (Band* parent = named("parent")) {
        if (band.kind() != BandKind::Child) fail(path + ".parent", QStringLiteral("只用于 child 类型的带"));
        band.setParentBand(parent);
    } else if (band.kind() == BandKind::Child) {
        fail(path + ".parent", QStringLiteral("缺少"));
    }
    band.setLinkBand(named("link"));
    if (Band* header = named("header")) {
        if (band.kind() != BandKind::SubDetail) fail(path + ".header", QStringLiteral("只用于 subDetail 类型的带"));
        if (!header->groupBy.isEmpty())
            fail(path + ".header", QStringLiteral("“%1”按字段分组,不能作为子明细带的表头").arg(header->name()));
        band.setHeaderBand(header);
    }
}

// A group-header band prints by its field, or as a sub-detail's header; else never.
void LayoutReader::checkBands(const Report& report, const QString& bandsPath) const {
    for (size_t i = 0; i < report.bands().size(); ++i) {
        const Band& band = *report.bands()[i];
        if (band.kind() != BandKind::GroupHeader || !band.groupBy.isEmpty()) continue;
        bool isHeader = false;
        for (const auto& other : report.bands()) isHeader |= other->headerBand() == &band;
        if (!isHeader)
            fail(JsonReader::at(bandsPath, qsizetype(i)) + ".groupBy",
                 QStringLiteral("缺少(groupHeader 带按字段分组,或作为子明细带的 header)"));
    }
}

std::unique_ptr<Report> LayoutReader::read(const QJsonObject& root, bool wholeDocument) {
    const QString& at = source_.jsonPath;
    QStringList keys{"format", "version", "report", "bands"};
    keys += source_.otherKeys;
    json_.allowOnly(root, at, keys);
    if (wholeDocument || root.contains("format"))
        if (json_.string(root, "format", at, true) != u"ostrivan-report-layout")
            fail(at + ".format", QStringLiteral("应为“ostrivan-report-layout”"));
    if (wholeDocument || root.contains("version"))
        if (json_.integer(root, "version", at, true, 0, 0, 1000) != 1) fail(at + ".version", QStringLiteral("应为 1"));

    const QString reportPath = at + ".report";
    const QJsonObject r = json_.object(root.value("report"), reportPath);
    json_.allowOnly(r, reportPath,
                    {"name", "dataSet", "paper", "margins", "columns", "columnGap", "firstPageHeader",
                     "printIfEmpty", "font", "title", "printer", "preview"});
    auto report = std::make_unique<Report>(json_.string(r, "name", reportPath, true));
    readReport(*report, r, reportPath);

    // Bands first, then their links, which may name bands listed later.
    const QString bandsPath = at + ".bands";
    const QJsonArray bands = json_.array(root.value("bands"), bandsPath);
    for (qsizetype i = 0; i < bands.size(); ++i) {
        const QString path = JsonReader::at(bandsPath, i);
        readBand(*report, json_.object(bands[i], path), path);
    }
    for (qsizetype i = 0; i < bands.size(); ++i)
        linkBand(*report, *report->bands()[size_t(i)], bands[i].toObject(), JsonReader::at(bandsPath, i));
    checkBands(*report, bandsPath);
    return report;
}

}  // namespace

std::unique_ptr<Report> readLayout(const QJsonObject& layout, const LayoutSource& source) {
    return LayoutReader(source).read(layout, false);
}

std::unique_ptr<Report> readLayout(const QByteArray& json, const QString& source, const QString& baseDir) {
    LayoutSource from;
    from.name = source;
    from.baseDir = baseDir;
    const QJsonObject root = JsonReader(from.kind, from.name).parse(json);
    return LayoutReader(from).read(root, true);
}

std::unique_ptr<Report> readLayoutFile(const QString& path) {
    QString why;
    const std::optional<QByteArray> bytes = readPlainFile(path, &why);
    if (!bytes) throw Error(QStringLiteral("报表布局文件“%1”无法打开:%2").arg(bounded(path), why));
    return readLayout(*bytes, path, QFileInfo(path).absolutePath());
}

}  // namespace ostrivan::engine
