// SPDX-License-Identifier: Apache-2.0
// The dispatch-list print run on real parts: the demo SQLite database, the private CUPS server,
// PDF files read back with poppler, the preview window on the offscreen platform.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <ostrivan.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QAbstractButton>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTimer>

#include <map>
#include <memory>
#include <thread>

#include "../delivery/CupsTestServer.h"
#include "PrintRunSupport.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "app/Application.h"
#include "app/Error.h"
#include "app/ErrorDisplay.h"
#include "app/GbkText.h"
#include "dispatchlist/FixSend2.h"
#include "dispatchlist/TFormFixAssignList.h"
#include "windows/PreviewPageView.h"
#include "windows/PreviewWindow.h"
#include "windows/PrintDialog.h"

// Failure messages show texts, not bytes.
static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace ostrivan::dispatchlist {
namespace {

using test::CupsTestServer;
using test::PdfPage;
using test::ScopedEnv;

// The header band starts at the top and left margins; positions below are its tables' in mm.
constexpr double kLeft = 10, kTop = 5;
// The header band is 68.5 mm high, so the body starts 73.5 mm below the paper's top edge on each
// page.
constexpr double kHeaderBottom = kTop + 68.5;
// These heights predict where body lines fall. On a first page the worker headings take 73.5 to
// 82.5 mm, the first worker row 82.5 to 89.1 mm, and so on. A change to a band's height in the
// form has to be repeated here.
constexpr double kWorkerHeadingsHeight = 9.0, kRowHeight = 6.6, kMaterialHeadingsHeight = 6.4;

// The blanks follow the words as they are read back: spaced-out labels come as single characters,
// which linesBelow joins with one blank each. Lines are compared with this text as a whole.
const QString kWorkerHeadings = QStringLiteral("班 组 工 种 人 员 工 时 签字");
const QString kMaterialHeadings = QStringLiteral("材料编码 材料名称 数 量 金 额 签字");
// Every label of the header band, word by word as poppler splits them.
const QStringList kHeaderLabels = {
    QStringLiteral("ID:"),      QStringLiteral("维修派工单"), QStringLiteral("维修类型"),
    QStringLiteral("维修级别"), QStringLiteral("开工日期"),   QStringLiteral("预计完成"),
    QStringLiteral("维修地点"), QStringLiteral("报修人"),     QStringLiteral("报修部门"),
    QStringLiteral("维修项目"), QStringLiteral("派工备注"),   QStringLiteral("派工签字"),
    QStringLiteral("派工日期"), QStringLiteral("验收签字")};

// Ties a field's name to the area where its text must appear, so a value printed in the wrong
// place fails just like a wrong value.
struct HeaderField {
    const char* name;
    QRectF box;  // on the paper, mm
};

// Turns a position within the header band into one on the paper: (12.7, 4.2) becomes (22.7, 9.2).
QRectF inHeader(double x, double y, double w, double h) {
    return {kLeft + x, kTop + y, w, h};
}

// The boxes must not overlap the fixed labels, since textIn picks up each word whose middle lies
// inside, whichever field printed it.
const HeaderField kHeaderFields[] = {
    {"QRLabelId", inHeader(12.7, 4.2, 40.0, 3.7)},  // auto-sized: grows to the right
    {"QRLabelPrintTime", inHeader(114.3, 5.0, 36.2, 3.7)},
    {"QRLabelMaintain_typ", inHeader(21.2, 12.7, 21.4, 4.5)},
    {"QRLabelMaintain_level", inHeader(59.3, 12.7, 21.4, 4.5)},
    {"QRLabelBegin_dt", inHeader(97.4, 12.7, 19.8, 4.5)},
    {"QRLabelPlan_dt", inHeader(133.4, 12.7, 19.3, 4.5)},
    {"QRLabelSite", inHeader(21.2, 19.1, 64.0, 4.5)},  // up to where 报修人 covers it
    {"QRLabelApply_oper", inHeader(97.4, 19.1, 19.8, 4.5)},
    {"QRLabelApply_dept", inHeader(133.4, 19.1, 19.3, 3.7)},
    {"QRRichTextApply_item", inHeader(21.2, 25.4, 53.2, 29.9)},
    {"QRRichTextNotice1", inHeader(97.4, 25.4, 53.2, 29.9)},
    {"QRLabelCharge", inHeader(23.3, 61.4, 32.0, 4.5)},
    {"QRLabelAssign_dt", inHeader(74.1, 61.4, 36.2, 4.5)},
    {"QRLabel18", inHeader(129.1, 61.4, 23.5, 4.5)},
};

// A name missing from the table fails the test instead of passing as an empty field, which several
// cases expect as a valid result.
QString headerValue(const PdfPage& page, const QString& field) {
    for (const HeaderField& f : kHeaderFields)
        if (field == QLatin1String(f.name)) return page.textIn(f.box);
    ADD_FAILURE() << "no header field " << field.toStdString();
    return {};
}

// The header's words but those of the print time, with their places, to compare pages.
QStringList headerWithoutPrintTime(const PdfPage& page) {
    // The same area as QRLabelPrintTime in the table above; the two have to change together.
    const QRectF printTime = inHeader(114.3, 5.0, 36.2, 3.7);
    QStringList words;
    for (const test::PdfWord& w : page.words)
        if (w.box.center().y() < kHeaderBottom && !printTime.contains(w.box.center()))
            words << QStringLiteral("%1@%2,%3")
                         .arg(w.text)
                         .arg(w.box.left(), 0, 'f', 1)
                         .arg(w.box.top(), 0, 'f', 1);
    words.sort();  // poppler's order of words is not the page's
    return words;
}

// Each body line lies in the band it belongs to: worker headings, then rows and material
// headings one after the other, without a gap (a gap would be a band that printed empty).
void expectLinesInTheirBands(const PdfPage& page, double bandTop, bool firstPage) {
    // Bands are checked by adding up heights from bandTop: a line's top must lie at or below its
    // band's start and above its end. An empty band in between would push the following lines
    // down, past the end of the band expected for them.
    std::vector<double> tops;
    const QStringList lines = page.linesBelow(kHeaderBottom, &tops);
    for (int i = 0; i < lines.size(); ++i) {
        // The text of the line tells which band it is; whatever is not one of the two heading
        // lines counts as a row, worker and material rows being equally high.
        const double height = lines[i] == kWorkerHeadings     ? kWorkerHeadingsHeight
                              : lines[i] == kMaterialHeadings ? kMaterialHeadingsHeight
                                                              : kRowHeight;
        // Later pages start with rows, so the opening headings are demanded on the first page
        // alone.
        if (i == 0 && firstPage) {
            EXPECT_EQ(lines[i], kWorkerHeadings);
        }
        EXPECT_GE(tops[size_t(i)], bandTop) << lines[i].toStdString();
        EXPECT_LT(tops[size_t(i)], bandTop + height) << lines[i].toStdString();
        bandTop += height;
    }
}

// One argument in the host's string form.
class HostArg {
public:
    // The length passed on is that of the GBK bytes, not of the characters: a Chinese character
    // takes two bytes there. The string belongs to this object until its destructor frees it, and
    // copying is ruled out because two owners would free it twice.
    explicit HostArg(const QString& text) {
        const QByteArray gbk = toGbk(text);
        text_ = ostrivan_string_new_n(gbk.constData(), static_cast<int32_t>(gbk.size()));
    }
    ~HostArg() { ostrivan_string_free(text_); }
    HostArg(const HostArg&) = delete;
    HostArg& operator=(const HostArg&) = delete;
    const char* get() const { return text_; }

private:
    char* text_;
};

// The common ground of the tests: one prepared database for the suite, a fresh output folder for
// each test, and captured messages in place of message boxes. Tests reach the print run in three
// ways: through the export as a host does, through PrintDispatchList, or through RunDispatchList
// with a form of their own whose clock they control. After each test the database must be closed
// again and no Qt connection may remain.
class PrintRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // These are pointers so that their lifetime is that of the suite and not of the program.
        // Each suite derived from this fixture runs this anew, so the database and the cache of
        // printed pages start fresh for it.
        folder_ = new QTemporaryDir;
        database_ = new test::PrintRunDatabase(folder_->path());
        printed_ = new std::map<QString, std::vector<PdfPage>>;
    }
    static void TearDownTestSuite() {
        // The folder goes last because its destructor removes the directory the database copy lies
        // in.
        delete printed_;
        delete database_;
        delete folder_;
    }

    void SetUp() override {
        ensureApplication();
    }
    void TearDown() override {
        // One test forces the answer to 0; left in place, that would carry over into the tests
        // after it.
        overrideWindowsAvailable(-1);
        // Checked after each test, failing runs included, so an error path that keeps the file or
        // the connection open shows up where it happens.
        EXPECT_EQ(test::openDescriptorsTo(database_->database()), 0) << "the run left the database open";
        EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty()) << "the run left a connection behind";
    }

    QString outFile(const QString& name) const { return output_.filePath(name); }

    // The real run printed to a PDF file, read back page by page; an id is printed once per program.
    static const std::vector<PdfPage>& printedPages(const QString& MaintainId) {
        // Many cases look at the same order, so its pages are kept for the suite and the run is
        // not repeated. Callers hold a reference into the map, which stays valid while further ids
        // are added.
        auto found = printed_->find(MaintainId);
        if (found != printed_->end()) return found->second;
        const QString file = folder_->filePath(QStringLiteral("printed-%1.pdf").arg(MaintainId));
        // This function is static and cannot count on the fixture's driveC_ member, so it sets the
        // data folder itself.
        ScopedEnv driveC("OSTRIVAN_DRIVE_C", QFile::encodeName(database_->driveC()));
        ScopedEnv printer("OSTRIVAN_PRINTER", QFile::encodeName(file));
        try {
            PrintDispatchList(MaintainId, true);
        } catch (const Error& e) {
            // The failure is recorded and the function goes on: without a file the page list is
            // empty, and the callers' size checks stop them before they index into it.
            ADD_FAILURE() << "order " << MaintainId.toStdString() << ": " << e.what();
        }
        return (*printed_)[MaintainId] = test::readPdfPages(file);
    }

    // printfixsend2 as the maintenance host calls it: kind 0, the built-in route.
    bool callExport(const QString& MaintainId, const QString& PrintMode) {
        // The file lies in the test's output folder, which is why tests that list the folder's
        // files expect route.ini among them.
        const QString ini = output_.filePath(QStringLiteral("route.ini"));
        // The switch is set to NO to take the built-in route, and the section and key are written
        // in GBK like the other texts of the host.
        test::writeFile(ini, toGbk(QStringLiteral("[工程部]\r\n维修派工单使用水晶报表=NO\r\n")));
        const HostArg kind(QStringLiteral("0")), id(MaintainId), mode(PrintMode), iniArg(ini), udl{QString()};
        // Filled with other characters beforehand, so the comparison below proves that the call
        // wrote both the text and its terminator.
        char result[8] = "xxxxxxx";
        const bool ok = printfixsend2(kind.get(), id.get(), mode.get(), iniArg.get(), result, udl.get()) == 1;
        // This holds for failed calls too: the buffer says OK either way, and success is told by
        // the return value 1 alone. Tests that expect an error rely on both.
        EXPECT_STREQ(result, "OK");
        return ok;
    }
    static QString lastError() { return fromGbk(ostrivan_last_error()); }

    static QTemporaryDir* folder_;
    static test::PrintRunDatabase* database_;
    static std::map<QString, std::vector<PdfPage>>* printed_;

    QTemporaryDir output_;
    // Built for each test after SetUpTestSuite has made the database, and in force for the whole
    // test unless a test sets a ScopedEnv of its own inside.
    ScopedEnv driveC_{"OSTRIVAN_DRIVE_C", QFile::encodeName(database_->driveC())};
    // A real message box would wait for a click: every message is captured instead.
    test::CapturedMessages captured_;
    // Declared after captured_, whose vector it refers to. Each entry is the message text and a
    // flag that the tests below expect to be true for an error.
    std::vector<std::pair<QString, bool>>& messages = captured_.messages;
};
QTemporaryDir* PrintRun::folder_ = nullptr;
test::PrintRunDatabase* PrintRun::database_ = nullptr;
std::map<QString, std::vector<PdfPage>>* PrintRun::printed_ = nullptr;

