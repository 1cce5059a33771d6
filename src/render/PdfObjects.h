/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "render/ObjectOffsets.h"

namespace ostrivan::render {

namespace pdf {

// Figures with at most three decimals, the way PDF wants them (no exponent).
void num(QByteArray& out, double v);
// Four upper-case hex digits of the low 16 bits of `v`.
void hex16(QByteArray& out, quint32 v);
// A text string in UTF-16BE with its byte order mark, as a hex string.
QByteArray textString(const QString& text);

}  // namespace pdf

// Where a PDF file's bytes go as they are made: each chunk in turn, the file's start first. It
// throws when it cannot take them (a full disk, a closed device), which ends the file.
using PdfSink = std::function<void(const char* data, qsizetype size)>;

// The numbered objects of one PDF file, written one after the other, with the offset of each for
// the cross-reference table; streams are deflated. The bytes go to the sink in chunks as objects
// are ended, so a file of any length takes a chunk's memory.
class PdfObjects {
public:
    // `title` names the file in errors.
    PdfObjects(const QString& title, PdfSink sink);
    ~PdfObjects();
    PdfObjects(const PdfObjects&) = delete;
    PdfObjects& operator=(const PdfObjects&) = delete;

    // The bytes not yet handed to the sink, to append an object's body to between begin and end.
    QByteArray& bytes() { return file_; }
    // Makes room for `count` more object numbers; returns the first.
    int add(int count);
    // The number the next add returns.
    int size() const { return offsets_.size(); }

    void begin(int object);
    void end();
    // A whole stream object: `extra` goes into its dictionary after /Filter.
    void stream(int object, const QByteArray& extra, const QByteArray& data);
    // Hands the bytes made so far to the sink once they fill a chunk (end does so too).
    void handOut() { flush(false); }
    // The cross-reference table and the trailer (catalog 1, info 3), and the last bytes handed over.
    void finish();

private:
    class Deflater;
    // Hands the bytes made so far to the sink once they fill a chunk (or all of them, `all`).
    void flush(bool all);
    QString title_;
    PdfSink sink_;
    qsizetype written_ = 0;  // bytes the sink has taken
    QByteArray file_;
    std::unique_ptr<Deflater> deflater_;
    QByteArray packed_;
    ObjectOffsets offsets_;
};

}  // namespace ostrivan::render
