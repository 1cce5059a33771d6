// SPDX-License-Identifier: Apache-2.0
// A line put together from the glyphs and advances its face's earlier lines showed is the line
// the shaper makes of it: the same glyphs in the same face at the same positions.
#include <gtest/gtest.h>

#include <QGlyphRun>

#include <memory>

#include "app/Application.h"
#include "engine/Fonts.h"
#include "engine/TextMeasurer.h"
#include "render/ShapedLines.h"

using namespace ostrivan;

namespace {

std::shared_ptr<engine::TextRun> oneLine(const QString& text) {
    auto run = std::make_shared<engine::TextRun>();
    run->lines.push_back({text, 0, 50, 1000});
    return run;
}

TEST(ShapedLines, LinesOfKnownCharactersAreTheShapersLines) {
    ensureApplication();
    engine::ensureFonts();
    // Rows of a large order: names, teams and figures whose characters come back again and again;
    // the second pass knows every character, the first learns them as it shapes.
    const QStringList texts = {QStringLiteral("张建国0"),
                               QStringLiteral("李卫东12"),
                               QStringLiteral("王海涛 345"),
                               QStringLiteral("6.50"),
                               QStringLiteral("8.00"),
                               QStringLiteral("Ab-Cd 9,"),
                               QStringLiteral("锂基润滑脂 2# 0.5kg"),
                               QStringLiteral("(机修一班)")};
    for (const bool bold : {false, true}) {
        engine::FontSpec wanted;
        wanted.bold = bold;
        const QFont font = engine::reportFont(wanted);
        const QPaintDevice& device = engine::measuringDevice();
        render::ShapedLines learning;
        std::vector<std::shared_ptr<engine::TextRun>> kept;  // the cache is keyed by the runs
        for (int pass = 0; pass < 2; ++pass) {
            for (const QString& text : texts) {
                SCOPED_TRACE(text.toStdString() + (bold ? " bold" : "") + " pass " + std::to_string(pass));
                kept.push_back(oneLine(text + (pass ? QStringLiteral("张") : QString())));
                const QList<QGlyphRun> got = learning.of(*kept.back(), font, device).at(0);
                // A fresh cache knows no character: it shapes the whole line.
                render::ShapedLines fresh;
                const QList<QGlyphRun> shaped = fresh.of(*kept.back(), font, device).at(0);
                ASSERT_EQ(got.size(), shaped.size());
                for (qsizetype r = 0; r < got.size(); ++r) {
                    EXPECT_EQ(got[r].glyphIndexes(), shaped[r].glyphIndexes());
                    EXPECT_EQ(got[r].positions(), shaped[r].positions());
                    // Each layout hands out a raw font of its own: the face and size are what count.
                    EXPECT_EQ(got[r].rawFont().familyName(), shaped[r].rawFont().familyName());
                    EXPECT_EQ(got[r].rawFont().styleName(), shaped[r].rawFont().styleName());
                    EXPECT_EQ(got[r].rawFont().weight(), shaped[r].rawFont().weight());
                    EXPECT_EQ(got[r].rawFont().pixelSize(), shaped[r].rawFont().pixelSize());
                }
            }
        }
    }
}

}  // namespace
