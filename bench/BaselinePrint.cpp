// SPDX-License-Identifier: Apache-2.0
// The dispatch list of one work order as a Qt developer writes it without this library: the
// three queries through Qt SQL on the SQLite database, the pages through QPdfWriter and
// QPainter, the same paper, bands and texts as the built-in layout. The benchmarks measure the
// library against it.
//   ostrivan-baseline [--set-up-only] DATABASE ORDER_ID OUT.pdf
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// Everything in tenths of a millimetre, the layout's unit: the writer runs at 254 dpi.
constexpr int kPaperWidth = 2100, kPaperLength = 1600;
// Bands may fill the paper from 50 down to 1600 - 50 = 1550, the limit room() checks against.
constexpr int kTop = 50, kBottom = 50, kLeft = 100, kRight = 420;
// 2100 - 100 - 420 = 1580 units; frames of the full-width bands use this width, with x counted
// from kLeft.
constexpr int kWidth = kPaperWidth - kLeft - kRight;
// The first page has 50 + 685 + 90 = 825 units taken before its first worker row, a later page
// only 50 + 685 = 735.
constexpr int kHeaderHeight = 685, kHeadingsHeight = 90, kRowHeight = 66, kMaterialHeadingsHeight = 64;
constexpr double kFrame = 254.0 / 72.0;  // a 1-point line

// Builds a correlated subselect, so the query it goes into must name its main table t; a code
// without an entry in prjconf gives NULL, which prints as blank. The arguments become part of the
// SQL text, so callers pass literals, while the order id is bound as a value.
QString lookup(const char* codeType, const char* codeColumn, const char* name) {
    return QStringLiteral(
               "(SELECT c.para_drpt FROM prjconf c WHERE c.para_typ = '%1' AND c.para_cd = t.%2) AS \"%3\"")
        .arg(QLatin1String(codeType), QLatin1String(codeColumn), QLatin1String(name));
}

// Tries the database's usual form with a space first, then ISO. A null or unreadable value gives
// an empty string, so its cell stays blank. A date without a time parses as midnight and prints
// 00:00 if the format asks for the time.
QString dateText(const QVariant& value, const QString& format) {
    QDateTime t = QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid()) t = QDateTime::fromString(value.toString(), Qt::ISODate);
    return t.isValid() ? t.toString(format) : QString();
}

// Draws on the current page and keeps the position of the next band in y. It holds only
// references, so the writer and the painter must outlive it. Its text, frame and line take x from
// the left margin but their vertical position from the top of the paper.
class Printer {
public:
    Printer(QPdfWriter& writer, QPainter& painter) : writer_(writer), p_(painter) {}

    // Static, so the set-up run can measure the same face without a writer or a painter.
    static QFont font(int size, bool bold = false) {
        QFont f(QStringLiteral("AR PL SungtiL GB"));
        f.setPointSize(size);
        f.setBold(bold);
        return f;
    }
    // Text larger than its box is clipped at the box, as Qt::TextDontClip is not set; only with
    // `wrap` does a long line continue below.
    void text(int x, int top, int w, int h, const QString& s, int size, bool bold = false,
              int align = Qt::AlignLeft, bool wrap = false) {
        p_.setFont(font(size, bold));
        p_.drawText(QRectF(kLeft + x, top, w, h), align | Qt::AlignTop | (wrap ? Qt::TextWordWrap : 0), s);
    }
    // Here x is counted from the paper's edge, so callers add kLeft themselves. Lines are filled
    // rectangles, not pen strokes, which keeps their thickness exactly inside the given area.
    void fill(double x, double top, double w, double h) { p_.fillRect(QRectF(x, top, w, h), Qt::black); }
    // Each edge lies inside the box: for the header at 50 with height 685 the bottom line runs
    // from about 731.5 to 735. Bands stacked below can therefore leave out their top edge and use
    // the line above them.
    void frame(int x, int at, int w, int h, bool top, bool bottom, bool left, bool right) {
        const double X = kLeft + x;
        if (top) fill(X, at, w, kFrame);
        if (bottom) fill(X, at + h - kFrame, w, kFrame);
        if (left) fill(X, at, kFrame, h);
        if (right) fill(X + w - kFrame, at, kFrame, h);
    }
    // A thin line halfway down the given box; dividing by 2.0 keeps the half unit of an odd
    // height, so 45 gives 22.5.
    void line(int x, int at, int w, int h) { fill(kLeft + x, at + h / 2.0, w, 0.5); }

