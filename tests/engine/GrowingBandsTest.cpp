// SPDX-License-Identifier: Apache-2.0
// Texts that grow and shrink, the bands that follow them and split across pages, and text a box
// cannot show kept out of the page's text: checked on the Document against the Song face's own
// metrics, read from its file.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

#include "EngineTestSupport.h"
#include "SongFace.h"
#include "app/Error.h"
#include "data/MemoryDataSet.h"
#include "engine/Generation.h"
#include "engine/LayoutFile.h"
#include "engine/Report.h"
#include "render/PdfWriter.h"

using namespace ostrivan;
using data::FieldKind;

namespace {

// A version-`version` layout on a page 1000 wide and `length` long (body from y 10 to length - 10),
// master M: id, note.
struct Layout {
    std::unique_ptr<engine::Report> report;
    data::MemoryDataSet master{{{QStringLiteral("id"), FieldKind::Integer}, {QStringLiteral("note"), FieldKind::Text}},
                               {}};
    Layout(const QString& bands, const QStringList& notes, int length = 2000, int version = 2) {
        const QString json = QStringLiteral(R"({"format": "ostrivan-report-layout", "version": %1,
            "report": {"name": "R", "dataSet": "M", "paper": {"width": 1000, "length": %2},
                       "margins": {"top": 10, "bottom": 10, "left": 0, "right": 0}},
            "bands": [%3]})")
                                 .arg(version)
                                 .arg(length)
                                 .arg(bands);
        report = engine::readLayout(json.toUtf8(), QStringLiteral("t.layout"));
        report->setDataSet(QStringLiteral("M"), &master);
        for (qsizetype i = 0; i < notes.size(); ++i) master.appendRow({int(i + 1), notes[i]});
    }
    engine::Document generate() {
        test::MetricsDevice device;
        return engine::generate(*report, device.device());
    }
};

// `n` distinct Han characters, so a text can be followed line by line.
QString han(int n, int from = 0) {
    static const QString pool = QStringLiteral(
        "甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉戌亥东南西北春夏秋冬金木水火土日月星云风雨雪山川河海江湖"
        "天地人和一二三四五六七八九十百千万亿上下左右前后里外高低长短大小多少");
    QString s;
    for (int i = 0; i < n; ++i) s += pool[(from + i) % pool.size()];
    return s;
}

// The lines a control shows on a page, top to bottom.
QStringList linesOf(const engine::Page& page, const QString& source) {
    QStringList lines;
    for (const engine::Item* item : test::itemsOf(page, source, engine::ItemKind::Text))
        for (const engine::TextLine& line : item->text->lines) lines << line.text;
    return lines;
}

const char* kRow = R"({"name": "Row", "kind": "detail", "height": 50, "controls": [
    {"name": "Id", "kind": "TQRDBText", "field": "id", "x": 0, "y": 5, "w": 100, "h": 40},
    {"name": "Note", "kind": "TQRDBText", "field": "note", "x": 200, "y": 5, "w": 300, "h": 40, "canGrow": true},
    {"name": "Under", "kind": "TQRLabel", "caption": "下", "x": 200, "y": 45, "w": 100, "h": 5},
    {"name": "Rule", "kind": "TQRShape", "shape": "qrsVertLine", "penWidth": 1, "x": 150, "y": 0, "w": 10, "h": 50, "stretch": true},
    {"name": "Cell", "kind": "TQRLabel", "caption": "", "frame": "all", "x": 600, "y": 0, "w": 100, "h": 50, "stretch": true}]})";

