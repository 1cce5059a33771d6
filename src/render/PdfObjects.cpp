// SPDX-License-Identifier: Apache-2.0
#include "render/PdfObjects.h"

#include <charconv>
#include <cmath>
#include <cstdio>


#include <libdeflate.h>

#include "app/Error.h"

namespace ostrivan::render {

namespace pdf {

void num(QByteArray& out, double v) {
    char buf[32];
    char* end = buf;
    long long m = std::llround(v * 1000);
    if (m < 0) {
        *end++ = '-';
        m = -m;
    }
    end = std::to_chars(end, buf + 24, m / 1000).ptr;
    if (const int frac = int(m % 1000)) {
        *end++ = '.';
        *end++ = char('0' + frac / 100);
        *end++ = char('0' + frac / 10 % 10);
        *end++ = char('0' + frac % 10);
        while (end[-1] == '0') --end;
    }
    out.append(buf, end - buf);
}

void hex16(QByteArray& out, quint32 v) {
    static const char digits[] = "0123456789ABCDEF";
    const char text[4] = {digits[(v >> 12) & 15], digits[(v >> 8) & 15], digits[(v >> 4) & 15],
                          digits[v & 15]};
    out.append(text, 4);
}

QByteArray textString(const QString& text) {
    QByteArray out("<FEFF");
    for (QChar c : text) hex16(out, c.unicode());
    out.append('>');
    return out;
}

}  // namespace pdf

// libdeflate's compressor, made once per file: whole buffers, in zlib format as /FlateDecode
// wants it. Its fastest level makes the 1,005-page order's file 5 % larger than zlib's default
// level did, in a third of the time.
class PdfObjects::Deflater {
public:
    Deflater() : compressor_(libdeflate_alloc_compressor(1)) {}
    ~Deflater() {
        if (compressor_) libdeflate_free_compressor(compressor_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // The zlib stream of data, in out; false when there is no memory for it.
    bool deflate(const QByteArray& data, QByteArray& out) {
        if (!compressor_) return false;
        const size_t in = size_t(data.size());
        out.resize(qsizetype(libdeflate_zlib_compress_bound(compressor_, in)));
        const size_t written =
            libdeflate_zlib_compress(compressor_, data.constData(), in, out.data(), size_t(out.size()));
        if (written == 0) return false;
        out.resize(qsizetype(written));
        return true;
    }

private:
    libdeflate_compressor* compressor_;
};

namespace {
// What is handed to the sink at a time: large enough that the sink's calls cost nothing beside
// the page contents, small beside the memory of a page's items.
constexpr qsizetype kChunk = 256 * 1024;
}  // namespace

PdfObjects::PdfObjects(const QString& title, PdfSink sink)
    : title_(title), sink_(std::move(sink)), deflater_(std::make_unique<Deflater>()) {
    file_.reserve(kChunk + 64 * 1024);
    file_.append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

PdfObjects::~PdfObjects() = default;

int PdfObjects::add(int count) {
    return offsets_.add(count);
}

void PdfObjects::begin(int object) {
    offsets_.set(object, qint64(written_ + file_.size()));
    file_.append(QByteArray::number(object)).append(" 0 obj\n");
}

void PdfObjects::end() {
    file_.append("\nendobj\n");
    flush(false);
}

void PdfObjects::flush(bool all) {
    if (file_.isEmpty() || (!all && file_.size() < kChunk)) return;
    sink_(file_.constData(), file_.size());
    written_ += file_.size();
    file_.resize(0);  // keeps the capacity for the next chunk
}

void PdfObjects::stream(int object, const QByteArray& extra, const QByteArray& data) {
    if (!deflater_->deflate(data, packed_))
        throw Error(QStringLiteral("PDF“%1”无法压缩: 内存不足").arg(title_));
    begin(object);
    file_.append("<< /Length ").append(QByteArray::number(packed_.size()));
    file_.append(" /Filter /FlateDecode").append(extra).append(" >>\nstream\n");
    file_.append(packed_).append("\nendstream");
    end();
}

void PdfObjects::finish() {
    const qsizetype xref = written_ + file_.size();
    file_.append("xref\n0 ").append(QByteArray::number(offsets_.size())).append('\n');
    file_.append("0000000000 65535 f \n");
    for (int i = 1; i < offsets_.size(); ++i) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offsets_.at(i)));
        file_.append(entry, 20);
        if (file_.size() >= kChunk) flush(true);
    }
    file_.append("trailer\n<< /Size ").append(QByteArray::number(offsets_.size()));
    file_.append(" /Root 1 0 R /Info 3 0 R >>\nstartxref\n").append(QByteArray::number(xref));
    file_.append("\n%%EOF\n");
    flush(true);
}

}  // namespace ostrivan::render
