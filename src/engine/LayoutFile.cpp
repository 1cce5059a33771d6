#include "engine/LayoutFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>

#include "app/Error.h"
#include "app/PlainFile.h"

namespace ostrivan::engine {

namespace {

// Reads one JSON document, every error naming the document and the entry.
class LayoutReader {
public:
    explicit LayoutReader(QString source) : source_(std::move(source)) {}

    std::unique_ptr<Report> read(const QByteArray& json);

private:
    [[noreturn]] void fail(const QString& path, const QString& what) const {
        throw Error(QStringLiteral("报表布局 %1 无效:%2 %3").arg(source_, path, what));
    }
    void allowOnly(const QJsonObject& o, const QString& path, const QStringList& keys) const {
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!keys.contains(it.key())) fail(path + u'.' + it.key(), QStringLiteral("是未知的项"));
    }
    QJsonObject object(const QJsonValue& v, const QString& path) const {
        if (!v.isObject()) fail(path, QStringLiteral("应为对象"));
        return v.toObject();
    }
    QJsonArray array(const QJsonValue& v, const QString& path) const {
        if (!v.isArray()) fail(path, QStringLiteral("应为数组"));
        return v.toArray();
    }
    QString string(const QJsonObject& o, const QString& key, const QString& path, bool required = false,
                   const QString& fallback = {}) const {
        const QJsonValue v = o.value(key);
        if (v.isUndefined()) {
            if (required) fail(path + u'.' + key, QStringLiteral("缺少"));
            return fallback;
        }
        if (!v.isString()) fail(path + u'.' + key, QStringLiteral("应为文本"));
        return v.toString();
    }
    int integer(const QJsonObject& o, const QString& key, const QString& path, bool required,
                int fallback = 0, int min = 0, int max = 100000) const {
        const QJsonValue v = o.value(key);
        if (v.isUndefined()) {
            if (required) fail(path + u'.' + key, QStringLiteral("缺少"));
            return fallback;
        }
        const double d = v.toDouble(std::nan(""));
        if (!v.isDouble() || d != std::floor(d) || d < min || d > max)
            fail(path + u'.' + key, QStringLiteral("应为 %1 到 %2 之间的整数").arg(min).arg(max));
        return int(d);
    }
    bool boolean(const QJsonObject& o, const QString& key, const QString& path, bool fallback) const {
        const QJsonValue v = o.value(key);
        if (v.isUndefined()) return fallback;
        if (!v.isBool()) fail(path + u'.' + key, QStringLiteral("应为 true 或 false"));
        return v.toBool();
    }
    FontSpec font(const QJsonValue& v, const QString& path, FontSpec base) const;
    int frame(const QJsonValue& v, const QString& path) const;
    BandKind bandKind(const QString& name, const QString& path) const;
    void readControl(Band& band, const QJsonObject& o, const QString& path) const;