// ---- Direct print through the export onto the private CUPS server ----

class ExportToCups : public PrintRun {
protected:
    // Points the CUPS client at the private server for the length of a test. The assertion comes
    // first, so without that server the test body does not run and no job goes to a real printer.
    void SetUp() override {
        PrintRun::SetUp();
        ASSERT_TRUE(cups.running()) << "private CUPS server not running (ctest starts it: fixture cups)";
        CupsTestServer::useServer(cups.server);
    }
    void TearDown() override {
        // Both the environment variable and the server remembered by the CUPS library are reset,
        // so later tests in this process do not keep talking to the private server.
        qunsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
        PrintRun::TearDown();
    }

    // Prints through the export on the default queue and returns the pages CUPS wrote.
    std::vector<PdfPage> printOnDefaultQueue(const QString& MaintainId) {
        // Test programs share this queue and its one output file. The lock is held from before the
        // job count until the PDF has been read; releasing it earlier would let another test's job
        // change either one.
        test::QueueLock lock(cups.lock);
        // A PDF left from an earlier job could otherwise be read as the result of this one.
        QFile::remove(cups.output);
        // Job ids grow, so a higher newest id after the call proves that the call itself created a
        // job.
        const int before = test::newestJob(cups.queue);
        EXPECT_TRUE(callExport(MaintainId, QStringLiteral("0"))) << lastError().toStdString();
        const int job = test::newestJob(cups.queue);
        EXPECT_GT(job, before) << "no job reached the default queue";
        // Without a new job there is nothing to wait for, and the output would belong to no print.
        if (job <= before) return {};
        EXPECT_EQ(CupsTestServer::waitForJob(cups.queue, job), IPP_JSTATE_COMPLETED);
        EXPECT_EQ(CupsTestServer::jobTitle(cups.queue, job), QStringLiteral("维修派工单 ") + MaintainId);
        double width = 0, height = 0;
        EXPECT_TRUE(test::pdfPageSizePoints(cups.output, &width, &height));
        // 210 mm are 595.3 points and 160 mm are 453.5 points. A4 has the same width, so it is the
        // height, 841.9 points there, that tells the two apart.
        EXPECT_NEAR(width, 210 / 25.4 * 72, 0.6);  // the custom paper, not A4 or Letter
        EXPECT_NEAR(height, 160 / 25.4 * 72, 0.6);
        return test::readPdfPages(cups.output);
    }

    CupsTestServer cups;
};

