// SPDX-License-Identifier: Apache-2.0
// The designer's window on the offscreen platform, driven by real input events: a control picked
// by a click, moved by the arrow keys and by dragging, undone with Ctrl+Z, its caption typed in the
// properties, a problem listed and picked, saved with Ctrl+S, and the saved file printed by
// ostrivan-print --template as the template route prints it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include "../runtime/TemplateDatabase.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "app/Application.h"
#include "designer/BackgroundRead.h"
#include "designer/TemplateDocument.h"
#include "designer/view/ColorEditor.h"
#include "designer/view/DataPanel.h"
#include "designer/view/DesignPageView.h"
#include "designer/view/DesignRuler.h"
#include "designer/view/DesignerWindow.h"
#include "designer/view/FontEditor.h"
#include "designer/view/FrameEditor.h"
#include "designer/view/GroupPanel.h"
#include "designer/view/MaskEditor.h"
#include "designer/view/NameEditor.h"
#include "designer/view/ObjectListPanel.h"
#include "designer/view/PropertyPanel.h"
#include "engine/Document.h"

namespace ostrivan::designer {
namespace {

// The PATH with the build's ostrivan-print first, as an installed designer finds it beside itself.
QByteArray pathWithPrint() {
    return (QStringLiteral(OSTRIVAN_BINARY_DIR "/tools:") + qEnvironmentVariable("PATH")).toLocal8Bit();
}

// The preview's run, still under way (its window open, the program waiting in it), ended: a run
// that failed (a bad template, a data link it cannot use) would end at once with its error.
void expectShownThenEnd(QProcess& preview) {
    EXPECT_FALSE(preview.waitForFinished(3000)) << preview.readAllStandardError().toStdString();
    preview.kill();
    preview.waitForFinished(10000);
}

class DesignerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        test::ownDesignerSettings(config_.path());
        path_ = dir_.filePath(QStringLiteral("派工单.rpt"));
        QFile::copy(test::sourceDir() + "/demo/report/prjsend.rpt", path_);
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
    }

    QTemporaryDir config_;
    QTemporaryDir dir_;
    QString path_;
};