    QString source_;
};

FontSpec LayoutReader::font(const QJsonValue& v, const QString& path, FontSpec base) const {
    if (v.isUndefined()) return base;
    const QJsonObject o = object(v, path);
    allowOnly(o, path, {"family", "charset", "size", "bold", "italic"});
    base.family = string(o, "family", path, false, base.family);
    base.charset = string(o, "charset", path, false, base.charset);
    if (o.contains("size")) {
        const double size = o.value("size").toDouble(-1);
        if (!(size >= 1 && size <= 200)) fail(path + ".size", QStringLiteral("应为 1 到 200 之间的磅数"));
        base.pointSize = size;
    }
    base.bold = boolean(o, "bold", path, base.bold);
    base.italic = boolean(o, "italic", path, base.italic);
    if (base.family.isEmpty()) fail(path + ".family", QStringLiteral("不能为空"));
    return base;
}

int LayoutReader::frame(const QJsonValue& v, const QString& path) const {
    if (v.isUndefined()) return FrameNone;
    if (v.isString() && v.toString() == u"all") return FrameAll;
    int sides = FrameNone;
    for (const QJsonValue& side : array(v, path)) {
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

BandKind LayoutReader::bandKind(const QString& name, const QString& path) const {
    static const QHash<QString, BandKind> kinds{
        {"pageHeader", BandKind::PageHeader},   {"title", BandKind::Title},
        {"detail", BandKind::Detail},           {"child", BandKind::Child},
        {"groupHeader", BandKind::GroupHeader}, {"subDetail", BandKind::SubDetail}};
    const auto it = kinds.find(name);
    if (it == kinds.end()) fail(path, QStringLiteral("的带类型“%1”未知").arg(name));
    return *it;
}

void LayoutReader::readControl(Band& band, const QJsonObject& o, const QString& path) const {
    allowOnly(o, path,
              {"name", "kind", "x", "y", "w", "h", "order", "caption", "lines", "font", "frame", "alignment",
               "autoSize", "wordWrap", "dataSet", "field", "mask", "shape"});
    const QString name = string(o, "name", path, true);
    if (name.isEmpty()) fail(path + ".name", QStringLiteral("不能为空"));
    if (band.report().control(name)) fail(path + ".name", QStringLiteral("“%1”重复").arg(name));
    static const QHash<QString, ControlKind> kinds{{"TQRLabel", ControlKind::TQRLabel},
                                                   {"TQRDBText", ControlKind::TQRDBText},
                                                   {"TQRRichText", ControlKind::TQRRichText},
                                                   {"TQRShape", ControlKind::TQRShape}};
    const QString kindName = string(o, "kind", path, true);
    if (!kinds.contains(kindName)) fail(path + ".kind", QStringLiteral("的控件类型“%1”未知").arg(kindName));
    Control& c = band.addControl(name, kinds.value(kindName));
    c.x = integer(o, "x", path, true);
    c.y = integer(o, "y", path, true);
    c.width = integer(o, "w", path, true);
    c.height = integer(o, "h", path, true);
    c.paintOrder = integer(o, "order", path, false, 0, 0, 100000);
    c.setCaption(string(o, "caption", path));
    if (o.contains("lines"))
        for (const QJsonValue& line : array(o.value("lines"), path + ".lines")) c.addLine(line.toString());
    if (o.contains("font")) c.font = font(o.value("font"), path + ".font", band.font());
    c.frame = frame(o.value("frame"), path + ".frame");
    const QString align = string(o, "alignment", path, false, "left");
    if (align == u"left")
        c.alignment = Alignment::Left;
    else if (align == u"center")
        c.alignment = Alignment::Center;
    else if (align == u"right")
        c.alignment = Alignment::Right;
    else
        fail(path + ".alignment", QStringLiteral("应为 left、center 或 right"));
    c.autoSize = boolean(o, "autoSize", path, false);
    c.wordWrap = boolean(o, "wordWrap", path, true);
    c.dataSetName = string(o, "dataSet", path);
    c.field = string(o, "field", path);
    c.mask = string(o, "mask", path);
    if (c.kind() == ControlKind::TQRDBText && c.field.isEmpty())
        fail(path + ".field", QStringLiteral("缺少"));
    const QString shape = string(o, "shape", path, false, "qrsHorLine");
    if (shape != u"qrsHorLine") fail(path + ".shape", QStringLiteral("的形状“%1”不受支持").arg(shape));
}

std::unique_ptr<Report> LayoutReader::read(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw Error(QStringLiteral("报表布局 %1 不是有效的 JSON(第 %2 字节:%3)")
                        .arg(source_)
                        .arg(error.offset)
                        .arg(error.errorString()));
    const QJsonObject root = object(doc.object(), "$");
    if (!doc.isObject()) fail("$", QStringLiteral("应为对象"));
    allowOnly(root, "$", {"format", "version", "report", "bands"});
    if (string(root, "format", "$", true) != u"ostrivan-report-layout")
        fail("$.format", QStringLiteral("应为“ostrivan-report-layout”"));
    if (integer(root, "version", "$", true, 0, 0, 1000) != 1) fail("$.version", QStringLiteral("应为 1"));

    const QJsonObject r = object(root.value("report"), "$.report");
    allowOnly(r, "$.report",
              {"name", "dataSet", "paper", "margins", "columns", "columnGap", "firstPageHeader",
               "printIfEmpty", "font", "title", "printer", "preview"});
    auto report = std::make_unique<Report>(string(r, "name", "$.report", true));
    report->masterDataSetName = string(r, "dataSet", "$.report");
    const QJsonObject paper = object(r.value("paper"), "$.report.paper");
    allowOnly(paper, "$.report.paper", {"width", "length"});
    report->page.paperWidth = integer(paper, "width", "$.report.paper", true, 0, 100, 20000);
    report->page.paperLength = integer(paper, "length", "$.report.paper", true, 0, 100, 20000);
    const QJsonObject margins = object(r.value("margins"), "$.report.margins");
    allowOnly(margins, "$.report.margins", {"top", "bottom", "left", "right"});
    report->page.topMargin = integer(margins, "top", "$.report.margins", true);
    report->page.bottomMargin = integer(margins, "bottom", "$.report.margins", true);
    report->page.leftMargin = integer(margins, "left", "$.report.margins", true);
    report->page.rightMargin = integer(margins, "right", "$.report.margins", true);
    if (report->page.printableWidth() <= 0 || report->page.printableHeight() <= 0)
        fail("$.report.margins", QStringLiteral("使可打印区域为空"));
    report->page.columns = integer(r, "columns", "$.report", false, 1, 1, 1);
    report->page.columnGap = integer(r, "columnGap", "$.report", false, 0, 0, 0);
    report->firstPageHeader = boolean(r, "firstPageHeader", "$.report", true);
    report->printIfEmpty = boolean(r, "printIfEmpty", "$.report", false);
    report->font = font(r.value("font"), "$.report.font", FontSpec{});
    report->title = string(r, "title", "$.report");
    if (r.contains("printer")) {
        const QJsonObject p = object(r.value("printer"), "$.report.printer");
        allowOnly(p, "$.report.printer", {"copies", "duplex", "firstPage", "lastPage"});
        report->copies = integer(p, "copies", "$.report.printer", false, 1, 1, 999);
        report->duplex = boolean(p, "duplex", "$.report.printer", false);
        report->firstPage = integer(p, "firstPage", "$.report.printer", false, 0);
        report->lastPage = integer(p, "lastPage", "$.report.printer", false, 0);
    }
    if (r.contains("preview")) {
        const QJsonObject p = object(r.value("preview"), "$.report.preview");
        allowOnly(p, "$.report.preview", {"zoom", "maximized"});
        report->zoom = integer(p, "zoom", "$.report.preview", false, 100, 10, 1000);
        report->previewMaximized = boolean(p, "maximized", "$.report.preview", false);
    }

    // Bands first, then their links, which may name bands listed later.
    const QJsonArray bands = array(root.value("bands"), "$.bands");
    for (qsizetype i = 0; i < bands.size(); ++i) {
        const QString path = QStringLiteral("$.bands[%1]").arg(i);
        const QJsonObject b = object(bands[i], path);
        allowOnly(b, path,
                  {"name", "kind", "height", "frame", "font", "parent", "link", "dataSet", "master", "header",
                   "printIfEmpty", "controls"});
        const QString name = string(b, "name", path, true);
        if (name.isEmpty() || report->band(name)) fail(path + ".name", QStringLiteral("为空或重复"));
        Band& band = report->addBand(name, bandKind(string(b, "kind", path, true), path + ".kind"));
        band.height = integer(b, "height", path, true, 0, 0, 20000);
        band.frame = frame(b.value("frame"), path + ".frame");
        if (b.contains("font")) band.fontOverride = font(b.value("font"), path + ".font", report->font);
        band.dataSetName = string(b, "dataSet", path);
        band.masterName = string(b, "master", path);
        band.printIfEmpty = boolean(b, "printIfEmpty", path, false);
        if (band.kind() == BandKind::SubDetail && !band.masterName.isEmpty() &&
            band.masterName != report->name())
            fail(path + ".master", QStringLiteral("应为报表 %1").arg(report->name()));
        const QJsonArray controls =
            array(b.value("controls").isUndefined() ? QJsonArray() : b.value("controls"), path + ".controls");
        for (qsizetype j = 0; j < controls.size(); ++j) {
            const QString cpath = QStringLiteral("%1.controls[%2]").arg(path).arg(j);
            readControl(band, object(controls[j], cpath), cpath);
        }
    }
    for (qsizetype i = 0; i < bands.size(); ++i) {
        const QString path = QStringLiteral("$.bands[%1]").arg(i);
        const QJsonObject b = bands[i].toObject();
        Band& band = *report->bands()[size_t(i)];
        auto named = [&](const QString& key) -> Band* {
            const QString target = string(b, key, path);
            if (target.isEmpty()) return nullptr;
            Band* other = report->band(target);
            if (!other || other == &band)
                fail(path + u'.' + key, QStringLiteral("指向不存在的带“%1”").arg(target));
            return other;
        };
        if (Band* parent = named("parent")) {
            if (band.kind() != BandKind::Child)
                fail(path + ".parent", QStringLiteral("只用于 child 类型的带"));
            band.setParentBand(parent);
        } else if (band.kind() == BandKind::Child) {
            fail(path + ".parent", QStringLiteral("缺少"));
        }
        band.setLinkBand(named("link"));
        if (Band* header = named("header")) {
            if (band.kind() != BandKind::SubDetail)
                fail(path + ".header", QStringLiteral("只用于 subDetail 类型的带"));
            band.setHeaderBand(header);
        }
    }
    return report;
}

}  // namespace

std::unique_ptr<Report> readLayout(const QByteArray& json, const QString& source) {
    return LayoutReader(source).read(json);
}

std::unique_ptr<Report> readLayoutFile(const QString& path) {
    QString why;
    const std::optional<QByteArray> bytes = readPlainFile(path, &why);
    if (!bytes) throw Error(QStringLiteral("报表布局文件“%1”无法打开:%2").arg(path, why));
    return readLayout(*bytes, path);
}

}  // namespace ostrivan::engine