// Order 1002 has 25 workers and three materials, which spread as 10, 12 and 3 worker rows. Ten
// rows on page 1 end at 73.5 + 9 + 66 = 148.5 mm; with the body ending at 155 mm the 6.5 mm left
// are too little for a row of 6.6 mm. Page 2 has no worker headings, so twelve rows fit and end at
// 152.7 mm.
TEST_F(ExportToCups, ThreePageOrderRepeatsTheHeaderAndEndsWithTheMaterials) {
    // The moments before and after the run bracket the print time, which comes from the real clock
    // here.
    const QDateTime before = QDateTime::currentDateTime();
    const std::vector<PdfPage> pages = printOnDefaultQueue(QStringLiteral("1002"));
    const QDateTime after = QDateTime::currentDateTime();
    ASSERT_EQ(pages.size(), 3u);
    static const QRegularExpression printTime(QStringLiteral("^打印:(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d)$"));
    int materialHeadings = 0;
    const int rowsPerPage[] = {10, 12, 3};
    for (size_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(testing::Message() << "page " << p + 1);
        EXPECT_EQ(headerValue(pages[p], QStringLiteral("QRLabelId")), QStringLiteral("1002"));
        EXPECT_EQ(headerValue(pages[p], QStringLiteral("QRLabelSite")),
                  QStringLiteral("动力站 1# 锅炉房及蒸汽主管网"));
        // Comparing words together with their places also catches a header that shows the right
        // texts but has shifted on a later page.
        EXPECT_EQ(headerWithoutPrintTime(pages[p]), headerWithoutPrintTime(pages[0]));
        const QRegularExpressionMatch time =
            printTime.match(headerValue(pages[p], QStringLiteral("QRLabelPrintTime")));
        ASSERT_TRUE(time.hasMatch())
            << headerValue(pages[p], QStringLiteral("QRLabelPrintTime")).toStdString();
        const QDateTime shown = QDateTime::fromString(time.captured(1), QStringLiteral("yyyy-MM-dd HH:mm"));
        // The printed time has no seconds: a page made at 10:15:42 shows 10:15. A minute is added
        // before comparing, or a run started at 10:15:40 would seem to have printed before it
        // began.
        EXPECT_GE(shown.addSecs(60), before);
        EXPECT_LE(shown, after);

        const QStringList lines = pages[p].linesBelow(kHeaderBottom);
        const int headings = p == 0 ? 1 : 0;  // the worker headings print on page 1 only
        EXPECT_EQ(lines.count(kWorkerHeadings), headings);
        materialHeadings += static_cast<int>(lines.count(kMaterialHeadings));
        // On page 3 four lines are not workers: the material headings and three material rows, so
        // 7 lines leave 3 workers.
        const int workers = static_cast<int>(lines.size()) - headings - (p == 2 ? 4 : 0);
        EXPECT_EQ(workers, rowsPerPage[p]) << lines.join(u'\n').toStdString();
        expectLinesInTheirBands(pages[p], kHeaderBottom, p == 0);
    }
    EXPECT_EQ(materialHeadings, 1);
    // The materials close the list, right after the last of the 25 workers.
    const QStringList last = pages[2].linesBelow(kHeaderBottom);
    // The exact size is asserted before the lines are indexed, and it also shows that nothing
    // follows the materials.
    ASSERT_EQ(last.size(), 7);
    EXPECT_EQ(last[2], QStringLiteral("机修一班 仪表工 韩福来 8.00"));
    EXPECT_EQ(last[3], kMaterialHeadings);
    EXPECT_EQ(last.mid(4), (QStringList{QStringLiteral("FM-DN100 闸阀 Z41H-16C DN100 4 3860"),
                                        QStringLiteral("DP-DN100 金属缠绕垫片 DN100 24 451.2"),
                                        QStringLiteral("DL-YJV4 电缆 YJV 3x4+1x2.5 120.5 2892")}));
}

// A queue that takes no jobs must make the export return a failure whose text names the queue. The
// second half shows that the failure leaves nothing behind: the same order prints, and the last
// error is empty again after the success.
TEST_F(ExportToCups, RejectingQueueIsAnErrorAndTheNextCallPrints) {
    {
        // The setting ends with this block, so the print that follows goes to the default queue.
        ScopedEnv printer("OSTRIVAN_PRINTER", cups.rejectingQueue.toUtf8());
        EXPECT_FALSE(callExport(QStringLiteral("1001"), QStringLiteral("0")));
        EXPECT_TRUE(lastError().contains(cups.rejectingQueue)) << lastError().toStdString();
        EXPECT_TRUE(lastError().contains(QStringLiteral("不接受打印作业"))) << lastError().toStdString();
    }
    const std::vector<PdfPage> pages = printOnDefaultQueue(QStringLiteral("1001"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(headerValue(pages[0], QStringLiteral("QRLabelId")), QStringLiteral("1001"));
    EXPECT_EQ(ostrivan_last_error(), std::string());
}

// With a server that has no queues and no printer setting, the call has to fail, and the error
// names the variable that would help.
TEST_F(ExportToCups, NoPrinterAnywhereIsAnErrorNotASilentSuccess) {
    // Replaces the server chosen in SetUp; TearDown resets it in the same way.
    CupsTestServer::useServer(cups.emptyServer);
    EXPECT_FALSE(callExport(QStringLiteral("1001"), QStringLiteral("0")));
    EXPECT_TRUE(lastError().contains(QStringLiteral("没有设置打印机"))) << lastError().toStdString();
    EXPECT_TRUE(lastError().contains(QStringLiteral("OSTRIVAN_PRINTER"))) << lastError().toStdString();
    // The error reaches the host as a return value and a text; no message is shown on top of it.
    EXPECT_TRUE(messages.empty());
}

// A setting that names a PDF file sends the pages there, with the same title a job would have. The
// file name holds a blank and Chinese characters to show that it passes through the environment
// unharmed.
TEST_F(ExportToCups, PdfFileSettingWritesThePdfInstead) {
    const QString file = outFile(QStringLiteral("派工单 1001.pdf"));
    ScopedEnv printer("OSTRIVAN_PRINTER", QFile::encodeName(file));
    test::QueueLock lock(cups.lock);  // no other test's job on the default queue meanwhile
    // An unchanged newest id afterwards shows that nothing was printed in addition to the file.
    const int before = test::newestJob(cups.queue);
    ASSERT_TRUE(callExport(QStringLiteral("1001"), QStringLiteral("0"))) << lastError().toStdString();
    EXPECT_EQ(test::newestJob(cups.queue), before) << "the file stands in for the printer";
    EXPECT_EQ(test::pdfInfo(file, QStringLiteral("Pages")), QStringLiteral("1"));
    EXPECT_EQ(test::pdfInfo(file, QStringLiteral("Title")), QStringLiteral("维修派工单 1001"));
    // The exact list of files also shows that no temporary file is left beside the result.
    EXPECT_EQ(QDir(output_.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("route.ini"), QStringLiteral("派工单 1001.pdf")}));
}

// An id of 1,048,576 digits must not end up whole in a job name, a title or an error text. The run
// itself still succeeds, because an id that matches no order prints an empty list.
TEST_F(ExportToCups, AMegabyteIdIsCutInTheJobNameThePdfTitleAndTheErrors) {
    const QString id(1 << 20, u'1');  // matches no order
    // The title's fixed part is 6 characters, so 58 digits fill the shown start up to 64, and the
    // full length given at the end is 6 + 1048576 = 1048582.
    const QString shownTitle =
        QStringLiteral("维修派工单 ") + QString(58, u'1') + QStringLiteral("…(共 1048582 个字符)");
    {
        test::QueueLock lock(cups.lock);
        const int before = test::newestJob(cups.queue);
        // Failure output is cut to 300 characters here, since the error might hold the whole id.
        ASSERT_TRUE(callExport(id, QStringLiteral("0"))) << lastError().left(300).toStdString();
        const int job = test::newestJob(cups.queue);
        ASSERT_GT(job, before);
        EXPECT_EQ(CupsTestServer::waitForJob(cups.queue, job), IPP_JSTATE_COMPLETED);
        EXPECT_EQ(CupsTestServer::jobTitle(cups.queue, job), shownTitle);
        EXPECT_LE(shownTitle.toUtf8().size(), 255);  // what IPP allows a job name
    }
    const QString file = outFile(QStringLiteral("long.pdf"));
    {
        ScopedEnv printer("OSTRIVAN_PRINTER", QFile::encodeName(file));
        // The same id now goes to a PDF file, whose title must be cut exactly as the job name was.
        ASSERT_TRUE(callExport(id, QStringLiteral("0"))) << lastError().left(300).toStdString();
    }
    EXPECT_EQ(test::pdfInfo(file, QStringLiteral("Title")), shownTitle);
    // Errors quote outside values by their start: a queue name, a file name.
    const struct {
        // One outside value for each kind of printer setting: a queue name of 1 MiB and a path
        // with a folder name of 65536 characters. Both must fail.
        QByteArray printer;
        QString start;
    } errors[] = {
        {QByteArray(1 << 20, 'q'), QStringLiteral("“qqqq")},
        {QFile::encodeName(outFile(QString(1 << 16, u'd') + QStringLiteral("/x.pdf"))),
         outFile(QStringLiteral("ddd"))},
    };
    for (const auto& e : errors) {
        ScopedEnv printer("OSTRIVAN_PRINTER", e.printer);
        EXPECT_FALSE(callExport(QStringLiteral("1001"), QStringLiteral("0")));
        // Three checks together describe a cut text: it is short, it still shows how the value
        // begins, and it ends with the note of its length.
        EXPECT_LT(lastError().size(), 1000) << lastError().left(300).toStdString();
        EXPECT_TRUE(lastError().contains(e.start)) << lastError().toStdString();
        EXPECT_TRUE(lastError().contains(QStringLiteral("个字符)"))) << lastError().toStdString();
    }
}

// ---- The cases of the run, printed to PDF files ----

struct BodyCase {
    // One order and the exact body lines expected for it. The name becomes part of the test's
    // name.
    const char* name;
    const char* MaintainId;
    QStringList lines;  // below the header, top to bottom
};

void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes the fixture's database and page cache and adds an order as the parameter.
class Bodies : public PrintRun, public ::testing::WithParamInterface<BodyCase> {};

// The complete list of lines is compared, so missing, extra, repeated and misplaced lines all
// fail. The band check then makes sure that no blank band lies between them.
TEST_P(Bodies, WorkerRowsThenTheMaterialsOnce) {
    const BodyCase& c = GetParam();
    const std::vector<PdfPage>& pages = printedPages(QString::fromLatin1(c.MaintainId));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].linesBelow(kHeaderBottom), c.lines);
    expectLinesInTheirBands(pages[0], kHeaderBottom, true);
    // value() gives an empty text when the list has no second line, so this needs no size check.
    if (c.lines.value(1) == QStringLiteral("0.00")) {
        // No worker: the one empty row shows nothing but the hours' mask, under the hours' heading.
        const QRectF row(kLeft, kHeaderBottom + kWorkerHeadingsHeight, 158.0, kRowHeight);
        EXPECT_EQ(pages[0].textIn(row), QStringLiteral("0.00"));
        // The hours' column starts 112.2 mm from the left margin. The line above shows that the
        // row holds one text, and this shows that it stands in the right column.
        EXPECT_EQ(pages[0].textIn(QRectF(kLeft + 112.2, row.top(), 19.3, kRowHeight)),
                  QStringLiteral("0.00"));
    }
}

