// SPDX-License-Identifier: Apache-2.0
// Both previews of a large order (12,000 workers, 1,005 pages) on a real X server: the pages come
// back from the page store they are kept in, so going to the last page and back must show the
// pages as a whole generation lays them out, and a search must reach the last page. Run by
// xvfb_large_order.sh under Xvfb with openbox.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include "../dispatchlist/PrintRunSupport.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "app/Application.h"
#include "dispatchlist/ReportOutput.h"
#include "dispatchlist/TFormFixAssignList.h"
#include "engine/Generation.h"
#include "engine/Report.h"
#include "engine/TextMeasurer.h"
#include "render/Painter.h"
#include "runtime/viewer/ReportViewer.h"
#include "runtime/viewer/ViewerPane.h"
#include "windows/PreviewPageView.h"
#include "windows/PreviewWindow.h"
#include "DispatchListSource.h"

namespace ostrivan {
namespace {

constexpr const char* kOrder = "99001";
// A material of the last page: the materials print after all the workers.
const QString kLastPageText = QStringLiteral("6205-48");

class LargeOrderPreview : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under an X server";
        db = std::make_unique<test::PrintRunDatabase>(dir.path());
        test::runSql(db->database(), QStringLiteral(
            "INSERT INTO prjmaintain (id, apply_dept, maintain_typ, maintain_level, begin_dt, plan_dt, assign_dt,"
            " site, apply_item, notice1, apply_oper) SELECT 99001, apply_dept, maintain_typ, maintain_level,"
            " begin_dt, plan_dt, assign_dt, site, apply_item, notice1, apply_oper FROM prjmaintain WHERE id = 1001;"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 11999)"
            " INSERT INTO prjrepairman (maintain_id, team, worktype, worker_nm, manhour)"
            " SELECT 99001, r.team, r.worktype, r.worker_nm || i, r.manhour FROM n JOIN prjrepairman r"
            " ON r.maintain_id = 1001 AND r.rowid = (SELECT min(rowid) FROM prjrepairman WHERE maintain_id = 1001) + i % 3;"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49)"
            " INSERT INTO prjmaterial (maintain_id, team, material_id, material_nm, material_nums, amount)"
            " SELECT 99001, m.team, m.material_id || '-' || i, m.material_nm, m.material_nums, m.amount FROM n"
            " JOIN prjmaterial m ON m.maintain_id = 1001 AND m.rowid = (SELECT min(rowid) FROM prjmaterial"
            " WHERE maintain_id = 1001) + i % 2;"));
        driveC = std::make_unique<test::ScopedEnv>("OSTRIVAN_DRIVE_C", db->driveC().toUtf8());
        // The pages as one generation lays them out, all held: what each view must show.
        whole = std::make_unique<dispatchlist::TFormFixAssignList>();
        whole->Clock = printedAt;
        whole->OpenWorkOrderQueries(QString::fromLatin1(kOrder));
        whole->QRSubDetail1->setLinkBand(whole->ChildBand2);
        whole->QRSubDetail1->setHeaderBand(whole->ChildBand2);
        expected = engine::generate(*whole->QuickRep1, engine::measuringDevice());
        ASSERT_GE(expected.pageCount(), 1000);
    }

    // Page `index` of the expected document at 60 dpi.
    QImage expectedPage(int index) {
        QImage image = blank();
        QPainter painter(&image);
        render::PagePainter(expected).paint(index + 1, painter);
        return image;
    }
    // The same page as a view's own pages draw it.
    QImage shownPage(const windows::PreviewPages& pages, int index) {
        QImage image = blank();
        QPainter painter(&image);
        pages.paintPage(painter, index);
        return image;
    }
    QImage blank() const {
        QImage image(int(expected.page.paperWidth * 60 / 254), int(expected.page.paperLength * 60 / 254),
                     QImage::Format_RGB32);
        image.setDotsPerMeterX(int(60 / 0.0254));
        image.setDotsPerMeterY(int(60 / 0.0254));
        image.fill(Qt::white);
        return image;
    }
    static int inked(const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != qRgb(255, 255, 255);
        return n;
    }

    // To the last page and back, on the view's own widget: the screen changes and comes back
    // exactly; the last and first pages, painted from the store, are the whole generation's.
    void checkPaging(windows::PreviewPageView& view, const windows::PreviewPages& pages,
                     const std::function<void()>& last, const std::function<void()>& first,
                     const std::function<int()>& current) {
        ASSERT_EQ(pages.pageCount, expected.pageCount());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.window()));
        QCoreApplication::processEvents();
        const QImage atFirst = view.viewport()->grab().toImage();
        last();
        QCoreApplication::processEvents();
        EXPECT_EQ(current(), expected.pageCount());
        const QImage atLast = view.viewport()->grab().toImage();
        first();
        QCoreApplication::processEvents();
        EXPECT_EQ(current(), 1);
        const QImage back = view.viewport()->grab().toImage();
        EXPECT_NE(atFirst, atLast);
        EXPECT_EQ(atFirst, back);
        for (int index : {expected.pageCount() - 1, 0, 500, expected.pageCount() - 1}) {
            SCOPED_TRACE(index);
            const QImage want = expectedPage(index);
            EXPECT_GT(inked(want), 1000);
            const QImage got = shownPage(pages, index);
            EXPECT_TRUE(got == want) << "page " << index + 1 << " differs from the whole generation's";
            if (got != want && qEnvironmentVariableIsSet("OSTRIVAN_KEEP_IMAGES")) {
                got.save(QStringLiteral("/tmp/shown-%1.png").arg(index));
                want.save(QStringLiteral("/tmp/want-%1.png").arg(index));
            }
        }
    }

    // The print time on the list's last page: one moment for both generations, which may lie
    // either side of a minute's turn.
    static QDateTime printedAt() { return QDateTime(QDate(2024, 3, 5), QTime(9, 15)); }

    QTemporaryDir dir;
    std::unique_ptr<test::PrintRunDatabase> db;
    std::unique_ptr<test::ScopedEnv> driveC;
    std::unique_ptr<dispatchlist::TFormFixAssignList> whole;  // made once drive C: is set
    engine::Document expected;
};

