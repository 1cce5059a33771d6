#pragma once

#include <QFontMetricsF>
#include <QHash>
#include <QRectF>

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/Document.h"
#include "engine/Fonts.h"
#include "engine/Report.h"

namespace ostrivan::data {
class DataSet;
}

namespace ostrivan::engine {

// One pass over the data that lays out every page of a report (the band order and the drawing
// rules); used by Report::generate. Paints nothing.
class Generation {
public:
    Generation(Report& report, const QPaintDevice& device, std::function<void(int)> onPage);
    Document run();

private:
    // A data field's set and column are resolved once; the last few texts are kept, as the
    // header and many rows repeat them.
    struct Prepared {
        const Control* control = nullptr;
        int font = 0;
        data::DataSet* rows = nullptr;
        int field = -1;
        // The control's last few measured texts: rows cycle through a handful of teams, trades
        // and hours, found here without hashing the text.
        struct Measured {
            QString text;
            int flags = -1, width = -1, height = -1;
            std::shared_ptr<const TextRun> run;
        };
        std::array<Measured, 4> recent;
        unsigned next = 0;
    };
    struct TextKey {
        int font;
        int width;
        int height;
        int flags;
        QString text;
        bool operator==(const TextKey&) const = default;
    };
    friend size_t qHash(const TextKey& key, size_t seed) {
        return qHashMulti(seed, key.font, key.width, key.height, key.flags, key.text);
    }

    void startPage();
    void detailPass();
    void runSubDetail(Band& subDetail);
    void printBand(Band& band, int depth = 0);
    void ensureRoom(const Band& band);
    void place(Band& band);
    void placeControl(Prepared& prepared, const Band& band, int bandTop);
    void add(Item item);
    bool coversPainted(const QRectF& rect) const;
    QString controlText(const Prepared& prepared) const;
    data::DataSet* bandDataSet(const Band& band) const;
    int fontId(const FontSpec& layoutFont);
    std::shared_ptr<const TextRun> measure(int font, const QString& text, int width, int height, int flags);

    // Paint order and font of each band's controls, taken once at the start of a generation.
    void prepareBands();

    Report& report_;
    std::unordered_map<const Band*, std::vector<Prepared>> prepared_;
    const QPaintDevice& device_;
    std::function<void(int)> onPage_;
    Document doc_;
    data::DataSet* master_ = nullptr;
    int y_ = 0;
    bool pageHasBody_ = false;  // anything but the page header placed on this page
    double toPxX_ = 1, toPxY_ = 1;
    std::vector<FontSpec> fontSpecs_;
    std::vector<std::unique_ptr<TextWidths>> metrics_;
    QHash<TextKey, std::shared_ptr<const TextRun>> texts_;
    mutable QHash<std::pair<QString, QString>, QString> formatted_;  // masked numbers of this generation
    // Boxes painted so far in the band being placed, and those of earlier bands of the page
    // that reach below their band: a white fill is needed only where it covers one of them.
    std::vector<QRectF> bandPainted_;
    std::vector<QRectF> pageSpill_;
    float bandBottom_ = 0;
};

}  // namespace ostrivan::engine
