// SPDX-License-Identifier: Apache-2.0
// Printing all pages once streams them into the destination's file as they are laid out: the
// file is the one the whole document gives, the page count still reaches every page, texts of
// freed pages cannot show up in later ones, and a file that fails half-way leaves nothing.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QDir>
#include <QFontDatabase>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <memory>
#include <new>
#include <vector>

#include "TestSupport.h"
#include "app/Application.h"
#include "app/Error.h"
#include "data/MemoryDataSet.h"
#include "engine/Generation.h"
#include "engine/LayoutFile.h"
#include "engine/Report.h"
#include "engine/TextMeasurer.h"
#include "delivery/ReportPrint.h"
#include "render/PdfWriter.h"

namespace ostrivan::delivery {
namespace {

const QString kTitle = QStringLiteral("派工清单");

// A list of workers on the dispatch list's paper: a page header with the title and the page
// number (and the page count, `withCount`), one detail line per worker, each line's text its own
// (a name and a number), so every row is a text run of its own.
struct WorkerList {
    data::MemoryDataSet workers{{{QStringLiteral("name"), data::FieldKind::Text}}, {}};
    std::unique_ptr<engine::Report> report;

    WorkerList(int rows, bool withCount = false) {
        for (int i = 0; i < rows; ++i) workers.appendRow({worker(i)});
        const QString number = withCount ? QStringLiteral("第 {@PageNumber} 页 共 {@PageCount} 页")
                                         : QStringLiteral("第 {@PageNumber} 页");
        const QString layout = QStringLiteral(R"({"format": "ostrivan-report-layout", "version": 1,
            "report": {"name": "W", "dataSet": "M", "paper": {"width": 2100, "length": 1600},
                       "margins": {"top": 50, "bottom": 50, "left": 100, "right": 100}},
            "bands": [
              {"name": "H", "kind": "pageHeader", "height": 100, "controls": [
                {"name": "T", "kind": "TQRLabel", "x": 0, "y": 0, "w": 800, "h": 60, "caption": "%1"},
                {"name": "N", "kind": "TQRText", "x": 1000, "y": 0, "w": 800, "h": 60, "text": "%2"}]},
              {"name": "D", "kind": "detail", "height": 40, "controls": [
                {"name": "F", "kind": "TQRDBText", "field": "name", "x": 0, "y": 0, "w": 1200, "h": 40}]}]})")
                                   .arg(kTitle, number);
        report = engine::readLayout(layout.toUtf8(), QStringLiteral("worker-list"));
        report->setDataSet(QStringLiteral("M"), &workers);
    }