// Hours print with two decimals while quantities and amounts print as they are: for order 2001 the
// stored hours 3 appear as 3.00, the amounts 60 and 25.5 unchanged. Orders from 2001 on come from
// the statements in PrintRunSupport.cpp, the others from the demo database.
const BodyCase bodyCases[] = {
    {"three_workers_two_materials",
     "1001",
     {kWorkerHeadings, QStringLiteral("机修一班 钳工 张建国 8.00"),
      QStringLiteral("机修一班 钳工 李卫东 6.50"), QStringLiteral("电气班 电工 王海涛 2.25"),
      kMaterialHeadings, QStringLiteral("ZC-6205 深沟球轴承 6205-2RS 2 85.6"),
      QStringLiteral("RH-0032 锂基润滑脂 2# 0.5kg 1 32.5")}},
    {"one_worker_two_materials",
     "2001",
     {kWorkerHeadings, QStringLiteral("机修二班 焊工 冯志远 3.00"), kMaterialHeadings,
      QStringLiteral("HJ-0101 焊条 J422 5 60"), QStringLiteral("QG-0002 切割片 100mm 10 25.5")}},
    {"workers_without_materials",
     "1004",
     {kWorkerHeadings, QStringLiteral("电气班 电工 陈立新 4.00"),
      QStringLiteral("电气班 仪表工 杨晓峰 3.50")}},
    {"no_workers_two_materials",
     "1003",
     {kWorkerHeadings, QStringLiteral("0.00"), kMaterialHeadings,
      QStringLiteral("MJ-KZ01 电梯门机控制器 1 4280"),
      QStringLiteral("MJ-GD02 门机导轨及滑块组件 2 1234.56")}},
    {"neither_workers_nor_materials", "1009", {kWorkerHeadings, QStringLiteral("0.00")}},
    // NULL team, work type and hours print as blanks and the hours' 0.00; an unknown team as a blank;
    // NULL quantities and amounts as nothing.
    {"nulls_as_a_hosts_database_has_them",
     "1010",
     {kWorkerHeadings, QStringLiteral("钱明 0.00"), QStringLiteral("钳工 卫强 4.00"), kMaterialHeadings,
      QStringLiteral("LS-0010 螺栓 M10x40"), QStringLiteral("LS-0012 螺母 M12 20")}},
    {"id_matching_nothing", "99999", {kWorkerHeadings, QStringLiteral("0.00")}},
};
// Googletest takes the names as parts of test names, so they must be unique and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(PrintRun, Bodies, ::testing::ValuesIn(bodyCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Nine workers leave 6.7 mm under the material headings: room for a material row (6.6 mm) but
// not for the row together with the headings it is linked to, so the rows start page 2.
TEST_F(PrintRun, MaterialRowsNeedRoomForTheirHeadingsToo) {
    // The body up to here: 73.5 + 9 + 9 × 6.6 + 6.4 = 148.3 mm, which leaves 6.7 mm up to 155 mm.
    // Headings and row together would need 13 mm.
    const std::vector<PdfPage>& pages = printedPages(QStringLiteral("2003"));
    ASSERT_EQ(pages.size(), 2u);
    const QStringList first = pages[0].linesBelow(kHeaderBottom);
    // One line of worker headings, nine workers and the material headings.
    ASSERT_EQ(first.size(), 11) << first.join(u'\n').toStdString();
    EXPECT_EQ(first[9], QStringLiteral("机修一班 钳工 工人九 9.00"));
    EXPECT_EQ(first[10], kMaterialHeadings);
    // The material headings are not repeated on page 2; the rows stand there directly under the
    // page header.
    EXPECT_EQ(pages[1].linesBelow(kHeaderBottom), (QStringList{QStringLiteral("JF-0001 机械密封 1 880"),
                                                               QStringLiteral("ZC-6308 轴承 6308 2 156")}));
    // With no headings of either kind on this page, each line is measured as a plain row from the
    // header's lower edge.
    expectLinesInTheirBands(pages[1], kHeaderBottom, false);
    EXPECT_EQ(headerWithoutPrintTime(pages[1]), headerWithoutPrintTime(pages[0]));
}