TEST_F(DesignerWindowTest, AControlPickedMovedUndoneRenamedAndSavedPrintsAsSaved) {
    DesignerWindow window;
    ASSERT_TRUE(window.openFile(path_));
    ASSERT_TRUE(test::showActive(window));
    DesignPageView* page = window.page();
    TemplateDocument& document = window.document();
    const DesignItem title{0, 2};  // "维修派工单" in the page header
    const QJsonObject before = document.object(title);
    ASSERT_EQ(before.value("caption").toString(), QStringLiteral("维修派工单"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("派工单.rpt[*] - 报表设计器"));
    EXPECT_FALSE(window.isWindowModified());

    QTest::mouseClick(page, Qt::LeftButton, {}, page->itemRect(title).center());
    ASSERT_EQ(page->selection(), std::vector<DesignItem>{title});
    EXPECT_EQ(window.properties()->shownItem(), title);
    for (int i = 0; i < 3; ++i) QTest::keyClick(page, Qt::Key_Right);
    QTest::keyClick(page, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(document.object(title).value("x").toInt(), before.value("x").toInt() + 30);
    EXPECT_EQ(document.object(title).value("y").toInt(), before.value("y").toInt() + 50);
    EXPECT_TRUE(window.isWindowModified());
    test::press(page, QKeySequence::Undo);
    EXPECT_EQ(document.object(title).value("y").toInt(), before.value("y").toInt())
        << "Ctrl+Z takes the last step back";
    EXPECT_EQ(document.object(title).value("x").toInt(), before.value("x").toInt() + 30);

    // Dragged 10 mm to the right and 2 mm down, snapped to the millimetre grid.
    const QPoint from = page->itemRect(title).center();
    const QPoint by(int(std::lround(100 * page->scale())), int(std::lround(20 * page->scale())));
    QTest::mousePress(page, Qt::LeftButton, {}, from);
    QTest::mouseMove(page, from + by / 2);
    QTest::mouseMove(page, from + by);
    QTest::mouseRelease(page, Qt::LeftButton, {}, from + by);
    EXPECT_EQ(document.object(title).value("x").toInt(), before.value("x").toInt() + 130);
    EXPECT_EQ(document.object(title).value("y").toInt(), before.value("y").toInt() + 20);

    // Without the grid a drag moves by what the mouse moved, to the tenth of a millimetre.
    window.action("grid0")->trigger();
    const int left = document.object(title).value("x").toInt();
    const QPoint at = page->itemRect(title).center();
    QTest::mousePress(page, Qt::LeftButton, {}, at);
    QTest::mouseMove(page, at + QPoint(7, 0));
    QTest::mouseRelease(page, Qt::LeftButton, {}, at + QPoint(7, 0));
    EXPECT_EQ(document.object(title).value("x").toInt(), left + int(std::lround(7 / page->scale())));
    test::press(page, QKeySequence::Undo);
    window.action("grid10")->trigger();

    // The caption typed in the properties.
    auto* caption = qobject_cast<QLineEdit*>(window.properties()->editor(QStringLiteral("caption")));
    ASSERT_NE(caption, nullptr);
    caption->setFocus();
    caption->selectAll();
    test::type(caption, QStringLiteral("设备维修派工单"), true);
    EXPECT_EQ(document.object(title).value("caption").toString(), QStringLiteral("设备维修派工单"));
    QCoreApplication::processEvents();  // the panel shows the document afresh

    // A print condition naming a parameter the template lacks: the checker says so as it is
    // typed, before Enter puts it in; then the reader lists it with its path, and a click on it
    // picks the control.
    auto* condition = window.properties()->editor(QStringLiteral("printIf"))->findChild<QLineEdit*>();
    auto* said = window.properties()->editor(QStringLiteral("printIf"))->findChild<QLabel*>();
    ASSERT_TRUE(condition && said);
    condition->setFocus();
    test::type(condition, QStringLiteral("?Nope = 1"));
    EXPECT_TRUE(said->isVisible());
    EXPECT_TRUE(said->text().contains(QStringLiteral("“?Nope”指向模板里没有的参数")))
        << said->text().toStdString();
    EXPECT_FALSE(document.object(title).contains("printIf")) << "not in before Enter";
    QCoreApplication::processEvents();
    EXPECT_GE(window.properties()->editor(QStringLiteral("printIf"))->height(),
              condition->sizeHint().height() + said->sizeHint().height() - 2)
        << "its row grown to show the message below the text";
    QTest::keyClick(condition, Qt::Key_Return);
    EXPECT_EQ(document.object(title).value("printIf").toString(), QStringLiteral("?Nope = 1"));
    QListWidget* problems = window.problems();
    ASSERT_EQ(problems->count(), 1);
    EXPECT_TRUE(problems->item(0)->text().startsWith(TemplateDocument::jsonPath(title) + ".printIf"))
        << problems->item(0)->text().toStdString();
    page->select({});
    QTest::mouseClick(problems->viewport(), Qt::LeftButton, {},
                      problems->visualItemRect(problems->item(0)).center());
    EXPECT_EQ(page->selection(), std::vector<DesignItem>{title});
    page->setFocus();
    test::press(page, QKeySequence::Undo);
    EXPECT_EQ(problems->item(0)->text(), QStringLiteral("没有问题"));

    test::press(page, QKeySequence::Save);
    EXPECT_FALSE(window.isWindowModified());
    TemplateDocument reopened;
    QString error;
    ASSERT_TRUE(reopened.open(path_, &error)) << error.toStdString();
    EXPECT_EQ(reopened.object(title), document.object(title));

    // The saved file prints through the template route.
    test::TemplateDatabase db(test::Backend::Sqlite, {});
    ASSERT_TRUE(db.ready()) << db.failure().toStdString();
    const QString pdf = dir_.filePath(QStringLiteral("printed.pdf"));
    QProcess print;
    print.start(QStringLiteral(OSTRIVAN_BINARY_DIR "/tools/ostrivan-print"),
                {"--template", path_, "--udl", db.dataLinkFile(), "--id", "1001", "--output", pdf});
    ASSERT_TRUE(print.waitForFinished(60000));
    EXPECT_EQ(print.exitCode(), 0) << print.readAllStandardError().toStdString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    // The caption now wraps in its box: its words on two lines.
    EXPECT_TRUE(printed.contains(QStringLiteral("设备维修"))) << printed.toStdString();
}

// Controls picked with a rubber band, copied and pasted into another band (and into a second
// designer window), duplicated, cut; bands inserted, moved and removed; each one undoable.
TEST_F(DesignerWindowTest, RubberBandCopyPasteDuplicateAndBandsByTheMenusAndKeys) {
    DesignerWindow window;
    ASSERT_TRUE(window.openFile(path_));
    ASSERT_TRUE(test::showActive(window));
    DesignPageView* page = window.page();
    TemplateDocument& document = window.document();
    // From the free corner of the column headings' band to the middle of its second label.
    const QRect headings = page->itemRect({1, -1});
    const QPoint from = headings.topLeft() + QPoint(2, 2), to = page->itemRect({1, 1}).center();
    QTest::mousePress(page, Qt::LeftButton, {}, from);
    QTest::mouseMove(page, (from + to) / 2);
    QTest::mouseMove(page, to);
    QTest::mouseRelease(page, Qt::LeftButton, {}, to);
    ASSERT_EQ(page->selection(), (std::vector<DesignItem>{{1, 0}, {1, 1}}));
    test::press(page, QKeySequence::Copy);

    // Lined up with the first picked: its top, then its width; each one step back.
    const QJsonObject first = document.object({1, 0});
    window.action("alignTop")->trigger();
    window.action("sameWidth")->trigger();
    EXPECT_EQ(document.object({1, 1}).value("y"), first.value("y"));
    EXPECT_EQ(document.object({1, 1}).value("w"), first.value("w"));
    EXPECT_EQ(document.object({1, 0}), first);
    window.action("alignRight")->trigger();
    EXPECT_EQ(document.object({1, 1}).value("x").toInt() + document.object({1, 1}).value("w").toInt(),
              first.value("x").toInt() + first.value("w").toInt());
    for (int i = 0; i < 3; ++i) test::press(page, QKeySequence::Undo);
    EXPECT_FALSE(window.isWindowModified());

    // Into the detail band: copies with names of their own.
    const int rows = document.controlCount(2);
    QTest::mouseClick(page, Qt::LeftButton, {}, page->itemRect({2, -1}).topRight() + QPoint(-3, 2));
    ASSERT_EQ(page->selection(), (std::vector<DesignItem>{DesignItem{2, -1}}));
    test::press(page, QKeySequence::Paste);
    ASSERT_EQ(document.controlCount(2), rows + 2);
    const QJsonObject copy = document.object({2, rows});
    EXPECT_EQ(copy.value("caption"), document.object({1, 0}).value("caption"));
    EXPECT_NE(copy.value("name"), document.object({1, 0}).value("name"));
    EXPECT_TRUE(document.problems().empty()) << document.problems().front().what.toStdString();
    EXPECT_EQ(page->selection(), (std::vector<DesignItem>{{2, rows}, {2, rows + 1}}));
    test::press(page, Qt::CTRL | Qt::Key_D);
    ASSERT_EQ(document.controlCount(2), rows + 4);
    EXPECT_EQ(document.object({2, rows + 2}).value("x").toInt(), copy.value("x").toInt() + 20);
    test::press(page, QKeySequence::Cut);
    EXPECT_EQ(document.controlCount(2), rows + 2);
    for (int i = 0; i < 3; ++i) test::press(page, QKeySequence::Undo);
    EXPECT_EQ(document.controlCount(2), rows);

    // Another window takes them from the clipboard.
    DesignerWindow other;
    other.page()->select({{1, -1}});
    other.action("paste")->trigger();
    EXPECT_EQ(other.document().controlCount(1), 2);

    // A summary band below the headings, moved down one, then removed.
    const int bands = document.bandCount();
    page->select({{1, -1}});
    window.action("insertBand_summary")->trigger();
    ASSERT_EQ(document.bandCount(), bands + 1);
    EXPECT_EQ(document.object({2, -1}).value("kind").toString(), QStringLiteral("summary"));
    window.action("bandDown")->trigger();
    EXPECT_EQ(document.object({3, -1}).value("kind").toString(), QStringLiteral("summary"));
    EXPECT_EQ(page->selection(), (std::vector<DesignItem>{DesignItem{3, -1}}));
    window.action("removeBand")->trigger();
    EXPECT_EQ(document.bandCount(), bands);
    test::press(page, QKeySequence::Undo);
    EXPECT_EQ(document.object({3, -1}).value("kind").toString(), QStringLiteral("summary"));
    for (int i = 0; i < 2; ++i) test::press(page, QKeySequence::Undo);
    EXPECT_EQ(document.bandCount(), bands);
    EXPECT_FALSE(window.isWindowModified());
}

// The rulers follow the page: their 0 at the bands' left edge and at each band's top, millimetres at
// the zoom, moved with the page as it scrolls, the picked control's extent marked; the grid's dots
// drawn on the bands until 视图 › 显示网格 takes them away.
TEST_F(DesignerWindowTest, RulersFollowZoomScrollAndThePickedControlAndTheGridShows) {
    DesignerWindow window;
    ASSERT_TRUE(window.openFile(path_));
    window.resize(900, 600);
    ASSERT_TRUE(test::showActive(window));
    DesignPageView* page = window.page();
    auto* top = window.findChild<DesignRuler*>(QStringLiteral("rulerTop"));
    auto* left = window.findChild<DesignRuler*>(QStringLiteral("rulerLeft"));
    ASSERT_TRUE(top && left);
    // Where a pixel of the page is on a ruler.
    auto onRuler = [&](QWidget* ruler, const QPoint& at) {
        return ruler->mapFromGlobal(page->mapToGlobal(at));
    };
    const DesignItem title{0, 2};
    const QRect box = page->itemRect(title);
    QTest::mouseClick(page, Qt::LeftButton, {}, box.center());
    ASSERT_EQ(top->marks().size(), 1u);
    EXPECT_EQ(top->marks()[0],
              std::pair(onRuler(top, box.topLeft()).x(), onRuler(top, box.topRight()).x() + 1));
    EXPECT_EQ(left->marks()[0],
              std::pair(onRuler(left, box.topLeft()).y(), onRuler(left, box.bottomLeft()).y() + 1));
    const QJsonObject c = window.document().object(title);
    EXPECT_NEAR(top->pixelAt(c.value("x").toInt()), top->marks()[0].first, 1);
    EXPECT_NEAR(left->pixelAt(c.value("y").toInt(), 0), left->marks()[0].first, 1);
    EXPECT_EQ(left->pixelAt(0, 1), onRuler(left, page->itemRect({1, -1}).topLeft()).y())
        << "each band from 0";

    // While the title is dragged the marks follow it; let go, they stay where it is.
    const QPoint grabbed = box.center(), by(int(std::lround(100 * page->scale())), 0);
    QTest::mousePress(page, Qt::LeftButton, {}, grabbed);
    QTest::mouseMove(page, grabbed + by / 2);
    QTest::mouseMove(page, grabbed + by);
    EXPECT_EQ(top->marks()[0].first, onRuler(top, box.topLeft() + by).x());
    QTest::mouseRelease(page, Qt::LeftButton, {}, grabbed + by);
    EXPECT_NEAR(top->marks()[0].first, top->pixelAt(window.document().object(title).value("x").toInt()), 1);
    test::press(page, QKeySequence::Undo);

    // Painted so: a long tick at each 10 mm, the mark's light blue over the control's extent.
    QCoreApplication::processEvents();
    const QImage drawn = top->grab().toImage();
    const int tenMm = top->pixelAt(100);
    EXPECT_LT(qGray(drawn.pixel(tenMm, DesignRuler::kThickness - 12)), 128);
    EXPECT_GT(qGray(drawn.pixel(tenMm - 3, DesignRuler::kThickness - 12)), 128)
        << "left of the tick: no line";
    const QColor marked =
        drawn.pixelColor((top->marks()[0].first + top->marks()[0].second) / 2, DesignRuler::kThickness - 2);
    EXPECT_GT(marked.blue(), marked.red() + 40) << marked.name().toStdString();

    // Ctrl+Plus: the millimetres 1.25 times as wide.
    const int mm50 = top->pixelAt(500) - top->pixelAt(0);
    test::press(page, QKeySequence::ZoomIn);
    EXPECT_NEAR(top->pixelAt(500) - top->pixelAt(0), mm50 * 1.25, 2);
    EXPECT_NEAR(top->marks()[0].first, onRuler(top, page->itemRect(title).topLeft()).x(), 0);

    // The wheel scrolls the page down: the bands' tops move up the left ruler by as much.
    auto* scroll = window.findChild<QScrollArea*>(QStringLiteral("pageScroll"));
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    const int bandTop = left->pixelAt(0, 2);
    test::wheel(scroll->viewport(), -2);
    const int scrolled = scroll->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    EXPECT_EQ(left->pixelAt(0, 2), bandTop - scrolled);
    EXPECT_EQ(left->pixelAt(0, 2), onRuler(left, page->itemRect({2, -1}).topLeft()).y());

    // The grid's dots: at the grid's points of a band, where no control covers them.
    auto gridDots = [&] {
        const QImage image = page->grab().toImage();
        const QRect strip = page->itemRect({0, -1});
        const int step = page->shownGridStep();
        int dots = 0;
        for (int y = step; y * page->scale() < strip.height(); y += step)
            for (int x = step; x * page->scale() < strip.width(); x += step)
                dots += image.pixelColor(strip.left() + int(std::lround(x * page->scale())),
                                         strip.top() + int(std::lround(y * page->scale()))) ==
                        QColor(0x9a, 0xa8, 0xbc);
        return dots;
    };
    EXPECT_GT(gridDots(), 20);
    window.action("showGrid")->trigger();
    EXPECT_EQ(gridDots(), 0);
    EXPECT_FALSE(QSettings(QStringLiteral("Ostrivan"), QStringLiteral("ostrivan-designer"))
                     .value("gridShown")
                     .toBool());
}

// Three column headings spaced out with equal gaps across, three header rows down; the paint order
// changed (to the front, one back, to the back) as the band's list, the band printing the others as
// before; each one undo step.
TEST_F(DesignerWindowTest, SpacingOutAndPaintOrderAreOneStepEach) {
    DesignerWindow window;
    ASSERT_TRUE(window.openFile(path_));
    ASSERT_TRUE(test::showActive(window));
    DesignPageView* page = window.page();
    TemplateDocument& document = window.document();
    const QByteArray saved = document.bytes();

    // 班组, 人员 and 签字 of the headings band, picked by Ctrl+click.
    const std::vector<DesignItem> headings{{1, 0}, {1, 2}, {1, 4}};
    QTest::mouseClick(page, Qt::LeftButton, {}, page->itemRect(headings[0]).center());
    for (size_t i = 1; i < headings.size(); ++i)
        QTest::mouseClick(page, Qt::LeftButton, Qt::ControlModifier, page->itemRect(headings[i]).center());
    ASSERT_EQ(page->selection(), headings);
    std::vector<QJsonObject> was;
    for (const DesignItem& h : headings) was.push_back(document.object(h));
    // Shifted apart so the gaps differ, then spaced out.
    document.moveControls({headings[1]}, 137, 0, 0, 0);
    window.action("spaceAcross")->trigger();
    std::vector<QJsonObject> now;
    for (const DesignItem& h : headings) now.push_back(document.object(h));
    auto right = [](const QJsonObject& o) { return o.value("x").toInt() + o.value("w").toInt(); };
    EXPECT_EQ(now[0], was[0]);
    EXPECT_EQ(now[2], was[2]);
    EXPECT_NEAR(now[1].value("x").toInt() - right(now[0]), now[2].value("x").toInt() - right(now[1]), 1);
    test::press(page, QKeySequence::Undo);
    EXPECT_EQ(document.object(headings[1]).value("x").toInt(), was[1].value("x").toInt() + 137);
    test::press(page, QKeySequence::Undo);

    // Down: three controls of the page header one above the other (维修类型, 维修地点, 维修项目).
    std::vector<DesignItem> rows;
    for (const QString& caption :
         {QStringLiteral("维修类型"), QStringLiteral("维修地点"), QStringLiteral("维修项目")})
        for (int i = 0; i < document.controlCount(0); ++i)
            if (document.object({0, i}).value("caption").toString() == caption) rows.push_back({0, i});
    ASSERT_EQ(rows.size(), 3u);
    document.moveControls({rows[1]}, 0, 31, 0, 0);
    page->select(rows);
    window.action("spaceDown")->trigger();
    auto bottom = [&](const DesignItem& i) {
        return document.object(i).value("y").toInt() + document.object(i).value("h").toInt();
    };
    EXPECT_NEAR(document.object(rows[1]).value("y").toInt() - bottom(rows[0]),
                document.object(rows[2]).value("y").toInt() - bottom(rows[1]), 1);
    test::press(page, QKeySequence::Undo);
    test::press(page, QKeySequence::Undo);
    EXPECT_EQ(document.bytes(), saved);

    // The page header's controls carry `order` numbers: to the front puts the title last in the
    // list, the numbers gone, and the band paints the others in their order as before.
    auto painted = [&](int band) {
        QStringList sources;
        for (const engine::Item& item : page->pictures().document(band)->pages[0].items)
            if (sources.isEmpty() || sources.back() != item.source) sources << item.source;
        QStringList controls;  // not the band's own frame
        for (const QString& source : sources)
            for (int c = 0; c < document.controlCount(band); ++c)
                if (document.object({band, c}).value("name").toString() == source) controls << source;
        return controls;
    };
    const QStringList before = painted(0);
    const QString name = document.object({0, 2}).value("name").toString();
    page->select({{0, 2}});
    window.action("toFront")->trigger();
    const int last = document.controlCount(0) - 1;
    EXPECT_EQ(page->selection(), (std::vector<DesignItem>{DesignItem{0, last}}));
    EXPECT_EQ(document.object({0, last}).value("name").toString(), name);
    for (int i = 0; i < document.controlCount(0); ++i)
        EXPECT_FALSE(document.object({0, i}).contains("order"));
    QStringList expected = before;
    expected.removeAll(name);
    expected << name;
    EXPECT_EQ(painted(0), expected);
    window.action("backward")->trigger();
    EXPECT_EQ(document.object({0, last - 1}).value("name").toString(), name);
    window.action("toBack")->trigger();
    EXPECT_EQ(document.object({0, 0}).value("name").toString(), name);
    EXPECT_EQ(painted(0).front(), name);
    for (int i = 0; i < 3; ++i) test::press(page, QKeySequence::Undo);
    EXPECT_EQ(document.bytes(), saved);

    // Two labels added where a field is (the band numbers its order): each comes to the front, so a
    // click picks the last; sent to the back, the one before it.
    page->select({{4, -1}});
    window.action("insertLabel")->trigger();
    window.action("insertLabel")->trigger();
    const int n = document.controlCount(4);
    const QPoint at = page->itemRect({4, n - 1}).center();
    QTest::mouseClick(page, Qt::LeftButton, {}, at);
    ASSERT_EQ(page->selection(), (std::vector<DesignItem>{DesignItem{4, n - 1}}));
    const QString front = document.object({4, n - 1}).value("name").toString();
    window.action("toBack")->trigger();
    QTest::mouseClick(page, Qt::LeftButton, {}, at);
    ASSERT_EQ(page->selection().size(), 1u);
    EXPECT_NE(document.object(page->selection().front()).value("name").toString(), front);
}

// The properties' editors fitted to the key table's types write the formats' own notation, each
// change one undo step, and the page shows it: a font's size typed, italic ticked, its family
// chosen; a colour from the colour dialog and one typed; a frame's sides pressed; a data field's
// columns offered from the database, a mask typed with its sample shown before Enter; the report's paper
// width in a row of its own; a band's table chosen from the template's tables.
TEST_F(DesignerWindowTest, FittedEditorsWriteTheFormatsNotationEachOneStep) {
    test::TemplateDatabase db(test::Backend::Sqlite, {});
    ASSERT_TRUE(db.ready()) << db.failure().toStdString();
    DesignerWindow window;
    window.setDataLinkFile(db.dataLinkFile());
    // The pickers offer the columns the data panel reads on its thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.dataPanel()->columnReads()->running(); }, 120000));
    ASSERT_TRUE(window.openFile(path_));
    ASSERT_TRUE(test::showActive(window));
    DesignPageView* page = window.page();
    TemplateDocument& document = window.document();
    PropertyPanel* properties = window.properties();
    const DesignItem title{0, 2};  // "维修派工单", font {"size": 14, "bold": true}
    QTest::mouseClick(page, Qt::LeftButton, {}, page->itemRect(title).center());
    auto steps = [&] { return document.undoStack().index(); };
    auto titleText = [&]() -> const engine::Item* {
        for (const engine::Item& item : page->pictures().document(0)->pages[0].items)
            if (item.source == document.object(title).value("name").toString() && item.text) return &item;
        return nullptr;
    };
    // Each change fills the panel afresh: its editors are found again.
    auto fresh = [&] { QCoreApplication::processEvents(); };

    auto* font = qobject_cast<FontEditor*>(properties->editor(QStringLiteral("font")));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->size()->value(), 14);
    EXPECT_EQ(font->bold()->checkState(), Qt::Checked);
    EXPECT_EQ(font->italic()->checkState(), Qt::PartiallyChecked) << "left out: as the band's font";
    font->size()->setFocus();
    font->size()->selectAll();
    test::type(font->size(), QStringLiteral("16"), true);
    EXPECT_EQ(document.object(title).value("font").toObject(), (QJsonObject{{"size", 16}, {"bold", true}}));
    fresh();
    font = qobject_cast<FontEditor*>(properties->editor(QStringLiteral("font")));
    QTest::mouseClick(font->italic(), Qt::LeftButton);
    EXPECT_EQ(document.object(title).value("font").toObject().value("italic"), QJsonValue(true));
    ASSERT_NE(titleText(), nullptr);
    EXPECT_TRUE(page->pictures().document(0)->fonts.at(titleText()->text->font).italic())
        << "the page shows it";
    fresh();
    font = qobject_cast<FontEditor*>(properties->editor(QStringLiteral("font")));
    font->family()->setFocus();
    font->family()->lineEdit()->selectAll();
    test::type(font->family()->lineEdit(), QStringLiteral("黑体"), true);
    EXPECT_EQ(document.object(title).value("font").toObject().value("family").toString(),
              QStringLiteral("黑体"));
    fresh();

    // The colour dialog from the swatch, then a colour typed.
    const int before = steps();
    auto* color = qobject_cast<ColorEditor*>(properties->editor(QStringLiteral("color")));
    ASSERT_NE(color, nullptr);
    test::onNextModal(&window, [](QWidget* dialog) {
        auto* colors = qobject_cast<QColorDialog*>(dialog);
        if (!colors) return ADD_FAILURE() << "no colour dialog";
        colors->setCurrentColor(QColor(0x1e, 0x6f, 0xd9));
        colors->accept();
    });
    QTest::mouseClick(color->swatch(), Qt::LeftButton);
    EXPECT_EQ(document.object(title).value("color").toString(), QStringLiteral("#1e6fd9"));
    EXPECT_EQ(titleText()->text->color, qRgb(0x1e, 0x6f, 0xd9));
    ASSERT_TRUE(test::showActive(window)) << "the window active again once the dialog has gone";
    fresh();
    color = qobject_cast<ColorEditor*>(properties->editor(QStringLiteral("color")));
    color->text()->setFocus();
    color->text()->selectAll();
    test::type(color->text(), QStringLiteral("#c00000"), true);
    EXPECT_EQ(document.object(title).value("color").toString(), QStringLiteral("#c00000"));
    EXPECT_EQ(steps(), before + 2);
    fresh();

    // The frame's sides: top and bottom a list, all four "all", one taken away a list again.
    for (const char* side : {"top", "bottom"}) {
        auto* frame = qobject_cast<FrameEditor*>(properties->editor(QStringLiteral("frame")));
        ASSERT_NE(frame, nullptr);
        QTest::mouseClick(frame->side(QLatin1String(side)), Qt::LeftButton);
        fresh();
    }
    EXPECT_EQ(document.object(title).value("frame"), (QJsonArray{"top", "bottom"}));
    for (const char* side : {"left", "right"}) {
        QTest::mouseClick(qobject_cast<FrameEditor*>(properties->editor(QStringLiteral("frame")))
                              ->side(QLatin1String(side)),
                          Qt::LeftButton);
        fresh();
    }
    EXPECT_EQ(document.object(title).value("frame"), QJsonValue(QStringLiteral("all")));
    QTest::mouseClick(qobject_cast<FrameEditor*>(properties->editor(QStringLiteral("frame")))->side("top"),
                      Qt::LeftButton);
    EXPECT_EQ(document.object(title).value("frame"), (QJsonArray{"bottom", "left", "right"}));
    fresh();
    EXPECT_TRUE(document.problems().empty()) << document.problems().front().what.toStdString();

    // A data field's mask: its sample shows as it is typed, Enter puts it in.
    const DesignItem hours{2, 3};  // the detail band's manhour
    ASSERT_EQ(document.object(hours).value("field").toString(), QStringLiteral("manhour"));
    QTest::mouseClick(page, Qt::LeftButton, {}, page->itemRect(hours).center());
    // Its field's editor offers the columns its table gives in the database.
    auto* field = qobject_cast<NameEditor*>(properties->editor(QStringLiteral("field")));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->names()->currentText(), QStringLiteral("manhour"));
    for (const char* column : {"manhour", "worker_nm", "TeamNm"})
        EXPECT_GE(field->names()->findText(QLatin1String(column)), 0) << column;
    auto* mask = qobject_cast<MaskEditor*>(properties->editor(QStringLiteral("mask")));
    ASSERT_NE(mask, nullptr);
    EXPECT_GE(mask->masks()->findText(QStringLiteral("#,##0.00")), 0);
    EXPECT_EQ(mask->masks()->currentText(), document.object(hours).value("mask").toString());
    const QJsonValue was = document.object(hours).value("mask");
    mask->masks()->setFocus();
    mask->masks()->lineEdit()->selectAll();
    test::type(mask->masks()->lineEdit(), QStringLiteral("#,##0.00"));
    EXPECT_EQ(mask->example()->text(), QStringLiteral("1234.5 → 1,234.50"));
    EXPECT_EQ(document.object(hours).value("mask"), was) << "not in before Enter";
    QTest::keyClick(mask->masks()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(document.object(hours).value("mask").toString(), QStringLiteral("#,##0.00"));
    fresh();
    mask = qobject_cast<MaskEditor*>(properties->editor(QStringLiteral("mask")));
    mask->masks()->lineEdit()->selectAll();
    test::type(mask->masks()->lineEdit(), QStringLiteral("yyyy年mm月dd日"));
    EXPECT_EQ(mask->example()->text(), QStringLiteral("2024-03-05 14:30 → 2024年03月05日"));

    // The report: its paper's width in a row of its own, the length kept. The mask typed and not
    // put in goes with its control's editors: it is no key of the report's when the focus leaves it.
    page->select({});
    const QJsonObject paper = document.report().value("paper").toObject();
    auto* width = qobject_cast<QLineEdit*>(properties->editor(QStringLiteral("paper.width")));
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->text(), QString::number(paper.value("width").toInt()));
    width->setFocus();
    width->selectAll();
    test::type(width, QStringLiteral("2000"), true);
    EXPECT_FALSE(document.report().contains("mask"));
    EXPECT_EQ(document.report().value("paper").toObject(),
              (QJsonObject{{"width", 2000}, {"length", paper.value("length")}}));
    fresh();

    // A band's table: the template's tables offered.
    page->select({{2, -1}});
    auto* table = qobject_cast<NameEditor*>(properties->editor(QStringLiteral("dataSet")));
    ASSERT_NE(table, nullptr);
    QStringList offered;
    for (int i = 0; i < table->names()->count(); ++i) offered << table->names()->itemText(i);
    QStringList tables;
    for (const QJsonValue& t : document.json().value("tables").toArray())
        tables << t.toObject().value("name").toString();
    EXPECT_EQ(offered, QStringList{QString()} + tables);

    EXPECT_TRUE(document.problems().empty())
        << document.problems().front().path.toStdString() << " " << document.problems().front().what.toStdString();
    // Each change one step: back to the file as it was.
    page->setFocus();
    for (int i = 0; i < 40 && document.undoStack().canUndo(); ++i) test::press(page, QKeySequence::Undo);
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_EQ(document.object(title).value("font").toObject(), (QJsonObject{{"size", 14}, {"bold", true}}));
}