    // Row i's text: one of twenty surnames and a number no other row has.
    static QString worker(int i) {
        static const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
        return surnames[i % surnames.size()] + QString::number(100000 + i * 7);
    }
};

QByteArray withoutDate(QByteArray pdf) {
    static const QRegularExpression date(QStringLiteral("/CreationDate \\(D:\\d{14}Z\\)"));
    const QRegularExpressionMatch m = date.match(QString::fromLatin1(pdf));
    EXPECT_TRUE(m.hasMatch());
    if (m.hasMatch()) pdf.remove(m.capturedStart(), m.capturedLength());
    return pdf;
}

// The text of each page of a PDF file, as pdftotext extracts it, its lines without blank ones.
std::vector<QStringList> pageTexts(const QString& pdf) {
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(tool.waitForFinished(120000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    QStringList pages = QString::fromUtf8(tool.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    std::vector<QStringList> out;
    for (const QString& page : pages) out.push_back(page.split(u'\n', Qt::SkipEmptyParts));
    return out;
}

// The texts of the detail control on each page of a whole document.
std::vector<QStringList> rowsByPage(const engine::Document& document) {
    std::vector<QStringList> out;
    for (const engine::Page& page : document.pages) {
        QStringList rows;
        for (const engine::Item& item : page.items)
            if (item.kind == engine::ItemKind::Text && item.source == u"F") rows << item.text->lines[0].text;
        out.push_back(rows);
    }
    return out;
}

// The streamed file is the whole document's file, byte for byte but the creation date, and
// the pages come one at a time: each as it ends, the last at the end.
TEST(StreamedPdf, PagesHandedOutAsTheyEndGiveTheWholeDocumentsFile) {
    WorkerList list(400);
    const engine::Document whole = engine::generate(*list.report, engine::measuringDevice());
    ASSERT_GE(whole.pageCount(), 10);
    const QByteArray expected = render::pdfOf(whole, kTitle);

    QByteArray streamed;
    render::PdfStream pdf(kTitle, [&streamed](const char* data, qsizetype size) { streamed.append(data, size); });
    std::vector<int> handedOut;
    int written = 0;
    engine::GenerateOptions options;
    options.onPagesDone = [&](engine::Document& laidOut, int finished) {
        handedOut.push_back(finished);
        // Only the page being laid out is not final yet.
        EXPECT_GE(finished, laidOut.pageCount() - 1);
        for (; written < finished; ++written) EXPECT_TRUE(pdf.addPage(laidOut, written));
        laidOut.releasePagesBefore(finished);
        // What was written is gone: only the page being laid out is held.
        EXPECT_LE(laidOut.pages.size(), 1u);
        pdf.releaseUnheld();
    };
    const engine::Document shells = engine::generate(*list.report, engine::measuringDevice(), options);
    ASSERT_EQ(shells.pageCount(), whole.pageCount());
    pdf.finish(shells);
    EXPECT_EQ(withoutDate(streamed), withoutDate(expected));
    std::vector<int> onePerPage;
    for (int p = 1; p <= whole.pageCount(); ++p) onePerPage.push_back(p);
    EXPECT_EQ(handedOut, onePerPage);
}

// A page count on the pages: they are final only once the count is known, all at the end, and
// the printed file shows the right count on every page.
TEST(StreamedPdf, APageCountReachesEveryPageOfThePrintedFile) {
    WorkerList list(300, true);
    std::vector<int> handedOut;
    engine::GenerateOptions options;
    options.onPagesDone = [&handedOut](engine::Document&, int finished) { handedOut.push_back(finished); };
    const int pages = engine::generate(*list.report, engine::measuringDevice(), options).pageCount();
    ASSERT_GE(pages, 8);
    EXPECT_EQ(handedOut, std::vector<int>{pages});

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("count.pdf"));
    test::ScopedEnv printer("OSTRIVAN_PRINTER", QFile::encodeName(file));
    printReport(*list.report, kTitle);
    const std::vector<QStringList> texts = pageTexts(file);
    ASSERT_EQ(int(texts.size()), pages);
    for (int p = 1; p <= pages; ++p)
        EXPECT_TRUE(texts[size_t(p - 1)].contains(QStringLiteral("第 %1 页 共 %2 页").arg(p).arg(pages)))
            << p << ": " << texts[size_t(p - 1)].join(u'|').toStdString();
}

// A range and copies (the preview's print dialog): the pages wait in a page store (packed away
// beyond its budget), and the file holds the range's pages as the whole document has them,
// collated as whole runs, else each page repeated; a range past the report is refused.
TEST(StreamedPdf, ARangeAndCopiesPrintTheWholeDocumentsPagesInTheirOrder) {
    WorkerList list(3000, true);
    const std::vector<QStringList> whole = rowsByPage(engine::generate(*list.report, engine::measuringDevice()));
    const int pages = int(whole.size());
    ASSERT_GE(pages, 40);
    QSet<QString> names;
    for (const QStringList& page : whole)
        for (const QString& name : page) names.insert(name);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("range.pdf"));
    test::ScopedEnv printer("OSTRIVAN_PRINTER", QFile::encodeName(file));
    auto printed = [&](int first, int last, int copies, bool collated) {
        PrintChoice choice;
        choice.firstPage = first;
        choice.lastPage = last;
        choice.copies = copies;
        choice.collated = collated;
        printReport(*list.report, kTitle, choice);
        std::vector<QStringList> rows;
        for (const QStringList& page : pageTexts(file)) {
            QStringList own;
            for (const QString& line : page)
                if (names.contains(line.trimmed())) own << line.trimmed();
            rows.push_back(own);
        }
        return rows;
    };
    const int last = pages - 1;
    std::vector<QStringList> expected;
    for (int c = 0; c < 2; ++c)
        for (int p = 30; p <= last; ++p) expected.push_back(whole[size_t(p - 1)]);
    EXPECT_EQ(printed(30, last, 2, true), expected);
    expected.clear();
    for (int p = 30; p <= last; ++p)
        for (int c = 0; c < 2; ++c) expected.push_back(whole[size_t(p - 1)]);
    EXPECT_EQ(printed(30, last, 2, false), expected);
    // The page count still reaches every page printed.
    const std::vector<QStringList> texts = pageTexts(file);
    ASSERT_FALSE(texts.empty());
    EXPECT_TRUE(texts.back().contains(QStringLiteral("第 %1 页 共 %2 页").arg(last).arg(pages)))
        << texts.back().join(u'|').toStdString();
    EXPECT_THROW(printed(pages + 1, pages + 2, 1, false), Error);
}

// Thousands of texts each on one row only: the runs of written pages are freed and new ones
// come to their addresses, and still every page shows its own rows and nothing else.
TEST(StreamedPdf, ManyDistinctRowTextsExtractRightOnEveryPage) {
    WorkerList list(6000);
    const std::vector<QStringList> expected =
        rowsByPage(engine::generate(*list.report, engine::measuringDevice()));
    ASSERT_GE(expected.size(), 100u);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rows.pdf"));
    test::ScopedEnv printer("OSTRIVAN_PRINTER", QFile::encodeName(file));
    printReport(*list.report, kTitle);
    const std::vector<QStringList> texts = pageTexts(file);
    ASSERT_EQ(texts.size(), expected.size());
    for (size_t p = 0; p < texts.size(); ++p) {
        QStringList rows = texts[p];
        rows.removeAll(kTitle);
        rows.removeAll(QStringLiteral("第 %1 页").arg(p + 1));
        EXPECT_EQ(rows, expected[p]) << "page " << p + 1;
    }
}

// DejaVu Sans under a family name of its own ("DejaVu Sanz"), with more horizontal metrics than
// glyphs declared: Qt draws it, this library's writer cannot embed it. Empty when DejaVu Sans is
// not installed.
QByteArray unembeddableFace() {
    QFile file(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray face = file.readAll();
    auto u16 = [&face](qsizetype at) { return int((quint8(face[at]) << 8) | quint8(face[at + 1])); };
    auto u32 = [&](qsizetype at) { return qsizetype((quint32(u16(at)) << 16) | quint32(u16(at + 2))); };
    qsizetype hhea = -1, maxp = -1;
    for (int i = 0; i < u16(4); ++i) {
        const qsizetype record = 12 + qsizetype(i) * 16;
        if (face.mid(record, 4) == "hhea") hhea = u32(record + 8);
        if (face.mid(record, 4) == "maxp") maxp = u32(record + 8);
    }
    if (hhea < 0 || maxp < 0) return {};
    const int glyphs = u16(maxp + 4) + 1;
    face[hhea + 34] = char(glyphs >> 8);
    face[hhea + 35] = char(glyphs);
    const QString from = QStringLiteral("DejaVu Sans"), to = QStringLiteral("DejaVu Sanz");
    face.replace(from.toLatin1(), to.toLatin1());
    QByteArray wideFrom, wideTo;
    for (int i = 0; i < from.size(); ++i) {
        wideFrom.append('\0').append(char(from[i].unicode()));
        wideTo.append('\0').append(char(to[i].unicode()));
    }
    face.replace(wideFrom, wideTo);
    return face;
}

// The last page shows a face only Qt embeds: the pages written so far are given up and the run
// starts again unstreamed, the whole file through Qt's writer, every page and text in it.
TEST(StreamedPdf, AFaceOnlyQtEmbedsFoundOnALaterPageMakesTheWholeFileThroughQt) {
    const QByteArray face = unembeddableFace();
    if (face.isEmpty()) GTEST_SKIP() << "DejaVu Sans is not installed";
    ensureApplication();
    const int added = QFontDatabase::addApplicationFontFromData(face);
    ASSERT_GE(added, 0);
    // Removed at the end, with what Qt and fontconfig hold of it (the sanitized run checks).
    const std::unique_ptr<const int, void (*)(const int*)> removal(
        &added, [](const int* id) { QFontDatabase::removeApplicationFont(*id); });
    WorkerList list(200);
    const QString layout = QStringLiteral(R"({"format": "ostrivan-report-layout", "version": 1,
        "report": {"name": "W", "dataSet": "M", "paper": {"width": 2100, "length": 1600},
                   "margins": {"top": 50, "bottom": 50, "left": 100, "right": 100}},
        "bands": [
          {"name": "H", "kind": "pageHeader", "height": 100, "controls": [
            {"name": "T", "kind": "TQRLabel", "x": 0, "y": 0, "w": 800, "h": 60, "caption": "%1"}]},
          {"name": "D", "kind": "detail", "height": 40, "controls": [
            {"name": "F", "kind": "TQRDBText", "field": "name", "x": 0, "y": 0, "w": 1200, "h": 40}]},
          {"name": "S", "kind": "summary", "height": 60, "controls": [
            {"name": "E", "kind": "TQRLabel", "x": 0, "y": 0, "w": 1200, "h": 60, "caption": "Summary line",
             "font": {"family": "DejaVu Sanz", "size": 12}}]}]})")
                               .arg(kTitle);
    list.report = engine::readLayout(layout.toUtf8(), QStringLiteral("worker-list"));
    list.report->setDataSet(QStringLiteral("M"), &list.workers);
    const engine::Document whole = engine::generate(*list.report, engine::measuringDevice());
    ASSERT_GE(whole.pageCount(), 5);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qt.pdf"));
    test::ScopedEnv printer("OSTRIVAN_PRINTER", QFile::encodeName(file));
    printReport(*list.report, kTitle);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {file});
    ASSERT_TRUE(info.waitForFinished(60000));
    const QString shown = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_FALSE(shown.contains(QRegularExpression(QStringLiteral("Producer:\\s+Ostrivan")))) << shown.toStdString();
    const std::vector<QStringList> texts = pageTexts(file);
    const std::vector<QStringList> rows = rowsByPage(whole);
    ASSERT_EQ(texts.size(), rows.size());
    for (size_t p = 0; p < texts.size(); ++p)
        for (const QString& row : rows[p]) EXPECT_TRUE(texts[p].join(u' ').contains(row)) << p + 1 << " " << row.toStdString();
    EXPECT_TRUE(texts.back().join(u' ').contains(QStringLiteral("Summary line"))) << texts.back().join(u'|').toStdString();
}

// A tmpfs of `size`, mounted for one test and unmounted afterwards.
class SmallDisk {
public:
    SmallDisk(const QString& folder, const char* size) : folder_(QFile::encodeName(folder)) {
        mounted_ = ::mount("tmpfs", folder_.constData(), "tmpfs", 0, size) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(folder_.constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    QByteArray folder_;
    bool mounted_ = false;
};

// The disk fills while the pages stream in: a clear error naming the file and the cause, no file
// (nor a half one beside it) at the target, and the next print works.
TEST(StreamedPdf, ADiskFullHalfWayLeavesNoFileAndTheNextPrintWorks) {
    QTemporaryDir dir;
    const SmallDisk disk(dir.path(), "size=64k");
    if (!disk.mounted()) GTEST_SKIP() << "a full disk needs a small tmpfs, which only root can mount";
    WorkerList list(3000);
    const QString file = dir.filePath(QStringLiteral("full.pdf"));
    {
        test::ScopedEnv printer("OSTRIVAN_PRINTER", QFile::encodeName(file));
        try {
            printReport(*list.report, kTitle);
            ADD_FAILURE() << "reported as printed on a full disk";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(file)) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("磁盘空间已满"))) << e.what();
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});