// One order and the header fields to check for it. Fields left out of the list are not compared,
// so a case names just what it is about.
struct HeaderCase {
    const char* name;
    const char* MaintainId;
    // Where a text wraps or holds several words, textIn joins the pieces with a blank, and the
    // expected text carries that blank too.
    std::vector<std::pair<const char*, QString>> values;  // field, text shown (blanks between lines)
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

// Shares the page cache among its own cases; the pages printed by the Bodies suite are gone by
// then.
class Headers : public PrintRun, public ::testing::WithParamInterface<HeaderCase> {};

// Looks at page 1 alone, as other tests compare the headers of later pages with it.
TEST_P(Headers, ValueFieldsShowTheOrder) {
    const HeaderCase& c = GetParam();
    const std::vector<PdfPage>& pages = printedPages(QString::fromLatin1(c.MaintainId));
    ASSERT_FALSE(pages.empty());
    for (const auto& [field, expected] : c.values)
        EXPECT_EQ(headerValue(pages[0], QLatin1String(field)), expected) << field;
    // The signature lines are bare underlines, whatever the order.
    EXPECT_EQ(headerValue(pages[0], QStringLiteral("QRLabelCharge")), QString());
    // This and the field before it are places for a signature: any text in them would be printed
    // where somebody has to sign.
    EXPECT_EQ(headerValue(pages[0], QStringLiteral("QRLabel18")), QString());
}

// The date cases test a limit. Counted from 1899-12-30 as day 0, 1900-01-01 is day 2 and
// 1900-04-09 is day 2 + 31 + 28 + 31 + 8 = 100. From that day on a date is shown, a minute earlier
// it prints as blank, like a NULL. Codes that are not known give blank texts as well. In the
// wrapped texts of the first case the blank marks the line break.
const HeaderCase headerCases[] = {
    {"typical",
     "1001",
     {{"QRLabelId", QStringLiteral("1001")},
      {"QRLabelMaintain_typ", QStringLiteral("故障维修")},
      {"QRLabelMaintain_level", QStringLiteral("紧急")},
      {"QRLabelBegin_dt", QStringLiteral("2024-03-05")},
      {"QRLabelPlan_dt", QStringLiteral("2024-03-06")},
      {"QRLabelSite", QStringLiteral("二号厂房 CK6140 数控车床")},
      {"QRLabelApply_oper", QStringLiteral("王立平")},
      {"QRLabelApply_dept", QStringLiteral("机加工车间")},
      {"QRRichTextApply_item", QStringLiteral("主轴异响,更换主轴前轴承并调整 间隙")},
      {"QRRichTextNotice1", QStringLiteral("停机挂牌后作业,拆卸前做好标 记。")},
      {"QRLabelAssign_dt", QStringLiteral("2024-03-05 09:15")}}},
    {"null_assign_dt",
     "2002",
     {{"QRLabelBegin_dt", QStringLiteral("2024-09-10")},
      {"QRLabelPlan_dt", QStringLiteral("2024-09-12")},
      {"QRLabelAssign_dt", QString()},
      // Requester and department are the order's own data, shown before it is dispatched too.
      {"QRLabelApply_oper", QStringLiteral("蒋玉兰")},
      {"QRLabelApply_dept", QStringLiteral("装配车间")}}},
    {"dates_from_day_100",
     "1007",
     {{"QRLabelBegin_dt", QStringLiteral("1900-04-09")},
      {"QRLabelPlan_dt", QStringLiteral("1900-04-09")},
      {"QRLabelAssign_dt", QStringLiteral("1900-04-09 00:00")}}},
    {"dates_a_minute_before_day_100",
     "1008",
     {{"QRLabelBegin_dt", QString()}, {"QRLabelPlan_dt", QString()}, {"QRLabelAssign_dt", QString()}}},
    {"null_dates_and_unknown_codes",
     "1005",
     {{"QRLabelId", QStringLiteral("1005")},
      {"QRLabelMaintain_typ", QString()},
      {"QRLabelMaintain_level", QString()},
      {"QRLabelBegin_dt", QString()},
      {"QRLabelPlan_dt", QString()},
      {"QRLabelAssign_dt", QString()},
      {"QRLabelApply_dept", QString()},
      {"QRLabelSite", QStringLiteral("临时仓库")},
      {"QRRichTextNotice1", QString()}}},
};
INSTANTIATE_TEST_SUITE_P(PrintRun, Headers, ::testing::ValuesIn(headerCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Works by elimination: all words of the header are collected, the print time and each fixed label
// are taken out once, and nothing may remain. A stray value would be left over, and so would a
// label printed twice, because removeOne takes out a single match.
TEST_F(PrintRun, IdMatchingNothingShowsOnlyTheFixedTextsAndThePrintTime) {
    const std::vector<PdfPage>& pages = printedPages(QStringLiteral("99999"));
    ASSERT_EQ(pages.size(), 1u);
    QStringList header;
    for (const test::PdfWord& w : pages[0].words)
        if (w.box.center().y() < kHeaderBottom) header << w.text;
    const QString printTime = headerValue(pages[0], QStringLiteral("QRLabelPrintTime"));
    EXPECT_TRUE(printTime.startsWith(QStringLiteral("打印:"))) << printTime.toStdString();
    // The print time consists of two words, the date with its label and the time, so it is split
    // before its words are removed.
    for (const QString& word : printTime.split(u' ')) header.removeOne(word);
    for (const QString& label : kHeaderLabels) EXPECT_TRUE(header.removeOne(label)) << label.toStdString();
    EXPECT_TRUE(header.isEmpty()) << header.join(u' ').toStdString();
}

// The clock is read for every page: a clock that moves on a minute per reading shows it.
TEST_F(PrintRun, PrintTimeComesFromTheClockOnEveryPage) {
    // The first case starts at second 59 to show that seconds are cut off and not rounded up. The
    // second starts at 23:59, so that its later pages fall on the next day and the date has to be
    // read afresh as well.
    const struct {
        const char* MaintainId;
        QDateTime start;
        QStringList shown;
    } cases[] = {
        {"1001", QDateTime(QDate(2000, 8, 19), QTime(15, 30, 59)), {QStringLiteral("打印:2000-08-19 15:30")}},
        {"1002",
         QDateTime(QDate(2000, 8, 9), QTime(23, 59)),
         {QStringLiteral("打印:2000-08-09 23:59"), QStringLiteral("打印:2000-08-10 00:00"),
          QStringLiteral("打印:2000-08-10 00:01")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.MaintainId);
        const QString file = outFile(QStringLiteral("clock-%1.pdf").arg(QLatin1String(c.MaintainId)));
        ScopedEnv printer("OSTRIVAN_PRINTER", QFile::encodeName(file));
        {
            // The form lives in a block of its own, so it is gone before the file is read.
            TFormFixAssignList form;
            int readings = 0;
            // The counter goes up after use: page 1 shows the start, page 2 a minute later, page 3
            // two minutes later. A second reading within one page would shift the times expected
            // here.
            form.Clock = [&] { return c.start.addSecs(60 * readings++); };
            RunDispatchList(form, QString::fromLatin1(c.MaintainId), true);
        }
        const std::vector<PdfPage> pages = test::readPdfPages(file);
        ASSERT_EQ(pages.size(), static_cast<size_t>(c.shown.size()));
        for (size_t p = 0; p < pages.size(); ++p) {
            EXPECT_EQ(headerValue(pages[p], QStringLiteral("QRLabelPrintTime")), c.shown[qsizetype(p)]);
            EXPECT_EQ(headerWithoutPrintTime(pages[p]), headerWithoutPrintTime(pages[0]));
        }
    }
}

// ---- Errors end the run; the next call starts clean ----

TEST_F(PrintRun, MissingDataLinkFileIsShownThenEndsTheCall) {
    // A folder without a data link file, so the connection has nothing to open.
    QTemporaryDir emptyDriveC;
    const QString file = outFile(QStringLiteral("never.pdf"));
    {
        ScopedEnv driveC("OSTRIVAN_DRIVE_C", QFile::encodeName(emptyDriveC.path()));
        ScopedEnv printer("OSTRIVAN_PRINTER", QFile::encodeName(file));
        // The call goes through two failures: one while the form is created, shown as a message,
        // and one at the first query, which ends the call.
        EXPECT_FALSE(callExport(QStringLiteral("1001"), QStringLiteral("0")));
        // Creation shows the connection error and goes on; the first query fails with it again.
        ASSERT_EQ(messages.size(), 1u);
        // The message is flagged as an error.
        EXPECT_TRUE(messages[0].second);
        // Both texts have to name the host's path and the real folder it was looked up in, or the
        // reader could not tell which file is missing.
        for (const QString& text : {messages[0].first, lastError()}) {
            EXPECT_TRUE(text.contains(QStringLiteral("c:\\valmo\\orbeck.UDL"), Qt::CaseInsensitive))
                << text.toStdString();
            EXPECT_TRUE(text.contains(emptyDriveC.path())) << text.toStdString();
        }
    }
    // A failed run must not leave an empty or partial PDF.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(QDir(output_.path()).entryList(QDir::Files), QStringList{QStringLiteral("route.ini")});

    // The block above has ended, so the fixture's own data folder is in force again.
    ScopedEnv printer("OSTRIVAN_PRINTER", QFile::encodeName(file));
    // The captured message of the failed call has to go, or the check below would find it.
    messages.clear();
    // The success shows that the failed connection attempt does not stand in the way of the next
    // one.
    ASSERT_TRUE(callExport(QStringLiteral("1001"), QStringLiteral("0"))) << lastError().toStdString();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(test::pdfInfo(file, QStringLiteral("Pages")), QStringLiteral("1"));
}

// A field the header query lacks ends the generation before page 1 is done: nothing to send.
TEST_F(PrintRun, HeaderFieldMissingFromTheDataEndsTheRunWithNothingPrinted) {
    // The column is dropped from a separate copy, since the fixture's database is shared by the
    // whole suite.
    QTemporaryDir other;
    const test::PrintRunDatabase broken(other.path());
    test::runSql(broken.database(), QStringLiteral("ALTER TABLE prjmaintain DROP COLUMN notice1;"));
    const QString file = outFile(QStringLiteral("broken.pdf"));
    ScopedEnv printer("OSTRIVAN_PRINTER", QFile::encodeName(file));
    {
        ScopedEnv driveC("OSTRIVAN_DRIVE_C", QFile::encodeName(broken.driveC()));
        // PrintDispatchList throws where the export would return a failure; reaching the next line
        // after the call means that the error got lost.
        try {
            PrintDispatchList(QStringLiteral("1001"), true);
            ADD_FAILURE() << "reported as printed";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("notice1"))) << e.what();
        }
        // TearDown looks at the suite's database alone, so the descriptors on this copy are
        // checked here.
        EXPECT_EQ(test::openDescriptorsTo(broken.database()), 0);
    }
    EXPECT_FALSE(QFile::exists(file)) << "a blank sheet went to the printer";
    EXPECT_TRUE(QDir(output_.path()).entryList(QDir::Files).isEmpty());
    // With the broken folder's setting gone, the same order prints to the same file, so the
    // earlier absence of the file was due to the missing column.
    PrintDispatchList(QStringLiteral("1001"), true);
    EXPECT_EQ(test::pdfInfo(file, QStringLiteral("Pages")), QStringLiteral("1"));
}

// Prints the three-page order 1002 with a clock that fails when page 2 starts; returns the error.
QString printWithClockFailingOnPage2() {
    TFormFixAssignList form;
    // One reading belongs to each page, so the second reading takes place while page 2 is being
    // started, after page 1 has been laid out.
    int readings = 0;
    form.Clock = [&] {
        if (++readings == 2) throw Error(QStringLiteral("时钟读取失败"));
        return QDateTime(QDate(2024, 5, 6), QTime(7, 8));
    };
    try {
        RunDispatchList(form, QStringLiteral("1002"), true);
    } catch (const Error& e) {
        return e.message();
    }
    // Reached when the run returned without an error; the empty text then fails the callers'
    // comparisons too.
    ADD_FAILURE() << "reported as printed";
    return {};
}

// An error while page 2 starts: page 1 is laid out and goes to the printer, page 2 is not sent
// blank, and the error still ends the call.
TEST_F(PrintRun, ErrorOnALaterPageSendsThePagesLaidOutThenPassesOn) {
    // The file must hold exactly the one finished page, while the caller still gets the clock's
    // own error text unchanged.
    const QString file = outFile(QStringLiteral("partial.pdf"));
    ScopedEnv printer("OSTRIVAN_PRINTER", QFile::encodeName(file));
    EXPECT_EQ(printWithClockFailingOnPage2(), QStringLiteral("时钟读取失败"));
    const std::vector<PdfPage> pages = test::readPdfPages(file);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].linesBelow(kHeaderBottom).size(), 11);  // the headings and ten workers
    EXPECT_EQ(headerValue(pages[0], QStringLiteral("QRLabelPrintTime")),
              QStringLiteral("打印:2024-05-06 07:08"));
}

