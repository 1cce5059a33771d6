#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace ostrivan::render {

namespace pdf {

// Figures with at most three decimals, the way PDF wants them (no exponent).
void num(QByteArray& out, double v);
// Four upper-case hex digits of the low 16 bits of `v`.
void hex16(QByteArray& out, quint32 v);
// A text string in UTF-16BE with its byte order mark, as a hex string.
QByteArray textString(const QString& text);

}  // namespace pdf

// The numbered objects of one PDF file, written one after the other into the file's bytes, with
// the offset of each for the cross-reference table; streams are deflated.
class PdfObjects {
public:
    // `title` names the file in errors.
    explicit PdfObjects(const QString& title);
    ~PdfObjects();
    PdfObjects(const PdfObjects&) = delete;
    PdfObjects& operator=(const PdfObjects&) = delete;

    // The file's bytes so far, to append an object's body to between begin and end.
    QByteArray& bytes() { return file_; }
    // Makes room for `count` more object numbers; returns the first.
    int add(int count);
    // The number the next add returns.
    int size() const { return int(offsets_.size()); }

    void begin(int object);
    void end();
    // A whole stream object: `extra` goes into its dictionary after /Filter.
    void stream(int object, const QByteArray& extra, const QByteArray& data);
    // The cross-reference table and the trailer (catalog 1, info 3): the whole file, handed over.
    QByteArray finish();

private:
    class Deflater;
    QString title_;
    QByteArray file_;
    std::unique_ptr<Deflater> deflater_;
    QByteArray packed_;
    std::vector<qsizetype> offsets_{0};  // object 0 is the free list's head
};

}  // namespace ostrivan::render