TEST(GrowingText, TakesItsLinesAndMovesWhatIsBelowIt) {
    const test::MetricsDevice application;
    const test::SongFace song;
    const int chars = 20;
    const int n = song.lines(chars, 300);
    ASSERT_GE(n, 3);
    Layout layout(QString::fromUtf8(kRow), {han(1), han(chars), han(2)});
    const engine::Document doc = layout.generate();
    ASSERT_EQ(doc.pageCount(), 1);
    const engine::Page& page = doc.pages[0];
    const int grown = song.height(n);
    const int band = 50 + grown - 40;
    // A one-line text keeps its box; the long one's band grows by what its lines add.
    EXPECT_EQ(test::bandSequence(doc).toStdString(), QStringLiteral("1:Row@10 Row@60 Row@%1").arg(60 + band).toStdString());
    ASSERT_EQ(page.bands.size(), 3u);
    EXPECT_EQ(page.bands[1].height, band);
    EXPECT_EQ(page.bands[2].height, 50);

    const std::vector<const engine::Item*> notes = test::itemsOf(page, QStringLiteral("Note"), engine::ItemKind::Text);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[1]->text->lines.size(), size_t(n));
    QString shown;
    for (const engine::TextLine& line : notes[1]->text->lines) shown += line.text;
    EXPECT_EQ(shown, han(chars));
    EXPECT_FALSE(notes[1]->text->overflows);
    EXPECT_NEAR(notes[1]->y, 65, 0.01);
    EXPECT_NEAR(notes[1]->h, grown, 0.01);
    for (size_t i = 1; i < notes[1]->text->lines.size(); ++i)
        EXPECT_NEAR(notes[1]->text->lines[i].baseline - notes[1]->text->lines[i - 1].baseline, song.lineSpacing, 0.02);

    // Beside it nothing moves; below it everything moves by as much.
    const std::vector<const engine::Item*> ids = test::itemsOf(page, QStringLiteral("Id"), engine::ItemKind::Text);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_NEAR(ids[1]->y, 65, 0.01);
    const std::vector<const engine::Item*> under = test::itemsOf(page, QStringLiteral("Under"), engine::ItemKind::Text);
    ASSERT_EQ(under.size(), 3u);
    EXPECT_NEAR(under[0]->y, 10 + 45, 0.01);
    EXPECT_NEAR(under[1]->y, 60 + 45 + grown - 40, 0.01);
    EXPECT_NEAR(under[2]->y, 60 + band + 45, 0.01);

    // Lines and frames that span the band stretch to its height.
    const std::vector<const engine::Item*> rules = test::itemsOf(page, QStringLiteral("Rule"), engine::ItemKind::Fill);
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_NEAR(rules[1]->y, 60, 0.01);
    EXPECT_NEAR(rules[1]->h, band, 0.01);
    EXPECT_NEAR(rules[2]->h, 50, 0.01);
    const std::vector<const engine::Item*> cell = test::itemsOf(page, QStringLiteral("Cell"), engine::ItemKind::Fill);
    float bottom = 0;
    for (const engine::Item* item : cell)
        if (item->y >= 60 && item->y < float(60 + band)) bottom = std::max(bottom, item->y + item->h);
    EXPECT_NEAR(bottom, 60 + band, 0.01);
}

TEST(GrowingText, ShrinkingTextTakesTheBandWithIt) {
    const test::MetricsDevice application;
    const test::SongFace song;
    Layout layout(QStringLiteral(R"({"name": "Row", "kind": "detail", "height": 60, "controls": [
        {"name": "Note", "kind": "TQRDBText", "field": "note", "x": 0, "y": 10, "w": 300, "h": 40, "canShrink": true},
        {"name": "Tail", "kind": "TQRLabel", "caption": "尾", "x": 0, "y": 50, "w": 100, "h": 10}]})"),
                  {QString(), han(3), han(40)});
    const engine::Document doc = layout.generate();
    const int one = song.height(1);
    // Empty: no height; one line: one line's; more than the box holds: the box's lines (shrinking only).
    const int empty = 60 - 40, single = 60 - 40 + one;
    int kept = 0;
    while (song.height(kept + 1) <= 40) ++kept;
    const int full = 60 - 40 + song.height(kept);
    EXPECT_EQ(test::bandSequence(doc).toStdString(),
              QStringLiteral("1:Row@10 Row@%1 Row@%2").arg(10 + empty).arg(10 + empty + single).toStdString());
    ASSERT_EQ(doc.pages[0].bands.size(), 3u);
    EXPECT_EQ(doc.pages[0].bands[2].height, full);
    const std::vector<const engine::Item*> tail = test::itemsOf(doc.pages[0], QStringLiteral("Tail"), engine::ItemKind::Text);
    ASSERT_EQ(tail.size(), 3u);
    EXPECT_NEAR(tail[0]->y, 10 + 10, 0.01);
    EXPECT_NEAR(tail[1]->y, 10 + empty + 10 + one, 0.01);
}

// A page header 30 high and rows whose notes grow; the body of each page holds 270.
const char* kPaged = R"({"name": "Head", "kind": "pageHeader", "height": 30, "controls": [
    {"name": "Title", "kind": "TQRLabel", "caption": "标题", "x": 0, "y": 0, "w": 200, "h": 30}]},
  {"name": "Row", "kind": "detail", "height": 50, %1 "frame": ["left", "right"], "controls": [
    {"name": "Note", "kind": "TQRDBText", "field": "note", "x": 200, "y": 5, "w": 300, "h": 40, "canGrow": true}]})";