TEST_F(LargeOrderPreview, TheBuiltInPreviewPagesToTheLastAndBack) {
    dispatchlist::TFormFixAssignList form;
    form.Clock = printedAt;
    form.OpenWorkOrderQueries(QString::fromLatin1(kOrder));
    form.QRSubDetail1->setLinkBand(form.ChildBand2);
    form.QRSubDetail1->setHeaderBand(form.ChildBand2);
    bool driven = false;
    // A window a failed check left open is closed after a while: the test fails, it does not hang.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<windows::PreviewWindow*>(w)) w->close();
    });
    guard.start(120000);
    dispatchlist::previewReport(*form.QuickRep1, QStringLiteral("维修派工单 99001"), [&](windows::PreviewWindow& window) {
        const struct Closing {
            windows::PreviewWindow& w;
            ~Closing() { w.close(); }
        } closing{window};
        // The last page's text is found from the first page.
        checkPaging(
            *window.pageView(), window.pages(), [&] { window.lastPage(); }, [&] { window.firstPage(); },
            [&] { return window.currentPage(); });
        EXPECT_TRUE(window.findNext(kLastPageText));
        EXPECT_EQ(window.currentPage(), expected.pageCount());
        driven = true;
    });
    EXPECT_TRUE(driven);
}

TEST_F(LargeOrderPreview, TheTemplateViewerPagesToTheLastAndBack) {
    auto source = std::make_shared<test::DispatchListSource>(QString::fromLatin1(kOrder));
    // The source prints its own date: the whole generation to compare with is its own.
    expected = source->generate(engine::measuringDevice(), {});
    viewer::ReportViewer viewer;
    viewer.resize(1200, 800);
    viewer.show();
    viewer.setReportSource(source);
    viewer.ViewReport();
    viewer::ViewerPane* pane = viewer.mainPane();
    ASSERT_FALSE(viewer.isBuilding());
    // The first pages were packed away into the store's file: they come back from it.
    ASSERT_NE(pane->pages(), nullptr);
    EXPECT_GT(pane->pages()->store.fileBytes(), 0u);
    checkPaging(
        *pane->pageView(), pane->preview(), [&] { viewer.lastPage(); }, [&] { viewer.firstPage(); },
        [&] { return pane->currentPage(); });
    EXPECT_TRUE(viewer.findNext(kLastPageText));
    EXPECT_EQ(pane->currentPage(), expected.pageCount());
}

}  // namespace
}  // namespace ostrivan