// The panels of parameters, groups and totals by real events on the month report: each added,
// edited, moved and removed as one undo step, the reader's verdict in the problems list at once.
TEST_F(DesignerWindowTest, ParameterGroupAndTotalPanelsEditTheTemplateEachOneStep) {
    test::TemplateDatabase db(test::Backend::Sqlite, {});
    ASSERT_TRUE(db.ready()) << db.failure().toStdString();
    const QString month = dir_.filePath(QStringLiteral("月报.rpt"));
    QFile::copy(test::sourceDir() + "/demo/report/orders-month.rpt", month);
    QFile::setPermissions(month, QFile::ReadOwner | QFile::WriteOwner);
    DesignerWindow window;
    window.setDataLinkFile(db.dataLinkFile());
    // The pickers offer the columns the data panel reads on its thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.dataPanel()->columnReads()->running(); }, 120000));
    ASSERT_TRUE(window.openFile(month));
    ASSERT_TRUE(test::showActive(window));
    TemplateDocument& document = window.document();
    QListWidget* problems = window.problems();
    auto fresh = [&] { QCoreApplication::processEvents(); };
    auto steps = [&] { return document.undoStack().index(); };
    auto line = [](PropertyPanel* p, const char* key) {
        QWidget* e = p->editor(QLatin1String(key));
        auto* l = qobject_cast<QLineEdit*>(e);
        return l ? l : (e ? e->findChild<QLineEdit*>() : nullptr);
    };
    auto typeInto = [&](PropertyPanel* p, const char* key, const QString& text, bool enter = true) {
        QLineEdit* l = line(p, key);
        if (!l) return ADD_FAILURE() << "no editor of " << key;
        l->setFocus();
        l->selectAll();
        test::type(l, text, enter);
        if (enter) fresh();
    };
    // A choice made by the keys, as on a closed list: Down once goes to the next.
    auto chooseNext = [&](PropertyPanel* p, const char* key) {
        auto* box = qobject_cast<QComboBox*>(p->editor(QLatin1String(key)));
        if (!box) return ADD_FAILURE() << "no choices of " << key;
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
        fresh();
    };

    // 参数: one added (a text, a name of its own), named, made a date with a default the
    // checker refuses as it is typed and one it takes, moved up, then removed.
    auto* parameters = window.findChild<ObjectListPanel*>(QStringLiteral("parameterPanel"));
    ASSERT_NE(parameters, nullptr);
    const int start = steps();
    QTest::mouseClick(parameters->button("add"), Qt::LeftButton);
    fresh();
    QJsonArray list = document.json().value("parameters").toArray();
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list.at(4).toObject(), (QJsonObject{{"name", "参数1"}, {"kind", "text"}}));
    EXPECT_EQ(parameters->list()->currentRow(), 4);
    EXPECT_EQ(parameters->properties()->shownPath(), QStringLiteral("$.parameters[4]"));
    typeInto(parameters->properties(), "name", QStringLiteral("Since"));
    chooseNext(parameters->properties(), "kind");  // number, text, date: after text comes date
    EXPECT_EQ(document.valueAt("$.parameters[4]").toObject(),
              (QJsonObject{{"name", "Since"}, {"kind", "date"}}));
    typeInto(parameters->properties(), "default", QStringLiteral("?Month + 1"), false);
    auto* said = parameters->properties()->editor(QStringLiteral("default"))->findChild<QLabel*>();
    ASSERT_NE(said, nullptr);
    EXPECT_TRUE(said->text().contains(QStringLiteral("第"))) << said->text().toStdString();
    typeInto(parameters->properties(), "default", QStringLiteral("addMonths(?Month, -1)"));
    EXPECT_EQ(document.valueAt("$.parameters[4].default").toString(),
              QStringLiteral("addMonths(?Month, -1)"));
    EXPECT_EQ(problems->item(0)->text(), QStringLiteral("没有问题"));
    EXPECT_EQ(steps(), start + 4) << "added, named, a date, a default: four steps";
    QTest::mouseClick(parameters->button("up"), Qt::LeftButton);
    fresh();
    EXPECT_EQ(document.valueAt("$.parameters[3].name").toString(), QStringLiteral("Since"));
    EXPECT_EQ(parameters->list()->currentRow(), 3);
    // A parameter another's default reads, renamed: the reader says so at once.
    parameters->list()->setCurrentRow(2);
    typeInto(parameters->properties(), "name", QStringLiteral("Count"));
    EXPECT_TRUE(problems->item(0)->text().startsWith(QStringLiteral("$.parameters[")))
        << problems->item(0)->text().toStdString();
    EXPECT_TRUE(problems->item(0)->text().contains(QStringLiteral("?Months")))
        << problems->item(0)->text().toStdString();
    // A click on it picks the parameter whose default it is.
    parameters->list()->setCurrentRow(0);
    QTest::mouseClick(problems->viewport(), Qt::LeftButton, {},
                      problems->visualItemRect(problems->item(0)).center());
    EXPECT_EQ(parameters->list()->currentRow(), 4) << "Until, the fifth now";
    window.page()->setFocus();
    test::press(window.page(), QKeySequence::Undo);
    EXPECT_EQ(problems->item(0)->text(), QStringLiteral("没有问题"));
    fresh();
    parameters->list()->setCurrentRow(3);
    QTest::mouseClick(parameters->button("remove"), Qt::LeftButton);
    fresh();
    EXPECT_EQ(document.json().value("parameters").toArray().size(), 4);

    // 分组: a group added inside the department's (its header after DeptHead, its footer right
    // after the detail band), its field chosen from the table's columns, kept together, its footer
    // taken away and given back, moved out, and removed.
    auto* groups = window.findChild<GroupPanel*>(QStringLiteral("groupPanel"));
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(groups->headers(), std::vector<int>{1});
    const int bands = document.bandCount();
    QTest::mouseClick(groups->button("add"), Qt::LeftButton);
    fresh();
    ASSERT_EQ(document.bandCount(), bands + 2);
    EXPECT_EQ(groups->headers(), (std::vector<int>{1, 2}));
    EXPECT_EQ(document.object({2, -1}).value("kind").toString(), QStringLiteral("groupHeader"));
    EXPECT_EQ(document.object({3, -1}).value("kind").toString(), QStringLiteral("detail"));
    EXPECT_EQ(document.object({4, -1}).value("kind").toString(), QStringLiteral("groupFooter"));
    EXPECT_EQ(document.object({4, -1}).value("group"), document.object({2, -1}).value("name"));
    EXPECT_EQ(groups->list()->currentRow(), 1);
    EXPECT_FALSE(document.problems().empty()) << "a group without a field";
    auto* field = qobject_cast<NameEditor*>(groups->properties()->editor(QStringLiteral("groupBy")));
    ASSERT_NE(field, nullptr);
    EXPECT_GE(field->names()->findText(QStringLiteral("maintain_typNm")), 0) << "the table's columns offered";
    typeInto(groups->properties(), "groupBy", QStringLiteral("maintain_typNm"));
    EXPECT_EQ(document.object({2, -1}).value("groupBy").toString(), QStringLiteral("maintain_typNm"));
    EXPECT_EQ(problems->item(0)->text(), QStringLiteral("没有问题"));
    auto* together = qobject_cast<QCheckBox*>(groups->properties()->editor(QStringLiteral("keepTogether")));
    ASSERT_NE(together, nullptr);
    together->setFocus();
    QTest::keyClick(together, Qt::Key_Space);
    fresh();
    EXPECT_EQ(document.object({2, -1}).value("keepTogether"), QJsonValue(true));
    ASSERT_TRUE(groups->footer()->isChecked());
    QTest::mouseClick(groups->footer(), Qt::LeftButton);
    fresh();
    EXPECT_EQ(document.bandCount(), bands + 1);
    QTest::mouseClick(groups->footer(), Qt::LeftButton);
    fresh();
    ASSERT_EQ(document.bandCount(), bands + 2);
    EXPECT_EQ(document.object({4, -1}).value("group"), document.object({2, -1}).value("name"))
        << "after the detail band, before the department's footer";
    const QString inner = document.object({2, -1}).value("name").toString();
    QTest::mouseClick(groups->button("up"), Qt::LeftButton);
    fresh();
    EXPECT_EQ(document.object({1, -1}).value("name").toString(), inner);
    EXPECT_EQ(document.object({5, -1}).value("group").toString(), inner) << "its footer closes last";
    EXPECT_EQ(groups->list()->currentRow(), 0);
    QTest::mouseClick(groups->button("remove"), Qt::LeftButton);
    fresh();
    EXPECT_EQ(document.bandCount(), bands);
    // The department's group renamed: its footer and the totals over it named anew, one step.
    groups->list()->setCurrentRow(0);
    const int renamed = steps();
    typeInto(groups->properties(), "name", QStringLiteral("Dept"));
    EXPECT_EQ(steps(), renamed + 1);
    EXPECT_EQ(document.object({1, -1}).value("name").toString(), QStringLiteral("Dept"));
    EXPECT_EQ(document.object({3, -1}).value("group").toString(), QStringLiteral("Dept"));
    int over = 0;
    for (const QJsonValue& t : document.report().value("totals").toArray())
        over += t.toObject().value("over").toString() == u"Dept";
    EXPECT_EQ(over, 3);
    EXPECT_EQ(problems->item(0)->text(), QStringLiteral("没有问题"));
    window.page()->setFocus();
    test::press(window.page(), QKeySequence::Undo);
    EXPECT_EQ(document.object({3, -1}).value("group").toString(), QStringLiteral("DeptHead"));
    fresh();
    EXPECT_EQ(document.bandCount(), bands);
    EXPECT_EQ(groups->headers(), std::vector<int>{1});

    // 合计: one added (a count), made a sum, which wants a value (the reader says so), given
    // one, a condition and its reset, then removed.
    auto* totals = window.findChild<ObjectListPanel*>(QStringLiteral("totalPanel"));
    ASSERT_NE(totals, nullptr);
    const int had = int(document.report().value("totals").toArray().size());
    QTest::mouseClick(totals->button("add"), Qt::LeftButton);
    fresh();
    const QString at = QStringLiteral("$.layout.report.totals[%1]").arg(had);
    EXPECT_EQ(document.valueAt(at).toObject(), (QJsonObject{{"name", "合计1"}, {"function", "count"}}));
    EXPECT_EQ(totals->list()->item(had)->text(), QStringLiteral("%1. 合计1(count)").arg(had + 1));
    auto* function = qobject_cast<QComboBox*>(totals->properties()->editor(QStringLiteral("function")));
    ASSERT_NE(function, nullptr);
    function->setFocus();
    QTest::keyClick(function, Qt::Key_Up);  // sum is before count
    fresh();
    EXPECT_EQ(document.valueAt(at + ".function").toString(), QStringLiteral("sum"));
    EXPECT_TRUE(problems->item(0)->text().startsWith(at)) << problems->item(0)->text().toStdString();
    typeInto(totals->properties(), "value", QStringLiteral("manhours"));
    typeInto(totals->properties(), "when", QStringLiteral("workers = 0"));
    typeInto(totals->properties(), "over", QStringLiteral("page"));
    EXPECT_EQ(document.valueAt(at).toObject(), (QJsonObject{{"name", "合计1"},
                                                            {"function", "sum"},
                                                            {"value", "manhours"},
                                                            {"when", "workers = 0"},
                                                            {"over", "page"}}));
    EXPECT_EQ(problems->item(0)->text(), QStringLiteral("没有问题"));
    QTest::mouseClick(totals->button("remove"), Qt::LeftButton);
    fresh();
    EXPECT_EQ(document.report().value("totals").toArray().size(), had);

    // Every change one step: all undone, the file as it was.
    window.page()->setFocus();
    for (int i = 0; i < 60 && document.undoStack().canUndo(); ++i)
        test::press(window.page(), QKeySequence::Undo);
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_EQ(steps(), 0);
}

