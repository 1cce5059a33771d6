// SPDX-License-Identifier: Apache-2.0
#include "PrintRunSupport.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>

#include "../data/DemoDatabase.h"
#include "TestSupport.h"

namespace ostrivan::test {

namespace {

// Gives the print tests a throwaway database to print from and ways to inspect the result. A
// PrintRunDatabase copies the demo database into the given folder, adds orders through runSql and
// writes the data link that leads to the copy. After a run, readPdfPages turns pdftotext output
// into words placed in millimetres, and the PdfPage queries rebuild text from them through
// readingOrder, since the words do not arrive in page order. The remaining helpers look at state
// outside the program's own objects: a CUPS queue's job ids and this process's open descriptors.
constexpr double kMmPerPoint = 25.4 / 72;

// The orders the demo lacks, in the demo's own tables.
const char* const kExtraOrders = R"sql(
INSERT INTO prjmaintain (id, apply_dept, maintain_typ, maintain_level, apply_item_cd, check_idea_typ,
                         begin_dt, plan_dt, assign_dt, site, apply_item, notice1, apply_oper, state) VALUES
 (2001, 'D02', '01', '1', 'A01', '1', '2024-09-02 08:00:00', '2024-09-02 16:00:00', '2024-09-01 14:05:00',
  '三号厂房 焊接工位', '焊机二次线更换', '作业前断电验电。', '钱进', '1'),
 (2002, 'D03', '02', '2', 'A02', '1', '2024-09-10 08:00:00', '2024-09-12 17:00:00', NULL,
  '装配车间 2 号线', '输送线电机保养', '待派工。', '蒋玉兰', '0'),
 (2003, 'D01', '02', '1', 'A03', '1', '2024-10-08 08:00:00', '2024-10-09 17:00:00', '2024-10-07 16:00:00',
  '动力站 水泵房', '循环水泵检修', NULL, '韦东', '1');
INSERT INTO prjrepairman (maintain_id, team, worktype, worker_nm, manhour) VALUES
 (2001, 'T02', 'W03', '冯志远', 3), (2002, 'T04', 'W04', '沈国梁', 4),
 (2003, 'T01', 'W01', '工人一', 1), (2003, 'T01', 'W01', '工人二', 2), (2003, 'T01', 'W01', '工人三', 3),
 (2003, 'T01', 'W01', '工人四', 4), (2003, 'T01', 'W01', '工人五', 5), (2003, 'T01', 'W01', '工人六', 6),
 (2003, 'T01', 'W01', '工人七', 7), (2003, 'T01', 'W01', '工人八', 8), (2003, 'T01', 'W01', '工人九', 9);
INSERT INTO prjmaterial (maintain_id, team, material_id, material_nm, material_nums, amount) VALUES
 (2001, 'T02', 'HJ-0101', '焊条 J422', 5, 60), (2001, 'T02', 'QG-0002', '切割片 100mm', 10, 25.5),
 (2003, 'T01', 'JF-0001', '机械密封', 1, 880), (2003, 'T01', 'ZC-6308', '轴承 6308', 2, 156);
)sql";

// The ampersand is replaced last so that no text is decoded twice: "&amp;lt;" ends as the literal
// "&lt;", whereas decoding the ampersand first would turn it into "<".
QString unescaped(QString text) {
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// Top to bottom, then left to right within a line: words whose tops lie within 1 mm of the
// line's first word belong to that line.
std::vector<const PdfWord*> readingOrder(const std::vector<PdfWord>& words) {
    std::vector<const PdfWord*> byTop;
    for (const PdfWord& w : words) byTop.push_back(&w);
    // Lines are numbered in a pass of their own because a comparator with a 1 mm tolerance would
    // not be transitive, which std::stable_sort requires.
    std::stable_sort(byTop.begin(), byTop.end(),
                     [](const PdfWord* a, const PdfWord* b) { return a->box.top() < b->box.top(); });
    std::vector<std::pair<int, const PdfWord*>> lined;
    double lineTop = 0;
    int line = -1;
    for (const PdfWord* w : byTop) {
        // The distance is measured from the line's first word, not the previous one, so a line
        // cannot drift downwards: tops of 10.0, 10.7 and 11.4 give two lines, as 11.4 is 1.4 below
        // 10.0.
        if (line < 0 || w->box.top() - lineTop > 1.0) ++line, lineTop = w->box.top();
        lined.push_back({line, w});
    }
    std::stable_sort(lined.begin(), lined.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->box.left() < b.second->box.left();
    });
    std::vector<const PdfWord*> sorted;
    for (const auto& [l, w] : lined) sorted.push_back(w);
    return sorted;
}

}  // namespace

