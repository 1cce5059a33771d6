#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include "app/Application.h"
#include "engine/ShapedLines.h"

namespace ostrivan::test {

MetricsDevice::MetricsDevice() {
    ensureApplication();
}

const QPaintDevice& MetricsDevice::device() const {
    return engine::measuringDevice();
}

QString toolOutput(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString bandSequence(const engine::Document& document) {
    QStringList pages;
    for (int p = 0; p < document.pageCount(); ++p) {
        QStringList bands;
        for (const engine::PlacedBand& b : document.pages[p].bands)
            bands << QStringLiteral("%1@%2").arg(b.name).arg(b.y);
        pages << QStringLiteral("%1:%2").arg(p + 1).arg(bands.join(u' '));
    }
    return pages.join(QStringLiteral(" | "));
}

std::vector<const engine::Item*> itemsOf(const engine::Page& page, const QString& source,
                                         engine::ItemKind kind) {
    std::vector<const engine::Item*> found;
    for (const engine::Item& item : page.items)
        if (item.source == source && item.kind == kind) found.push_back(&item);
    return found;
}

int indexOf(const engine::Page& page, const QString& source, engine::ItemKind kind) {
    for (size_t i = 0; i < page.items.size(); ++i)
        if (page.items[i].source == source && page.items[i].kind == kind) return int(i);
    return -1;
}

const engine::Item& textOf(const engine::Page& page, const QString& source) {
    static const engine::Item none{
        engine::ItemKind::Text, false, 0, 0, 0, 0, std::make_shared<engine::TextRun>(), {}};
    const auto found = itemsOf(page, source, engine::ItemKind::Text);
    EXPECT_EQ(found.size(), 1u) << "text items of " << source.toStdString();
    return found.empty() ? none : *found.front();
}

}  // namespace ostrivan::test