// F5 runs the template route's preview on the template as it is now: ostrivan-print with the
// data link file and the id asked for, its window open (the program waits in it) until closed.
TEST_F(DesignerWindowTest, F5ShowsTheTemplateAsItIsNowInTheTemplateRoutesPreview) {
    test::TemplateDatabase db(test::Backend::Sqlite, {});
    ASSERT_TRUE(db.ready()) << db.failure().toStdString();
    test::ScopedEnv path("PATH", pathWithPrint());
    DesignerWindow window;
    ASSERT_TRUE(window.openFile(path_));
    window.setDataLinkFile(db.dataLinkFile());
    ASSERT_TRUE(test::showActive(window));
    window.page()->select({{0, 2}});
    QTest::keyClick(window.page(), Qt::Key_Right);  // unsaved: the preview shows it all the same
    test::onNextModal(&window, [](QWidget* dialog) {
        auto* id = dialog->findChild<QLineEdit*>();
        if (!id) {
            ADD_FAILURE() << "no input dialog for the id but " << dialog->metaObject()->className();
            return static_cast<QDialog*>(dialog)->reject();
        }
        id->selectAll();
        test::type(id, QStringLiteral("1002"), true);
    });
    test::press(window.page(), Qt::Key_F5);
    QProcess* preview = window.previewProcess();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(preview->waitForStarted(20000));
    const QStringList arguments = preview->arguments();
    ASSERT_EQ(arguments.size(), 8);
    EXPECT_EQ(arguments.mid(2), (QStringList{"--udl", db.dataLinkFile(), "--id", "1002", "--mode", "1"}));
    EXPECT_EQ(test::readFile(arguments[1]), window.document().bytes()) << "the template as it is now";
    expectShownThenEnd(*preview);
    EXPECT_EQ(window.findChild<QMessageBox*>(QStringLiteral("previewFailed")), nullptr)
        << "closing it is no failure";

    // A template the reader refuses (the problems list says so too): the run's own reason, shown
    // without stopping the editing.
    window.document().setKeys({0, 2}, {{"font", QJsonObject{{"size", 500}}}}, QStringLiteral("设置 font"));
    test::onNextModal(&window, [](QWidget* dialog) { static_cast<QDialog*>(dialog)->accept(); });
    window.action("preview")->trigger();  // 报表 › 预览
    QMessageBox* failed = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (failed = window.findChild<QMessageBox*>(QStringLiteral("previewFailed"))); }, 60000));
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->text().contains(QStringLiteral("font.size"))) << failed->text().toStdString();
    EXPECT_FALSE(failed->isModal());
    failed->close();
    window.document().undoStack().setClean();
    window.close();
    EXPECT_FALSE(QFile::exists(arguments[1])) << "the preview's copy goes with the window";
}

