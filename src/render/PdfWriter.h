/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

#include "engine/Document.h"
#include "render/PdfObjects.h"

class QIODevice;

namespace ostrivan::render {

class PdfFile;

// A PDF made page after page, while the pages are laid out: each page's objects go to the sink
// as it is added (numbered in that order), the fonts (subsets of the glyphs the pages showed),
// pictures, page tree, catalog and info at finish. The same pages give the same bytes as
// writePdf, the creation date aside.
class PdfStream {
public:
    PdfStream(const QString& title, PdfSink sink);
    ~PdfStream();
    PdfStream(const PdfStream&) = delete;
    PdfStream& operator=(const PdfStream&) = delete;

    // Page `index` of `document` as the file's next page. False when a face of its text cannot
    // be embedded here: the file cannot be finished then, and must be made through Qt
    // (writePdfThroughQt). Throws what the sink throws.
    bool addPage(const engine::Document& document, int index);
    // `page` as the file's next page, with `document`'s fonts and pictures (a page kept apart
    // from it, read back from an engine::PageStore).
    bool addPage(const engine::Document& document, const engine::Page& page);
    // Forgets what was kept for text runs that only the stream still holds (those of pages whose
    // items have been freed since), so no later run can be taken for one at the same address.
    void releaseUnheld();
    // Ends the file; `document` holds the fonts and pictures of the pages added. Throws when no
    // page was added.
    void finish(const engine::Document& document);

private:
    std::unique_ptr<PdfFile> file_;
};

using engine::PageAt;

// All pages of `document` as a PDF handed to `sink`; false when a face cannot be embedded here
// (some of the file may have gone to the sink by then). Throws when there are no pages.
bool writePdfPages(const engine::Document& document, const QString& title, const PdfSink& sink);
// The same for `count` pages read one at a time (`pageAt(0)` first), with `frame`'s set-up, fonts
// and pictures: what is held is the page being written, whatever the count.
bool writePdfPages(const engine::Document& frame, int count, const PageAt& pageAt, const QString& title,
                   const PdfSink& sink);

// All pages of `document` as a PDF written to `out`: fonts embedded as subsets of the faces the
// text was shaped in, text extractable. The faces are read once per process, so a repeated
// print pays only for its own glyphs. Throws when there are no pages or `out` does not take
// the file.
void writePdf(const engine::Document& document, QIODevice& out, const QString& title);
// The same file as bytes, without a second copy of it.
QByteArray pdfOf(const engine::Document& document, const QString& title);

// The same pages through Qt's PDF engine (QPdfWriter), which embeds any face Qt can draw;
// writePdf falls back on it for a face it cannot embed itself.
void writePdfThroughQt(const engine::Document& document, QIODevice& out, const QString& title);
void writePdfThroughQt(const engine::Document& frame, int count, const PageAt& pageAt, QIODevice& out,
                       const QString& title);

}  // namespace ostrivan::render