TEST(SplittingBands, AGrownRowContinuesOnTheNextPageAtALineBoundary) {
    const test::MetricsDevice application;
    const test::SongFace song;
    const QString longNote = han(64);
    const int n = song.lines(64, 300);
    Layout layout(QString::fromUtf8(kPaged).arg(QString()), {han(2), longNote, han(2)}, 320);
    const engine::Document doc = layout.generate();
    ASSERT_EQ(doc.pageCount(), 2) << test::bandSequence(doc).toStdString();
    // Page 1: header, the first row, the grown row's first lines down to the room there is.
    const engine::Page& first = doc.pages[0];
    ASSERT_EQ(first.bands.size(), 3u) << test::bandSequence(doc).toStdString();
    EXPECT_EQ(first.bands[2].name, QStringLiteral("Row"));
    EXPECT_EQ(first.bands[2].y, 90);
    const int room = 310 - 90;
    EXPECT_LE(first.bands[2].height, room);
    const QStringList onFirst = linesOf(first, QStringLiteral("Note"));
    const engine::Page& second = doc.pages[1];
    const QStringList onSecond = linesOf(second, QStringLiteral("Note"));
    // As many lines as fit below the row's top (5 above the first line), the rest on page 2.
    int fit = 0;
    while (5 + fit * song.lineSpacing + song.lineHeight <= room + 0.01 && fit < n) ++fit;
    EXPECT_EQ(onFirst.size(), 1 + fit);  // the first row's note, then the grown row's lines
    EXPECT_EQ(onFirst.mid(1).join(QString()) + onSecond.join(QString()).chopped(2), longNote);
    // Page 2: its header first, the rest of the row below it, then the next row.
    ASSERT_GE(second.bands.size(), 3u);
    EXPECT_EQ(second.bands[0].name, QStringLiteral("Head"));
    EXPECT_EQ(second.bands[1].name, QStringLiteral("Row"));
    EXPECT_EQ(second.bands[1].y, 40);
    const int grown = 50 + song.height(n) - 40;
    EXPECT_EQ(first.bands[2].height + second.bands[1].height, grown);
    // No line is cut: on page 1 each ends above the body's bottom, on page 2 the first starts
    // right below the header (the cut lies on the boundary above it, in whole tenths).
    for (const engine::Item* item : test::itemsOf(first, QStringLiteral("Note"), engine::ItemKind::Text))
        for (const engine::TextLine& line : item->text->lines)
            EXPECT_LE(item->y + line.baseline - song.ascent + song.lineHeight, 310 + 0.01) << line.text.toStdString();
    const std::vector<const engine::Item*> rest = test::itemsOf(second, QStringLiteral("Note"), engine::ItemKind::Text);
    ASSERT_FALSE(rest.empty());
    const double lineTop = rest[0]->y + rest[0]->text->lines[0].baseline - song.ascent;
    EXPECT_GE(lineTop, 40 - 0.01);
    EXPECT_LT(lineTop, 41);
    // The band's side frames go on over both parts.
    int sides = 0;
    for (const engine::Item* item : test::itemsOf(second, QStringLiteral("Row"), engine::ItemKind::Fill))
        if (item->black && std::abs(item->y - 40) < 0.01f && std::abs(item->h - float(second.bands[1].height)) < 0.01f) ++sides;
    EXPECT_EQ(sides, 2);
}

TEST(SplittingBands, KeepTogetherMovesTheRowWholeUnlessTallerThanAPage) {
    const test::MetricsDevice application;
    const test::SongFace song;
    {
        Layout layout(QString::fromUtf8(kPaged).arg(QStringLiteral(R"("keepTogether": true,)")),
                      {han(2), han(48), han(2)}, 320);
        const engine::Document doc = layout.generate();
        const int grown = 50 + song.height(song.lines(48, 300)) - 40;
        ASSERT_LE(grown, 270);
        ASSERT_GT(grown, 310 - 90);
        // Moved whole to page 2, where the next row no longer fits below it.
        EXPECT_EQ(test::bandSequence(doc).toStdString(), "1:Head@10 Row@40 | 2:Head@10 Row@40 | 3:Head@10 Row@40");
        ASSERT_EQ(doc.pageCount(), 3);
        EXPECT_EQ(doc.pages[1].bands[1].height, grown);
    }
    {
        // Taller than the body: it splits all the same, over as many pages as it takes.
        const QString note = han(200);
        Layout layout(QString::fromUtf8(kPaged).arg(QStringLiteral(R"("keepTogether": true,)")), {note}, 320);
        const engine::Document doc = layout.generate();
        const int grown = 50 + song.height(song.lines(200, 300)) - 40;
        ASSERT_GT(grown, 2 * 270);
        // Each page takes the whole lines its body holds: 5 above the first, then whole lines.
        int perPage = 0;
        while ((perPage + 1) * song.lineSpacing <= 270 - 5 + 0.01) ++perPage;
        const int lines = song.lines(200, 300);
        EXPECT_EQ(doc.pageCount(), (lines + perPage - 1) / perPage);
        int total = 0;
        QString shown;
        for (const engine::Page& page : doc.pages) {
            for (const engine::PlacedBand& b : page.bands)
                if (b.name == u"Row") {
                    total += b.height;
                    EXPECT_LE(b.y + b.height, 310);
                }
            shown += linesOf(page, QStringLiteral("Note")).join(QString());
        }
        EXPECT_EQ(total, grown);
        EXPECT_EQ(shown, note);
    }
}