// The ASSERT macros leave only this function, so a caller goes on after a failed script. With
// -bail the shell stops at the first SQL error, and closing its input lets it finish.
void runSql(const QString& database, const QString& sql) {
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), database});
    shell.write(sql.toUtf8());
    shell.closeWriteChannel();
    ASSERT_TRUE(shell.waitForFinished(30000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
}

QString PdfPage::textIn(const QRectF& boxMm) const {
    QStringList found;
    for (const PdfWord* w : readingOrder(words))
        if (boxMm.contains(w->box.center())) found << w->text;
    return found.join(u' ');
}

// Words are kept or dropped by their middle, but lines are told apart by their tops. Tops are
// appended to the vector, so pass an empty one if its indexes are to match the returned lines.
QStringList PdfPage::linesBelow(double fromYMm, std::vector<double>* tops) const {
    QStringList lines;
    double lineTop = -100;
    for (const PdfWord* w : readingOrder(words)) {
        if (w->box.center().y() < fromYMm) continue;
        // The difference is taken as absolute because the leftmost word comes first and may sit
        // lower than its neighbours: a top of 10.9 followed by 10.0 is still one line, reported at
        // 10.9.
        if (lines.isEmpty() || std::abs(w->box.top() - lineTop) > 1.0) {
            lines << w->text;
            lineTop = w->box.top();
            if (tops) tops->push_back(lineTop);
        } else {
            lines.last() += u' ' + w->text;
        }
    }
    return lines;
}

std::vector<PdfPage> readPdfPages(const QString& file) {
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    if (!text.waitForFinished(30000) || text.exitCode() != 0) return {};
    const QString html = QString::fromUtf8(text.readAllStandardOutput());
    static const QRegularExpression page(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">"));
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    std::vector<PdfPage> pages;
    for (const QString& chunk : html.split(QStringLiteral("</page>"))) {
        const QRegularExpressionMatch p = page.match(chunk);
        // The piece after the last closing tag holds no page element and is skipped here.
        if (!p.hasMatch()) continue;
        PdfPage out;
        // PDF points become millimetres: a width of 595.28 points gives 210 mm.
        out.widthMm = p.captured(1).toDouble() * kMmPerPoint;
        out.heightMm = p.captured(2).toDouble() * kMmPerPoint;
        for (auto it = word.globalMatch(chunk, p.capturedEnd()); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QPointF topLeft(m.captured(1).toDouble() * kMmPerPoint,
                                  m.captured(2).toDouble() * kMmPerPoint);
            const QPointF bottomRight(m.captured(3).toDouble() * kMmPerPoint,
                                      m.captured(4).toDouble() * kMmPerPoint);
            out.words.push_back({unescaped(m.captured(5)), QRectF(topLeft, bottomRight)});
        }
        pages.push_back(std::move(out));
    }
    return pages;
}

PrintRunDatabase::PrintRunDatabase(const QString& folder) : folder_(folder) {
    // QFile::copy does not overwrite, so a copy left from before has to go first.
    QFile::remove(database());
    if (!QFile::copy(demoDatabase(), database())) {
        ADD_FAILURE() << "cannot copy the demo database to " << database().toStdString();
        return;
    }
    // The copy takes over the source's permissions; a read-only demo file would otherwise make the
    // inserts fail.
    QFile::setPermissions(database(), QFile::ReadOwner | QFile::WriteOwner);
    runSql(database(), QString::fromUtf8(kExtraOrders));
    QString quoted = database();
    // Quotes inside the quoted Data Source value are doubled, so a"b is written as "a""b".
    quoted.replace(u'"', QStringLiteral("\"\""));
    writeDataLink(dataLinkFile(), QStringLiteral("Provider=SQLite;Data Source=\"%1\"").arg(quoted));
}

int newestJob(const QString& queue) {
    cups_job_t* jobs = nullptr;
    // A count of -1 marks a failed request and keeps the loop going, while 0 is a valid answer for
    // an empty queue. After 50 failures the test is marked failed and 0 is returned.
    int count = -1;
    // A server busy with other test programs may refuse a request now and then: ask again.
    for (int attempt = 0; attempt < 50 && count < 0; ++attempt) {
        if (attempt > 0) QThread::msleep(20);
        count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    }
    if (count < 0) ADD_FAILURE() << "cannot list the jobs of " << queue.toStdString() << ": " << cupsLastErrorString();
    int newest = 0;
    for (int i = 0; i < count; ++i) newest = std::max(newest, jobs[i].id);
    cupsFreeJobs(count, jobs);
    return newest;
}

int openDescriptorsTo(const QString& path) {
    // Descriptor links show resolved paths, so the path is made canonical before comparing.
    const QString target = QFileInfo(path).canonicalFilePath();
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fds.filePath(fd)) == target) ++count;
    return count;
}

}  // namespace ostrivan::test
