// SPDX-License-Identifier: Apache-2.0
#include "data/TextBlocks.h"

#include <QStringEncoder>

#include <libdeflate.h>

#include <cstring>
#include <memory>

#include "app/Error.h"

namespace ostrivan::data {

namespace {

// One compressor and one decompressor per thread: the rows of every query share them. The
// fastest level: the names a block holds repeat their own patterns, which it finds as well as
// the slower ones (and a print reads its rows far more often than it stores them).
struct Deflater {
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor{
        libdeflate_alloc_compressor(1), &libdeflate_free_compressor};
    std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> decompressor{
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor};
};

Deflater& deflater() {
    thread_local Deflater d;
    if (!d.compressor || !d.decompressor) throw Error(QStringLiteral("内存不足,无法保存查询的行"));
    return d;
}

// A text's entry: its size in bytes and whether they are UTF-16 (low bit), as 7-bit groups, the
// lowest first, then the bytes.
void putEntry(QByteArray& to, const QString& text) {
    const bool wide = !text.isValidUtf16();
    // The UTF-8 goes through one buffer a thread, so a text takes no list of its own on the way.
    thread_local QByteArray utf8;
    const char* bytes = reinterpret_cast<const char*>(text.utf16());
    qsizetype size = text.size() * 2;
    if (!wide) {
        QStringEncoder encoder(QStringEncoder::Utf8);
        utf8.resize(encoder.requiredSpace(text.size()));
        size = encoder.appendToBuffer(utf8.data(), text) - utf8.data();
        bytes = utf8.constData();
    }
    quint64 header = (quint64(size) << 1) | (wide ? 1 : 0);
    do {
        const auto low = quint8(header & 0x7f);
        header >>= 7;
        to.append(char(header ? low | 0x80 : low));
    } while (header);
    to.append(bytes, size);
}

// The start of each entry of `texts`.
void findStarts(const QByteArray& texts, std::vector<quint32>& starts) {
    starts.clear();
    const auto* bytes = reinterpret_cast<const quint8*>(texts.constData());
    for (size_t at = 0, size = size_t(texts.size()); at < size;) {
        starts.push_back(quint32(at));
        quint64 header = 0;
        for (unsigned shift = 0; at < size; shift += 7) {
            const quint8 b = bytes[at++];
            header |= quint64(b & 0x7f) << shift;
            if (!(b & 0x80)) break;
        }
        at += size_t(header >> 1);
    }
}

QString entryAt(const QByteArray& texts, quint32 start) {
    const auto* bytes = reinterpret_cast<const quint8*>(texts.constData());
    size_t at = start;
    quint64 header = 0;
    for (unsigned shift = 0;; shift += 7) {
        const quint8 b = bytes[at++];
        header |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80)) break;
    }
    const auto size = qsizetype(header >> 1);
    if (size == 0) return QStringLiteral("");  // text, not NULL
    const char* text = texts.constData() + at;
    if (header & 1) {
        QString wide(size / 2, Qt::Uninitialized);
        std::memcpy(wide.data(), text, size_t(size));
        return wide;
    }
    return QString::fromUtf8(text, size);
}

}  // namespace

void TextBlocks::append(const QString& text) {
    openStarts_.push_back(quint32(open_.size()));
    putEntry(open_, text);
    ++size_;
    if (openStarts_.size() == kRows) closeBlock();
}

void TextBlocks::closeBlock() {
    Deflater& d = deflater();
    const auto raw = size_t(open_.size());
    QByteArray deflated(qsizetype(libdeflate_deflate_compress_bound(d.compressor.get(), raw)),
                        Qt::Uninitialized);
    const size_t n = libdeflate_deflate_compress(d.compressor.get(), open_.constData(), raw, deflated.data(),
                                                 size_t(deflated.size()));
    Block block;
    if (n > 0 && n < raw) {
        block.bytes = QByteArray(deflated.constData(), qsizetype(n));
        block.raw = quint32(raw);
    } else {
        block.bytes = open_;
    }
    blocks_.push_back(std::move(block));
    open_.clear();
    openStarts_.clear();
}

const QByteArray& TextBlocks::texts(size_t block, const std::vector<quint32>** starts) const {
    if (block == blocks_.size()) {
        *starts = &openStarts_;
        return open_;
    }
    if (cached_ != qsizetype(block)) {
        const Block& b = blocks_[block];
        cached_ = -1;
        if (b.raw == 0) {
            cachedTexts_ = b.bytes;
        } else {
            cachedTexts_.resize(qsizetype(b.raw));
            size_t got = 0;
            if (libdeflate_deflate_decompress(deflater().decompressor.get(), b.bytes.constData(),
                                              size_t(b.bytes.size()), cachedTexts_.data(), b.raw,
                                              &got) != LIBDEFLATE_SUCCESS ||
                got != b.raw)
                throw Error(QStringLiteral("查询的行在内存中已损坏"));
        }
        findStarts(cachedTexts_, cachedStarts_);
        cached_ = qsizetype(block);
    }
    *starts = &cachedStarts_;
    return cachedTexts_;
}

QString TextBlocks::at(size_t row) const {
    if (row >= size_) return {};
    const std::vector<quint32>* starts = nullptr;
    const QByteArray& block = texts(row / kRows, &starts);
    return entryAt(block, (*starts)[row % kRows]);
}

void TextBlocks::clear() {
    *this = TextBlocks();
}

}  // namespace ostrivan::data