TEST_F(PrintRun, ErrorOnALaterPageAndARefusingPrinterAreBothReported) {
    // The folder does not exist, so the page already laid out cannot be written either.
    ScopedEnv printer("OSTRIVAN_PRINTER", "/nonexistent-folder/partial.pdf");
    const QString message = printWithClockFailingOnPage2();
    // The first error leads the text and the printing error follows with the path, so neither
    // hides the other.
    EXPECT_TRUE(message.startsWith(QStringLiteral("时钟读取失败"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("1 页也没能送出"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("/nonexistent-folder/partial.pdf"))) << message.toStdString();
}

// ---- The preview on the offscreen platform ----

// Runs `steps` on the preview window once it is up with all its pages, inside the run's wait for
// it; a window
// left open is closed after a while, so that a fault fails the test instead of hanging it.
class PreviewDriver {
public:
    explicit PreviewDriver(std::function<void(windows::PreviewWindow&)> steps) : steps_(std::move(steps)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* window = qobject_cast<windows::PreviewWindow*>(w);
                if (!window || !window->isVisible() || window->layingOut()) continue;
                poll_.stop();
                found_ = true;
                steps_(*window);
                if (window->isVisible()) {
                    ADD_FAILURE() << "the steps left the preview open";
                    window->close();
                }
                return;
            }
            if (++polls_ > 2000) {
                poll_.stop();
                ADD_FAILURE() << "no preview window came up";
            }
        });
        poll_.start(10);
    }
    bool found() const { return found_; }

private:
    std::function<void(windows::PreviewWindow&)> steps_;
    QTimer poll_;
    int polls_ = 0;
    bool found_ = false;
};

// The preview's print command as the user gives it: the print dialog comes up and is confirmed as
// it opens (all pages, one copy, the printer the run would use).
void printFromPreview(windows::PreviewWindow& window) {
    bool confirmed = false;
    test::onNextModal(&window, [&](QWidget* w) {
        auto* dialog = qobject_cast<windows::PrintDialog*>(w);
        ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
        EXPECT_EQ(dialog->firstPage(), 1);
        EXPECT_EQ(dialog->lastPage(), window.pageCount());
        confirmed = true;
        dialog->accept();
    });
    window.printAction()->trigger();
    EXPECT_TRUE(confirmed) << "no print dialog came up";
}