    QTemporaryDir roomy;
    const QString next = roomy.filePath(QStringLiteral("next.pdf"));
    test::ScopedEnv printer("OSTRIVAN_PRINTER", QFile::encodeName(next));
    printReport(*list.report, kTitle);
    const std::vector<QStringList> texts = pageTexts(next);
    ASSERT_GE(texts.size(), 80u);
    EXPECT_TRUE(texts.back().contains(WorkerList::worker(2999))) << texts.back().join(u'|').toStdString();
}

// Memory runs out half-way, after pages have gone into the file: no partial list replaces the
// earlier file (an error of the report would deliver the pages laid out; this is none), no file is
// left beside it, the failure reaches the caller as what it is, and the next print works.
TEST(StreamedPdf, OutOfMemoryHalfWayDeliversNothingAndTheNextPrintWorks) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("list.pdf"));
    const QByteArray earlier = "%PDF-1.4 the list printed before\n";
    test::writeFile(file, earlier);
    WorkerList list(3000);
    int rows = 0;
    list.report->band(QStringLiteral("D"))->beforePrint = [&rows](engine::Band&, bool&) {
        if (++rows == 2000) throw std::bad_alloc();
    };
    test::ScopedEnv printer("OSTRIVAN_PRINTER", QFile::encodeName(file));
    EXPECT_THROW(printReport(*list.report, kTitle), std::bad_alloc);
    EXPECT_EQ(rows, 2000);
    EXPECT_EQ(test::readFile(file), earlier);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("list.pdf")});

    list.report->band(QStringLiteral("D"))->beforePrint = nullptr;
    printReport(*list.report, kTitle);
    const std::vector<QStringList> texts = pageTexts(file);
    ASSERT_GE(texts.size(), 80u);
    EXPECT_TRUE(texts.back().contains(WorkerList::worker(2999))) << texts.back().join(u'|').toStdString();
}

}  // namespace
}  // namespace ostrivan::delivery