// A template whose parameters have no default (the month report's month) gets their values from
// the preview's box, each as the template route takes it (--param NAME=VALUE); a parameter with a
// default left empty keeps its default, and the values typed are offered again the next time.
TEST_F(DesignerWindowTest, F5AsksTheValuesOfTheTemplatesParameters) {
    test::TemplateDatabase db(test::Backend::Sqlite, {});
    ASSERT_TRUE(db.ready()) << db.failure().toStdString();
    test::ScopedEnv path("PATH", pathWithPrint());
    DesignerWindow window;
    ASSERT_TRUE(window.openFile(test::sourceDir() + "/demo/report/orders-month.rpt"));
    window.setDataLinkFile(db.dataLinkFile());
    for (const char* month : {"2024-03-01", ""}) {
        ASSERT_TRUE(test::showActive(window));
        QString offered;
        test::onNextModal(&window, [&](QWidget* dialog) {
            auto* id = dialog->findChild<QLineEdit*>(QStringLiteral("previewValue_MaintainId"));
            auto* value = dialog->findChild<QLineEdit*>(QStringLiteral("previewValue_Month"));
            auto* months = dialog->findChild<QLineEdit*>(QStringLiteral("previewValue_Months"));
            if (!id || !value || !months) {
                ADD_FAILURE() << "the preview's box has no box for MaintainId, Month and Months";
                return static_cast<QDialog*>(dialog)->reject();
            }
            offered = value->text();
            EXPECT_TRUE(months->text().isEmpty());
            EXPECT_TRUE(months->placeholderText().contains(u'1')) << "its default shows";
            if (*month) {
                value->selectAll();
                test::type(value, QString::fromLatin1(month));
            }
            id->selectAll();
            test::type(id, QStringLiteral("1002"), true);
        });
        test::press(window.page(), Qt::Key_F5);
        QProcess* preview = window.previewProcess();
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(preview->waitForStarted(20000));
        EXPECT_EQ(preview->arguments().mid(2), (QStringList{"--udl", db.dataLinkFile(), "--id", "1002",
                                                            "--mode", "1", "--param", "Month=2024-03-01"}));
        if (!*month) {
            EXPECT_EQ(offered, QStringLiteral("2024-03-01")) << "the value typed last is offered";
        }
        expectShownThenEnd(*preview);
    }
    window.close();
}

