// SPDX-License-Identifier: Apache-2.0
#include "designer/BandPictures.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "app/Error.h"
#include "engine/Generation.h"
#include "engine/LayoutFile.h"
#include "engine/Report.h"
#include "engine/TextMeasurer.h"

namespace ostrivan::designer {

namespace {

// "{?MaintainId}" as "[?MaintainId]": the text as written, without the data it waits for.
QString shownTemplate(QString text) {
    return text.replace(u'{', u'[').replace(u'}', u']');
}

// A control as it shows on the designer's page: what needs data or a condition shows its name.
QJsonObject designControl(QJsonObject c) {
    // These keys would make the control's look or size depend on data; without them it keeps the
    // box the template gives it.
    for (const char* key : {"printIf", "styles", "canGrow", "canShrink", "stretch"}) c.remove(key);
    const QString kind = c.value("kind").toString();
    if (kind == u"TQRDBText") {
        c["kind"] = QStringLiteral("TQRLabel");
        // A field "MaintainId" shows as "[MaintainId]".
        c["caption"] = QStringLiteral("[%1]").arg(c.value("field").toString());
        // The band is laid out in a report that has no data set, so nothing of the field's binding
        // may stay behind.
        for (const char* key : {"field", "dataSet", "mask"}) c.remove(key);
    } else if (kind == u"TQRText" || kind == u"TQRRichText") {
        c["kind"] = QStringLiteral("TQRLabel");
        if (c.contains("text")) c["caption"] = shownTemplate(c.value("text").toString());
        c.remove("text");
    } else if (kind == u"TQRBarcode" && c.value("text").toString().contains(u'{')) {
        // A code of a row's value is known only with the row.
        const QString symbology = c.value("symbology").toString();
        // Made anew instead of changed key by key, so that nothing meant for a barcode reaches the
        // label. The frame shows the space the code will take.
        c = QJsonObject{{"name", c.value("name")},
                        {"kind", "TQRLabel"},
                        {"x", c.value("x")},
                        {"y", c.value("y")},
                        {"w", c.value("w")},
                        {"h", c.value("h")},
                        {"frame", "all"},
                        {"alignment", "center"},
                        {"caption", QStringLiteral("[条码 %1]").arg(symbology)}};
    }
    // Other kinds, a barcode of fixed text among them, pass with just the keys above removed and
    // are laid out as themselves.
    return c;
}

}  // namespace

// Each band becomes a small report of its own and goes through the engine's reader and generator.
// The try is inside the loop, so a band that fails leaves the others their pictures.
void BandPictures::build(const QJsonObject& layout, const QString& folder) {
    // Ends the documents of the last build: a pointer document() gave before is no longer valid.
    bands_.clear();
    const QJsonObject report = layout.value("report").toObject();
    const QJsonObject paper = report.value("paper").toObject();
    const QJsonObject margins = report.value("margins").toObject();
    // Paper 2100 wide with margins of 100 on both sides gives 1900. The floor of 100 keeps a
    // usable page when the sizes are absent or the margins take up the paper.
    const int width = std::max(
        100, paper.value("width").toInt() - margins.value("left").toInt() - margins.value("right").toInt());
    for (const QJsonValue& value : layout.value("bands").toArray()) {
        const QJsonObject band = value.toObject();
        Band shown;
        try {
            QJsonArray controls;
            for (const QJsonValue& c : band.value("controls").toArray())
                controls.append(designControl(c.toObject()));
            // A band without a height, or of height 0, counts as 1; its page is still at least 100
            // long, as set below.
            const int height = std::max(1, band.value("height").toInt());
            // Whatever its own kind, the band goes in as a title without a data set, so a
            // sub-detail band needs no rows either.
            QJsonObject alone{{"name", "B"}, {"kind", "title"}, {"height", height}, {"controls", controls}};
            for (const char* key : {"frame", "font", "background"})
                if (band.contains(key)) alone[key] = band.value(key);
            // The margins are zero because `width` has already left them out: a control at x 0
            // lies on the page's left edge, and its place in the band is its place on the page.
            QJsonObject designReport{
                {"name", "R"},
                {"paper", QJsonObject{{"width", width}, {"length", std::max(100, height)}}},
                {"margins", QJsonObject{{"top", 0}, {"bottom", 0}, {"left", 0}, {"right", 0}}}};
            if (report.contains("font")) designReport["font"] = report.value("font");
            const QJsonObject document{{"format", "ostrivan-report-layout"},
                                       {"version", 2},
                                       {"report", designReport},
                                       {"bands", QJsonArray{alone}}};
            // Passing through JSON text lets the same reader judge the band as judges a whole
            // layout; what it refuses ends in the catch below.
            auto laidOut = engine::readLayout(QJsonDocument(document).toJson(QJsonDocument::Compact),
                                              QStringLiteral("设计"), folder);
            // Assigned once generation is complete, so a throw on the way leaves the document null
            // and the reason in `failure`.
            shown.document =
                std::make_unique<engine::Document>(engine::generate(*laidOut, engine::measuringDevice()));
        } catch (const Error& e) {
            shown.failure = e.detail();
        } catch (const std::exception& e) {
            shown.failure = QString::fromLocal8Bit(e.what());
        }
        // Added whether it worked or not, so index i here remains band i of the layout.
        bands_.push_back(std::move(shown));
    }
}

// A null answer means either a band that failed or an index out of range; failure() is empty for
// the latter.
const engine::Document* BandPictures::document(int band) const {
    if (band < 0 || band >= count()) return nullptr;
    return bands_[size_t(band)].document.get();
}

QString BandPictures::failure(int band) const {
    return band < 0 || band >= count() ? QString() : bands_[size_t(band)].failure;
}

}  // namespace ostrivan::designer