    // Counted from the top of the paper. Whoever draws a band moves y past it afterwards, and the
    // header does so too.
    int y = kTop;  // where the next band goes
    // Must be set before room() can start a page: calling an empty std::function throws.
    std::function<void()> header;

    // Room for `height` below y, else a new page with the header.
    void room(int height) {
        // A band that ends exactly at 1550 still fits. The eleventh worker row of page one would
        // end at 825 + 11 * 66 = 1551 and goes to the next page.
        if (y + height <= kPaperLength - kBottom) return;
        writer_.newPage();
        // This has to come before header(), which draws at y and leaves it at 735 for the band
        // that asked for room.
        y = kTop;
        header();
    }

private:
    QPdfWriter& writer_;
    QPainter& p_;
};

}  // namespace

// Runs all three queries before any page exists, then draws the header, the worker rows and the
// material rows from top to bottom. Returns 2 for wrong usage and 1 for a database error or an
// unknown order.
int main(int argc, char** argv) {
    // --set-up-only: what every such program does before its first page (Qt Gui, the queries, the
    // face loaded and measured), then the end: no page, no file.
    const bool setUpOnly = argc == 5 && !std::strcmp(argv[1], "--set-up-only");
    // Drops the switch, so argv[1] to argv[3] mean the same in both modes.
    if (setUpOnly) {
        --argc;
        ++argv;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: ostrivan-baseline [--set-up-only] DATABASE ORDER_ID OUT.pdf\n");
        return 2;
    }
    // Must be set before QGuiApplication is constructed, which picks its platform then; a platform
    // chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    if (!db.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
        return 1;
    }
    const QString id = QString::fromLocal8Bit(argv[2]);
    // Binds the order id to the one `?` each statement must have. The query comes back before its
    // first record, so next() is needed before any value is read; a failed one ends the program.
    auto run = [&](const QString& sql) {
        QSqlQuery q(db);
        q.prepare(sql);
        q.addBindValue(id);
        if (!q.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            std::exit(1);
        }
        return q;
    };
    // Executed here but read only after the worker rows, so the query stays open until the last
    // band.
    QSqlQuery materials = run(QStringLiteral("SELECT %1, t.* FROM prjmaterial t WHERE t.maintain_id = ?")
                                  .arg(lookup("03", "team", "TeamNm")));
    // The looked-up names get aliases of their own beside t.*, so both apply_dept and apply_deptNm
    // can be read from the record.
    QSqlQuery order = run(QStringLiteral("SELECT %1, %2, %3, %4, %5, t.* FROM prjmaintain t WHERE t.id = ?")
                              .arg(lookup("01", "apply_dept", "apply_deptNm"),
                                   lookup("08", "maintain_typ", "maintain_typNm"),
                                   lookup("10", "maintain_level", "maintain_levelNm"),
                                   lookup("12", "apply_item_cd", "apply_item_cdNm"),
                                   lookup("14", "check_idea_typ", "check_idea_typNm")));
    QSqlQuery workers = run(QStringLiteral("SELECT %1, %2, t.* FROM prjrepairman t WHERE t.maintain_id = ?")
                                .arg(lookup("03", "team", "TeamNm"), lookup("02", "worktype", "WorktypeNm")));
    // Stays on this record to the end, since the header reads its fields again on every page.
    if (!order.next()) {
        std::fprintf(stderr, "no order %s\n", argv[2]);
        return 1;
    }
    // A null column becomes an empty string.
    auto field = [&](const char* name) { return order.value(QLatin1String(name)).toString(); };
    if (setUpOnly) {
        // Measuring makes Qt load the face, for digits as well as Chinese characters. The width
        // and the state of both other queries decide the exit code.
        const double width =
            QFontMetricsF(Printer::font(9)).horizontalAdvance(field("id") + QStringLiteral("维修派工单"));
        return width > 0 && workers.isActive() && materials.isActive() ? 0 : 1;
    }

    // Created only once the order is known to exist, so an unknown id leaves no PDF behind.
    QPdfWriter writer(QString::fromLocal8Bit(argv[3]));
    // At 254 dpi one painter unit is 0.1 mm, which all the positions below rely on. Resolution and
    // page layout are set before the painter begins, so the first page has them too.
    writer.setResolution(254);
    writer.setTitle(QStringLiteral("维修派工单 ") + id);
    // The size must agree with kPaperWidth and kPaperLength. The margins are zero because Printer
    // adds kLeft and kTop itself; others would shift everything twice.
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(210, 160), QPageSize::Millimeter),
                                     QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter));
    QPainter painter(&writer);
    Printer out(writer, painter);
    // Taken once, so all pages show the same minute.
    const QString printed =
        QStringLiteral("打印:") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // Called again from room() for each new page, so what it captures by reference must live until
    // the last row. It must not call room() itself, which would call it back.
    out.header = [&] {
        const int y = out.y;
        out.frame(0, y, kWidth, kHeaderHeight, true, true, true, true);
        out.text(64, y + 42, 50, 37, QStringLiteral("ID:"), 9);
        out.text(127, y + 42, 146, 37, field("id"), 9);
        out.text(593, y + 21, 278, 53, QStringLiteral("维修派工单"), 14, true);
        out.text(1143, y + 50, 362, 37, printed, 9);
        out.line(42, y + 85, 1484, 24);
        // A label and its value share y and h, counted from the top of the band; vx and vw place
        // the value.
        struct Pair {
            int x, y, w, h;
            const char* label;
            int vx, vw;
            QString value;
        };
        const Pair pairs[] = {
            {42, 127, 151, 45, "维修类型", 212, 214, field("maintain_typNm")},
            {445, 127, 151, 45, "维修级别", 593, 214, field("maintain_levelNm")},
            {810, 127, 156, 45, "开工日期", 974, 198,
             dateText(order.value(QStringLiteral("begin_dt")), QStringLiteral("yyyy-MM-dd"))},
            {1169, 127, 156, 45, "预计完成", 1334, 193,
             dateText(order.value(QStringLiteral("plan_dt")), QStringLiteral("yyyy-MM-dd"))},
            {42, 191, 151, 45, "维修地点", 212, 659, field("site")},
            {852, 191, 124, 45, "报修人", 974, 198, field("apply_oper")},
            {1169, 191, 151, 37, "报修部门", 1334, 193, field("apply_deptNm")},
            {64, 614, 172, 45, "派工签字", 233, 320, QString()},
            {572, 614, 172, 45, "派工日期", 741, 362,
             dateText(order.value(QStringLiteral("assign_dt")), QStringLiteral("yyyy-MM-dd HH:mm"))},
            {1122, 614, 172, 45, "验收签字", 1291, 235, QString()},
        };
        // Each value gets an underline, also an empty one, which leaves the signature fields as
        // blank lines to write on.
        for (const Pair& pair : pairs) {
            out.text(pair.x, y + pair.y, pair.w, pair.h, QString::fromUtf8(pair.label), 10, true);
            out.text(pair.vx, y + pair.y, pair.vw, pair.h, pair.value, 10);
            out.frame(pair.vx, y + pair.y, pair.vw, pair.h, false, true, false, false);
        }
        out.text(42, y + 254, 151, 45, QStringLiteral("维修项目"), 10, true);
        // The box ends at 254 + 299 = 553, above the dividing line at 572 + 22.5; longer text is
        // cut there.
        out.text(212, y + 254, 532, 299, field("apply_item"), 10, false, Qt::AlignLeft, true);
        out.frame(212, y + 254, 532, 299, true, true, true, true);
        out.text(804, y + 254, 172, 45, QStringLiteral("派工备注"), 10, true);
        out.text(974, y + 254, 532, 299, field("notice1"), 10, false, Qt::AlignLeft, true);
        out.frame(974, y + 254, 532, 299, true, true, true, true);
        out.line(42, y + 572, 1484, 45);
        out.y = y + kHeaderHeight;
    };

    // The painter already stands on page one, so its header is drawn directly instead of through
    // room().
    out.header();
    out.room(kHeadingsHeight);
    // Drawn once only: a new page repeats the header but not these headings.
    out.text(106, out.y + 32, 108, 37, QStringLiteral("班 组"), 10, true);
    out.text(445, out.y + 32, 108, 37, QStringLiteral("工 种"), 10, true);
    out.text(847, out.y + 32, 108, 37, QStringLiteral("人 员"), 10, true);
    out.text(1164, out.y + 32, 108, 37, QStringLiteral("工 时"), 10, true);
    out.text(1397, out.y + 32, 87, 37, QStringLiteral("签字"), 10, true);
    out.frame(0, out.y, kWidth, kHeadingsHeight, false, true, true, true);
    out.y += kHeadingsHeight;

    // With `any` false the query is not touched, as it then stands on no record.
    auto workerRow = [&](bool any) {
        // Gives ten rows on page one and twelve on a page that holds only the header and workers:
        // 735 + 12 * 66 = 1527.
        out.room(kRowHeight);
        if (any) {
            out.text(85, out.y + 19, 341, 37, workers.value(QStringLiteral("TeamNm")).toString(), 10);
            out.text(402, out.y + 19, 341, 37, workers.value(QStringLiteral("WorktypeNm")).toString(), 10);
            out.text(868, out.y + 19, 278, 37, workers.value(QStringLiteral("worker_nm")).toString(), 10);
        }
        // The hours' mask shows 0.00 for no value, the empty row's too.
        const double hours = any ? workers.value(QStringLiteral("manhour")).toDouble() : 0.0;
        out.text(1122, out.y + 19, 193, 37, QString::number(hours, 'f', 2), 10, false, Qt::AlignHCenter);
        out.frame(0, out.y, kWidth, kRowHeight, false, true, true, true);
        out.y += kRowHeight;
    };
    bool anyWorker = false;
    // The SQLite driver does not report the number of rows beforehand, so a flag records whether
    // there was one.
    while (workers.next()) {
        anyWorker = true;
        workerRow(true);
    }
    if (!anyWorker) workerRow(false);  // an order without workers still shows one empty row

    // The headings wait for the first material, so an order without materials prints none.
    bool headings = false;
    while (materials.next()) {
        if (!headings) {
            headings = true;
            // Asks for the headings alone. At y = 1430 they fit and end at 1494, but the first row
            // then needs 1494 + 130 = 1624 and starts the next page.
            out.room(kMaterialHeadingsHeight);
            out.text(85, out.y + 21, 151, 37, QStringLiteral("材料编码"), 10, true);
            out.text(423, out.y + 21, 151, 37, QStringLiteral("材料名称"), 10, true);
            out.text(847, out.y + 21, 119, 37, QStringLiteral("数  量"), 10, true);
            out.text(1164, out.y + 21, 119, 37, QStringLiteral("金  额"), 10, true);
            out.text(1397, out.y + 21, 77, 37, QStringLiteral("签字"), 10, true);
            out.y += kMaterialHeadingsHeight;
        }
        // A row keeps room for the headings below it, as the layout's linked bands do.
        out.room(kRowHeight + kMaterialHeadingsHeight);
        out.text(64, out.y + 21, 206, 37, materials.value(QStringLiteral("material_id")).toString(), 10);
        out.text(402, out.y + 21, 206, 37, materials.value(QStringLiteral("material_nm")).toString(), 10);
        out.text(804, out.y + 21, 243, 37, materials.value(QStringLiteral("material_nums")).toString(), 10,
                 false, Qt::AlignHCenter);
        out.text(1164, out.y + 21, 114, 37, materials.value(QStringLiteral("amount")).toString(), 10, false,
                 Qt::AlignRight);
        // Moves by the row alone, though 130 units were asked for; a page of materials only thus
        // holds eleven rows, not twelve.
        out.y += kRowHeight;
    }
    // Finishes the PDF while the writer still exists.
    painter.end();
    return 0;
}
