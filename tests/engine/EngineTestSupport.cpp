// SPDX-License-Identifier: Apache-2.0
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include "app/Application.h"
#include "engine/TextMeasurer.h"

namespace ostrivan::test {

// Gives the engine tests a device to lay pages out for, command-line tools to read PDFs with, and
// lookups into the laid-out document. The tool helpers report failures through gtest themselves,
// so a caller need not check for them. The lookups return pointers and references into the
// caller's document or word list, which must outlive them.
MetricsDevice::MetricsDevice() {
    ensureApplication();
}

const QPaintDevice& MetricsDevice::device() const {
    return engine::measuringDevice();
}

// Both checks are EXPECTs, so after a failure the caller still gets whatever was written, perhaps
// an empty string. A program that cannot be started fails at the wait.
QString toolOutput(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

std::vector<PdfWord> pdfWords(const QString& pdf) {
    const QString html =
        toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    std::vector<PdfWord> found;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // PdfWord starts with its text, so group 5 comes first and the four box numbers follow in
        // the order of the tag.
        found.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                         m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return found;
}

// The result points into `all`: keep the vector in a variable, since a temporary is gone at the
// end of the statement.
const PdfWord* find(const std::vector<PdfWord>& all, const QString& text) {
    for (const PdfWord& w : all)
        if (w.text == text) return &w;
    return nullptr;
}

void checkPdfStructure(const QString& pdf) {
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    // ASSERT leaves only this function; the calling test runs on.
    ASSERT_TRUE(qpdf.waitForFinished(60000));
    EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardOutput().toStdString()
                                  << qpdf.readAllStandardError().toStdString();
    QProcess gs;
    gs.start(QStringLiteral("gs"),
             {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
              QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=nullpage"), pdf});
    ASSERT_TRUE(gs.waitForFinished(60000));
    EXPECT_EQ(gs.exitCode(), 0);
    // With -q and the nullpage device a good run prints nothing, so any output on either stream
    // counts as a complaint.
    EXPECT_EQ((gs.readAllStandardOutput() + gs.readAllStandardError()).toStdString(), "");
}

QString bandSequence(const engine::Document& document) {
    QStringList pages;
    for (int p = 0; p < document.pageCount(); ++p) {
        QStringList bands;
        for (const engine::PlacedBand& b : document.pages[size_t(p)].bands)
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
    // Static, so the returned reference stays valid, and with an empty run, so a caller can follow
    // `text` after the failure without a null pointer.
    static const engine::Item none{
        engine::ItemKind::Text, false, 0, 0, 0, 0, -1, std::make_shared<engine::TextRun>(), {}};
    const auto found = itemsOf(page, source, engine::ItemKind::Text);
    EXPECT_EQ(found.size(), 1u) << "text items of " << source.toStdString();
    return found.empty() ? none : *found.front();
}

QStringList textInBands(const engine::Page& page, const QString& source, const QStringList& bands) {
    QStringList texts;
    for (const engine::PlacedBand& band : page.bands) {
        if (!bands.contains(band.name)) continue;
        // The range is half-open: a band at 300 with height 300 takes items from 300 up to, but
        // not at, 600, which belongs to the next band.
        const auto top = static_cast<float>(band.y), bottom = static_cast<float>(band.y + band.height);
        // Starts empty for each band, so a band without the control still adds its "" and the list
        // keeps one entry per named band.
        QString text;
        for (const engine::Item& item : page.items)
            if (item.kind == engine::ItemKind::Text && item.source == source && item.y >= top && item.y < bottom &&
                !item.text->lines.empty())
                text = item.text->lines[0].text;
        texts << text;
    }
    return texts;
}

}  // namespace ostrivan::test
