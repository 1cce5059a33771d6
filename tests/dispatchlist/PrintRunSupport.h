/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

namespace ostrivan::test {

// One word of a printed page as pdftotext -bbox finds it, in millimetres from the paper's
// top-left corner.
struct PdfWord {
    QString text;
    QRectF box;
};

struct PdfPage {
    double widthMm = 0, heightMm = 0;
    std::vector<PdfWord> words;

    // Words whose middle lies in `boxMm`, left to right and top to bottom, joined by blanks.
    QString textIn(const QRectF& boxMm) const;
    // The page's text lines from `fromYMm` down: words of one row (tops within 1 mm) joined
    // by blanks, left to right; each line's top in `tops` when given.
    QStringList linesBelow(double fromYMm, std::vector<double>* tops = nullptr) const;
};

// The pages of a PDF file read back with poppler; empty when pdftotext fails.
std::vector<PdfPage> readPdfPages(const QString& file);

// The demo database with two more orders, in a folder of its own: 2001 has one worker and two
// materials, 2002 a NULL assign_dt (dated, with a worker, without materials), 2003 nine workers
// and two materials (page 1 has room for the material headings but not for a row with them).
// The data link
// file drive_c/valmo/orbeck.UDL points at that copy.
class PrintRunDatabase {
public:
    explicit PrintRunDatabase(const QString& folder);
    QString database() const { return folder_ + QStringLiteral("/maint.db"); }
    QString driveC() const { return folder_ + QStringLiteral("/drive_c"); }
    QString dataLinkFile() const { return driveC() + QStringLiteral("/valmo/orbeck.UDL"); }

private:
    QString folder_;
};

// Runs SQL on a database file with the real sqlite3 shell (fails the test on error).
void runSql(const QString& database, const QString& sql);

// The newest job of a CUPS queue (all jobs, finished ones too), 0 when there is none.
int newestJob(const QString& queue);

// How many of this process's open file descriptors lead to `path`.
int openDescriptorsTo(const QString& path);

}  // namespace ostrivan::test