// Unsaved work is copied a moment after each change; a designer that ended without closing leaves
// it, and the next one offers it (opened, it is the original with the changes, unsaved). A window
// still open keeps its copy to itself, and closing drops it.
TEST_F(DesignerWindowTest, UnsavedWorkLeftBehindIsOfferedToTheNextWindow) {
    QString copy;
    QByteArray edited;
    {
        auto window = std::make_unique<DesignerWindow>();
        ASSERT_TRUE(window->openFile(path_));
        ASSERT_TRUE(test::showActive(*window));
        window->page()->select({{0, 2}});
        QTest::keyClick(window->page(), Qt::Key_Right);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !window->recoveryFile().isEmpty() && QFile::exists(window->recoveryFile()); },
            20000))
            << window->recoveryFile().toStdString() << " modified " << window->document().isModified();
        copy = window->recoveryFile();
        edited = window->document().bytes();
        EXPECT_EQ(test::readFile(copy), edited);

        // Another window leaves a copy that is in use alone.
        DesignerWindow other;
        bool offered = false;
        QPointer<QTimer> watch = test::onNextModal(
            &other,
            [&](QWidget* box) {
                offered = true;
                qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ignore)->click();
            },
            2000);
        other.offerRecovery();
        EXPECT_FALSE(offered) << "a live window's copy was offered";
        delete watch.data();
        // Ended without closing (as at a crash): the copy stays.
        window.reset();
    }
    ASSERT_TRUE(QFile::exists(copy));
    DesignerWindow next;
    ASSERT_TRUE(test::showActive(next));
    QString asked;
    test::onNextModal(&next, [&](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(message, nullptr);
        asked = message->text();
        message->button(QMessageBox::Open)->click();
    });
    next.offerRecovery();
    EXPECT_TRUE(asked.contains(path_)) << asked.toStdString();
    EXPECT_EQ(next.document().bytes(), edited);
    EXPECT_EQ(next.document().path(), QFileInfo(path_).absoluteFilePath());
    EXPECT_TRUE(next.isWindowModified());
    EXPECT_FALSE(QFile::exists(copy)) << "taken up: the next window keeps its own";
    next.action("undo")->trigger();
    EXPECT_FALSE(next.isWindowModified()) << "undo goes back to the file as saved";
}