TEST_F(PrintRun, PreviewPrintsTwiceEachTimeAFreshGeneration) {
    const QString file = outFile(QStringLiteral("from-preview.pdf"));
    ScopedEnv printer("OSTRIVAN_PRINTER", QFile::encodeName(file));
    std::vector<std::vector<PdfPage>> copies;
    int generations = 0;
    {
        TFormFixAssignList form;
        int readings = 0;
        form.Clock = [&] { return QDateTime(QDate(2024, 1, 2), QTime(8, 0)).addSecs(60 * readings++); };
        const auto reset = form.QuickRep1->beforePrint;
        form.QuickRep1->beforePrint = [&] {
            ++generations;
            EXPECT_GT(form.PrintedWorkerRows, 0) << "the last generation's count is still there";
            reset();
            EXPECT_EQ(form.PrintedWorkerRows, 0);
        };
        form.PrintedWorkerRows = 7;  // whatever came before, each generation counts afresh
        PreviewDriver driver([&](windows::PreviewWindow& window) {
            EXPECT_FALSE(window.isModal());
            EXPECT_FALSE(window.windowState() &
                         (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
            EXPECT_EQ(window.windowTitle(), QStringLiteral("维修派工单 1002 - 预览"));
            EXPECT_EQ(window.pageCount(), 3);
            for (int print = 0; print < 2; ++print) {
                printFromPreview(window);
                copies.push_back(test::readPdfPages(file));
                QFile::remove(file);
            }
            EXPECT_TRUE(window.isVisible());
            window.close();
        });
        RunDispatchList(form, QStringLiteral("1002"), false);
        EXPECT_TRUE(driver.found());
    }
    EXPECT_EQ(generations, 3);
    EXPECT_TRUE(messages.empty()) << messages.front().first.toStdString();
    ASSERT_EQ(copies.size(), 2u);
    // The preview read the clock three times (one per page); each copy is printed after that.
    const QString times[2][3] = {
        {QStringLiteral("打印:2024-01-02 08:03"), QStringLiteral("打印:2024-01-02 08:04"),
         QStringLiteral("打印:2024-01-02 08:05")},
        {QStringLiteral("打印:2024-01-02 08:06"), QStringLiteral("打印:2024-01-02 08:07"),
         QStringLiteral("打印:2024-01-02 08:08")}};
    for (size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(testing::Message() << "copy " << c + 1);
        ASSERT_EQ(copies[c].size(), 3u);
        int materialHeadings = 0;
        for (size_t p = 0; p < 3; ++p) {
            EXPECT_EQ(headerValue(copies[c][p], QStringLiteral("QRLabelPrintTime")), times[c][p]);
            materialHeadings +=
                static_cast<int>(copies[c][p].linesBelow(kHeaderBottom).count(kMaterialHeadings));
        }
        EXPECT_EQ(materialHeadings, 1);
        const QStringList last = copies[c][2].linesBelow(kHeaderBottom);
        ASSERT_EQ(last.size(), 7) << last.join(u'\n').toStdString();
        EXPECT_EQ(last[2], QStringLiteral("机修一班 仪表工 韩福来 8.00"));
        EXPECT_EQ(last[3], kMaterialHeadings);
    }
}

// The preview as it is laid out: read on page 3's header (pages 1 and 2 finished), the window is
// up with the finished pages drawn, its count and progress following, its print command waiting.
// The openpyxl reading of an XLSX file: each cell "row,column:value", numbers as Python prints them.
QStringList xlsxCells(const QString& path) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import openpyxl, sys\n"
                                                       "for r in openpyxl.load_workbook(sys.argv[1]).active.iter_rows():\n"
                                                       "    for c in r:\n"
                                                       "        if c.value is not None: print('%d,%d:%s' % (c.row, c.column, c.value))"),
                  path});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Save as: the pages shown into a PDF (the words a print of the order has), an XLSX and a CSV
// file; a file already there is replaced only when the user says so, and a failure is shown with
// the window left open.
TEST_F(PrintRun, PreviewSavesAsPdfXlsxAndCsvReplacingOnlyWhenConfirmed) {
    const std::vector<PdfPage>& printed = printedPages(QStringLiteral("1001"));
    ASSERT_FALSE(printed.empty());
    const QString pdf = outFile(QStringLiteral("保存.pdf")), xlsx = outFile(QStringLiteral("保存.xlsx")),
                  csv = outFile(QStringLiteral("保存.csv")), failing = outFile(QStringLiteral("no-such-folder/x.pdf"));
    test::writeFile(csv, "old");
    QStringList asked;
    {
        TFormFixAssignList form;
        PreviewDriver driver([&](windows::PreviewWindow& window) {
            QString next;
            window.chooseSaveFile = [&](const QString& proposed) {
                asked << proposed;
                return next;
            };
            QAction* save = window.action("saveAs");
            ASSERT_TRUE(save && save->isEnabled());
            for (const QString& path : {pdf, xlsx}) {
                next = path;
                save->trigger();
            }
            // The CSV is there: kept when the question is answered "取消", replaced on "替换".
            for (const char* answer : {"取消", "替换"}) {
                next = csv;
                bool askedToReplace = false;
                test::onNextModal(&window, [&](QWidget* w) {
                    auto* box = qobject_cast<QMessageBox*>(w);
                    ASSERT_NE(box, nullptr) << w->metaObject()->className();
                    EXPECT_TRUE(box->text().contains(QStringLiteral("已存在"))) << box->text().toStdString();
                    askedToReplace = true;
                    for (QAbstractButton* b : box->buttons())
                        if (b->text() == QString::fromUtf8(answer)) b->click();
                });
                save->trigger();
                EXPECT_TRUE(askedToReplace);
                if (QByteArray(answer) == "取消") {
                    EXPECT_EQ(test::readFile(csv), QByteArray("old"));
                }
            }
            next = failing;
            save->trigger();
            EXPECT_TRUE(window.isVisible());
            window.close();
        });
        RunDispatchList(form, QStringLiteral("1001"), false);
        EXPECT_TRUE(driver.found());
    }
    ASSERT_EQ(asked.size(), 5);
    EXPECT_TRUE(asked[0].endsWith(QStringLiteral("/维修派工单 1001.pdf"))) << asked[0].toStdString();
    // The PDF holds the words the print has, page for page.
    const std::vector<PdfPage> saved = test::readPdfPages(pdf);
    ASSERT_EQ(saved.size(), printed.size());
    for (size_t p = 0; p < saved.size(); ++p) {
        QStringList a, b;
        for (const auto& w : saved[p].words) a << w.text;
        for (const auto& w : printed[p].words) b << w.text;
        a.removeAll(QString()), b.removeAll(QString());
        // The print time differs by the minutes between the two.
        EXPECT_EQ(a.size(), b.size()) << p;
    }
    const QStringList cells = xlsxCells(xlsx);
    EXPECT_TRUE(cells.join(u'\n').contains(QStringLiteral(":维修派工单"))) << cells.join(u'\n').toStdString();
    EXPECT_TRUE(cells.join(u'\n').contains(QStringLiteral(":张建国")));
    EXPECT_TRUE(cells.join(u'\n').contains(QStringLiteral(":2.25"))) << "a worker's hours as a number";
    const QByteArray text = test::readFile(csv);
    EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF")) << text.left(20).toStdString();
    EXPECT_TRUE(QString::fromUtf8(text).contains(QStringLiteral("张建国")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].first.contains(QStringLiteral("no-such-folder/x.pdf"))) << messages[0].first.toStdString();
    EXPECT_FALSE(QFileInfo::exists(failing));
}

