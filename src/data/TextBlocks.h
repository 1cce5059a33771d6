/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace ostrivan::data {

// Texts row after row, each row's exactly as given: a column of names that do not repeat, kept in
// blocks of 256 rows deflated together (in UTF-8, or in UTF-16 where a text is not valid UTF-16),
// so that such a column takes a few bytes a row. A block is inflated when one of its rows is read
// and the last one read stays at hand, so a walk over the rows inflates each block once.
class TextBlocks {
public:
    void append(const QString& text);
    QString at(size_t row) const;
    size_t size() const { return size_; }
    void clear();

private:
    static constexpr size_t kRows = 256;
    struct Block {
        QByteArray bytes;  // deflated, or as they are where deflating would not make them smaller
        quint32 raw = 0;   // the size inflated; 0 when `bytes` are as they are
    };
    void closeBlock();
    const QByteArray& texts(size_t block, const std::vector<quint32>** starts) const;

    std::vector<Block> blocks_;
    // The texts of the block being filled, and where each starts in it.
    QByteArray open_;
    std::vector<quint32> openStarts_;
    size_t size_ = 0;
    // The block read last, inflated, and where each of its texts starts.
    mutable qsizetype cached_ = -1;
    mutable QByteArray cachedTexts_;
    mutable std::vector<quint32> cachedStarts_;
};

}  // namespace ostrivan::data