TEST_F(DesignerWindowTest, ClosingWithUnsavedChangesAsksFirst) {
    DesignerWindow window;
    ASSERT_TRUE(window.openFile(path_));
    ASSERT_TRUE(test::showActive(window));
    window.page()->select({{1, 0}});
    QTest::keyClick(window.page(), Qt::Key_Delete);
    ASSERT_TRUE(window.isWindowModified());
    // 取消 keeps the window and the change.
    test::onNextModal(&window, [](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->text().contains(QStringLiteral("未保存")));
        message->button(QMessageBox::Cancel)->click();
    });
    window.close();
    EXPECT_TRUE(window.isVisible());
    // 不保存 closes and leaves the file as it was.
    test::onNextModal(&window, [](QWidget* box) {
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Discard)->click();
    });
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(test::readFile(path_), test::readFile(test::sourceDir() + "/demo/report/prjsend.rpt"));
}

// A band's kind and name in the page's margin, readable whatever its height: two lines on a tall
// band, one ("detail Detail") on a 6 mm one within its height, a smaller font on a band lower
// than a line, a name too long for the margin elided; the whole of it the margin's tooltip.
TEST_F(DesignerWindowTest, BandNamesInTheMarginFitShortBandsAndShowWholeAsTooltips) {
    TemplateDocument document;
    const QString longName = QStringLiteral("组尾GroupFooterWithAVeryLongNameIndeed");
    document.change(
        QJsonDocument::fromJson(
            test::templateJson(
                QString(), QString(), QString(),
                QStringLiteral(R"({"name": "Title", "kind": "pageHeader", "height": 300, "controls": []},
           {"name": "Detail", "kind": "detail", "height": 60, "controls": []},
           {"name": "%1", "kind": "groupFooter", "height": 20, "controls": []})")
                    .arg(longName)))
            .object(),
        QStringLiteral("带"));
    DesignPageView page(document);
    page.resize(page.sizeHint());
    ASSERT_TRUE(test::showActive(page));
    for (double zoom : {1.0, 0.5, 2.0}) {
        SCOPED_TRACE(zoom);
        page.setZoom(zoom);
        for (int b = 0; b < 3; ++b) {
            QFont font;
            const QStringList lines = page.bandLabelLines(b, &font);
            const QFontMetrics metrics(font);
            const int height = page.itemRect({b, -1}).height();
            for (const QString& line : lines)
                EXPECT_LE(metrics.horizontalAdvance(line), DesignPageView::kGutter - 10);
            if (lines.size() == 2) {
                EXPECT_GE(height, 2 * metrics.lineSpacing());
            } else {
                ASSERT_EQ(lines.size(), 1);
                EXPECT_TRUE(metrics.height() <= height || font.pixelSize() == 7) << height;
            }
        }
        EXPECT_EQ(page.bandLabelLines(1).join(u'|'),
                  zoom >= 2.0 ? QStringLiteral("detail|Detail") : QStringLiteral("detail Detail"));
        EXPECT_TRUE(page.bandLabelLines(2).first().endsWith(QChar(0x2026))) << "elided";
    }
    EXPECT_EQ(page.bandLabelLines(0), (QStringList{"pageHeader", "Title"}));
    // The tooltip over the margin beside the low band has it whole.
    const QPoint at(20, page.itemRect({2, -1}).center().y());
    QHelpEvent help(QEvent::ToolTip, at, page.mapToGlobal(at));
    QCoreApplication::sendEvent(&page, &help);
    EXPECT_TRUE(QToolTip::text().contains(longName)) << QToolTip::text().toStdString();
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("groupFooter")));
}

}  // namespace
}  // namespace ostrivan::designer