TEST(SplittingBands, ABandTallerThanAPageSplitsInVersion2AndFailsInVersion1) {
    const QString bands = QStringLiteral(R"({"name": "Row", "kind": "detail", "height": 500, "controls": [
        {"name": "Top", "kind": "TQRLabel", "caption": "上", "x": 0, "y": 0, "w": 100, "h": 40},
        {"name": "Bottom", "kind": "TQRLabel", "caption": "下", "x": 0, "y": 450, "w": 100, "h": 40}]})");
    Layout v2(bands, {han(1)}, 320);
    const engine::Document doc = v2.generate();
    EXPECT_EQ(test::bandSequence(doc).toStdString(), "1:Row@10 | 2:Row@10");
    ASSERT_EQ(doc.pageCount(), 2);
    EXPECT_EQ(doc.pages[0].bands[0].height, 300);
    EXPECT_EQ(doc.pages[1].bands[0].height, 200);
    EXPECT_EQ(linesOf(doc.pages[1], QStringLiteral("Bottom")), QStringList{QStringLiteral("下")});
    EXPECT_NEAR(test::textOf(doc.pages[1], QStringLiteral("Bottom")).y, 10 + 150, 0.01);

    Layout v1(bands, {han(1)}, 320, 1);
    try {
        v1.generate();
        FAIL() << "a version-1 band taller than the page printed";
    } catch (const Error& e) {
        EXPECT_TRUE(QString(e.message()).contains(QStringLiteral("该带无处可放"))) << e.message().toStdString();
    }
}

// Version 2 leaves out of a line what its box does not show; version 1 keeps the line whole
// and paints it clipped.
TEST(ClippedText, WhatTheBoxHidesIsNotInTheText) {
    const test::MetricsDevice application;
    const test::SongFace song;
    const QString bands = QStringLiteral(R"({"name": "Row", "kind": "detail", "height": 50, "controls": [
        {"name": "Left", "kind": "TQRDBText", "field": "note", "x": 0, "y": 5, "w": 300, "h": 40, "wordWrap": false},
        {"name": "Right", "kind": "TQRDBText", "field": "note", "x": 400, "y": 5, "w": 300, "h": 40, "wordWrap": false,
         "alignment": "right"},
        {"name": "Rich", "kind": "TQRRichText", "text": "{note}", "x": 0, "y": 50, "w": 300, "h": 60}]})");
    const QString note = han(30);
    const int perLine = int(std::floor(300.01 / song.hanAdvance));
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        Layout layout(bands, {note}, 2000, version);
        const engine::Document doc = layout.generate();
        const engine::Item& left = test::textOf(doc.pages[0], QStringLiteral("Left"));
        const engine::Item& right = test::textOf(doc.pages[0], QStringLiteral("Right"));
        const engine::Item& rich = test::textOf(doc.pages[0], QStringLiteral("Rich"));
        ASSERT_EQ(left.text->lines.size(), 1u);
        // A reader of the PDF finds the characters the page shows, and (version 2) none of those it hides.
        auto pdfText = [&] {
            QTemporaryDir dir;
            const QString pdf = dir.filePath(QStringLiteral("clipped.pdf"));
            QFile out(pdf);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            render::writePdf(doc, out, QStringLiteral("clipped"));
            out.close();
            return test::toolOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        };
        const QString text = pdfText();
        const QString hidden = note.mid(perLine, 30 - 2 * perLine);
        EXPECT_TRUE(text.contains(note.left(perLine))) << text.toStdString();
        EXPECT_EQ(text.contains(hidden), version == 1) << text.toStdString();
        if (version == 1) {
            EXPECT_EQ(left.text->lines[0].text, note);
            EXPECT_TRUE(left.text->overflows);
            EXPECT_EQ(right.text->lines[0].text, note);
            EXPECT_TRUE(rich.text->overflows);  // a line cut at the bottom edge
            continue;
        }
        EXPECT_EQ(left.text->lines[0].text, note.left(perLine));
        EXPECT_NEAR(left.text->lines[0].x, 0, 0.01);
        EXPECT_LE(left.text->lines[0].width, 300.01);
        // Right-aligned, the line's end shows: its last characters stay where they were.
        EXPECT_EQ(right.text->lines[0].text, note.right(perLine));
        EXPECT_NEAR(right.text->lines[0].x + right.text->lines[0].width, 300, 0.05);
        // Only the lines wholly inside the rich box.
        int whole = 0;
        while (song.height(whole + 1) <= 60) ++whole;
        EXPECT_EQ(rich.text->lines.size(), size_t(whole));
        EXPECT_FALSE(rich.text->overflows);

    }
}

}  // namespace