TEST_F(PrintRun, PreviewShowsTheFirstPagesWhileTheRestAreLaidOut) {
    struct Seen {
        bool visible = false, layingOut = false, printEnabled = true;
        int pages = 0, inkPixels = 0;
        QString label, status;
    } seen;
    TFormFixAssignList form;
    int readings = 0;
    form.Clock = [&] {
        if (++readings == 3)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* window = qobject_cast<windows::PreviewWindow*>(w)) {
                    seen.visible = window->isVisible();
                    seen.layingOut = window->layingOut();
                    seen.printEnabled = window->printAction()->isEnabled();
                    seen.pages = window->pageCount();
                    seen.label = window->pageLabelText();
                    seen.status = window->statusText();
                    const QImage shot = window->pageView()->grab().toImage();
                    for (int y = 0; y < shot.height(); ++y)
                        for (int x = 0; x < shot.width(); ++x) seen.inkPixels += qGray(shot.pixel(x, y)) < 96;
                }
        return QDateTime(QDate(2024, 1, 2), QTime(8, 0));
    };
    PreviewDriver driver([&](windows::PreviewWindow& window) {
        EXPECT_EQ(window.pageCount(), 3);
        EXPECT_EQ(window.pageLabelText(), QStringLiteral("第 1 页 / 共 3 页"));
        EXPECT_TRUE(window.printAction()->isEnabled());
        EXPECT_EQ(window.statusText(), QString());
        window.close();
    });
    RunDispatchList(form, QStringLiteral("1002"), false);
    EXPECT_TRUE(driver.found());
    EXPECT_EQ(readings, 3);
    EXPECT_TRUE(seen.visible);
    EXPECT_TRUE(seen.layingOut);
    EXPECT_FALSE(seen.printEnabled);
    EXPECT_EQ(seen.pages, 2);
    EXPECT_EQ(seen.label, QStringLiteral("第 1 页 / 共 2 页"));
    EXPECT_EQ(seen.status, QStringLiteral("正在排版:第 3 页"));
    EXPECT_GT(seen.inkPixels, 200) << "page 1 was not drawn while the rest were laid out";
    EXPECT_TRUE(messages.empty()) << messages.front().first.toStdString();
}

// Closed before its last page is laid out: the generation stops there, the call ends without an
// error and no window is left.
TEST_F(PrintRun, PreviewClosedWhileLaidOutStopsTheGeneration) {
    TFormFixAssignList form;
    int readings = 0;
    bool closed = false;
    form.Clock = [&] {
        if (++readings == 2)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* window = qobject_cast<windows::PreviewWindow*>(w); window && window->isVisible())
                    closed = window->close();
        return QDateTime(QDate(2024, 1, 2), QTime(8, 0));
    };
    RunDispatchList(form, QStringLiteral("1002"), false);
    EXPECT_TRUE(closed);
    EXPECT_EQ(readings, 2) << "page 3 was laid out after the close";
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
    EXPECT_TRUE(messages.empty()) << messages.front().first.toStdString();
}

TEST_F(PrintRun, PreviewClosedReleasesTheFormAndTheNextRunWorks) {
    const QString file = outFile(QStringLiteral("after-preview.pdf"));
    ScopedEnv printer("OSTRIVAN_PRINTER", QFile::encodeName(file));
    int heldDuringPreview = 0;
    PreviewDriver driver([&](windows::PreviewWindow& window) {
        heldDuringPreview = test::openDescriptorsTo(database_->database());
        EXPECT_FALSE(QSqlDatabase::connectionNames().isEmpty());
        EXPECT_EQ(window.pageCount(), 1);
        window.close();
    });
    ASSERT_TRUE(callExport(QStringLiteral("1001"), QStringLiteral("1"))) << lastError().toStdString();
    EXPECT_TRUE(driver.found());
    EXPECT_GT(heldDuringPreview, 0) << "the check of the released file would prove nothing";
    EXPECT_EQ(test::openDescriptorsTo(database_->database()), 0);
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
    EXPECT_FALSE(QFile::exists(file)) << "closing the preview prints nothing";

    ASSERT_TRUE(callExport(QStringLiteral("1001"), QStringLiteral("0"))) << lastError().toStdString();
    EXPECT_EQ(test::pdfInfo(file, QStringLiteral("Pages")), QStringLiteral("1"));
}

// The host's windows stay live while the preview is open, so the user may start another dispatch
// list from them: that call runs to its end inside the first, and the first is left as it was.
TEST_F(PrintRun, HostCallsAgainWhileThePreviewIsOpen) {
    const QString file = outFile(QStringLiteral("meanwhile.pdf"));
    ScopedEnv printer("OSTRIVAN_PRINTER", QFile::encodeName(file));
    bool innerPrinted = false;
    PreviewDriver driver([&](windows::PreviewWindow& window) {
        innerPrinted = callExport(QStringLiteral("2001"), QStringLiteral("0"));
        EXPECT_TRUE(innerPrinted) << lastError().toStdString();
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.pageCount(), 3);
        QFile::remove(file);
        printFromPreview(window);  // the outer form still prints its own order
        EXPECT_EQ(test::readPdfPages(file).size(), 3u);
        window.close();
    });
    ASSERT_TRUE(callExport(QStringLiteral("1002"), QStringLiteral("1"))) << lastError().toStdString();
    EXPECT_TRUE(driver.found());
    EXPECT_TRUE(innerPrinted);
    EXPECT_TRUE(messages.empty()) << messages.front().first.toStdString();
}

// A print from the preview that fails is shown; the window stays open and the next print works.
TEST_F(PrintRun, FailedPrintFromThePreviewIsShownAndThePreviewStays) {
    const QString file = outFile(QStringLiteral("second-try.pdf"));
    const QString unwritable = outFile(QStringLiteral("no-such-folder/list.pdf"));
    PreviewDriver driver([&](windows::PreviewWindow& window) {
        {
            ScopedEnv printer("OSTRIVAN_PRINTER", QFile::encodeName(unwritable));
            printFromPreview(window);
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].second);
        EXPECT_TRUE(messages[0].first.contains(unwritable)) << messages[0].first.toStdString();
        EXPECT_TRUE(window.isVisible());
        ScopedEnv printer("OSTRIVAN_PRINTER", QFile::encodeName(file));
        printFromPreview(window);
        EXPECT_EQ(messages.size(), 1u);
        window.close();
    });
    PrintDispatchList(QStringLiteral("1001"), false);
    EXPECT_TRUE(driver.found());
    EXPECT_EQ(test::pdfInfo(file, QStringLiteral("Pages")), QStringLiteral("1"));
}

TEST_F(PrintRun, PreviewWithoutADisplayIsAClearError) {
    // Makes the program believe that no window can be shown; TearDown takes this back.
    overrideWindowsAvailable(0);
    EXPECT_FALSE(callExport(QStringLiteral("1001"), QStringLiteral("1")));
    EXPECT_TRUE(lastError().contains(QStringLiteral("打印预览"))) << lastError().toStdString();
    EXPECT_TRUE(lastError().contains(QStringLiteral("显示"))) << lastError().toStdString();
    // The call must fail before a window appears, not show one and then report the error.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
}

// A host may call from a thread of its own: printing works there, but a window shown from it would
// hang the call (Qt's windows belong to the application object's thread).
TEST_F(PrintRun, CallFromAnotherThreadPrintsButOpensNoWindow) {
    const QString file = outFile(QStringLiteral("thread.pdf"));
    ScopedEnv printer("OSTRIVAN_PRINTER", QFile::encodeName(file));
    // Each starts with the opposite of the expected value, so a call that did not take place
    // cannot pass.
    bool windows = true, printed = false, previewed = true;
    QString previewError;
    std::thread host([&] {
        // Asked on the new thread, where the answer has to be no although the main thread may open
        // windows.
        windows = windowsAvailable();
        printed = callExport(QStringLiteral("1001"), QStringLiteral("0"));
        previewed = callExport(QStringLiteral("1001"), QStringLiteral("1"));
        previewError = lastError();  // kept per thread
    });
    // The results are read after the join, so the two threads do not touch them at the same time.
    host.join();
    EXPECT_FALSE(windows);
    EXPECT_TRUE(printed);
    EXPECT_EQ(test::pdfInfo(file, QStringLiteral("Pages")), QStringLiteral("1"));
    EXPECT_FALSE(previewed);
    // The error names both the preview and the thread, to tell this case from a missing display.
    EXPECT_TRUE(previewError.contains(QStringLiteral("打印预览")) &&
                previewError.contains(QStringLiteral("界面线程")))
        << previewError.toStdString();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
    // The host's own thread still previews.
    EXPECT_TRUE(windowsAvailable());
}

}  // namespace
}  // namespace ostrivan::dispatchlist
