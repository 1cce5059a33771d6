// SPDX-License-Identifier: Apache-2.0
#include "app/GbkText.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace ostrivan {

namespace {

// glibc iconv reports bad sequences exactly, unlike the ICU decoder (which maps 0xFF silently).
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    // Not copyable: two owners would close the same descriptor twice.
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

}  // namespace

QString fromGbk(std::string_view bytes) {
    if (bytes.empty()) return {};
    Iconv cv("UTF-8", "GBK");
    // Without a converter each byte becomes one Latin-1 character, so nothing is dropped.
    if (!cv.ok()) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Three output bytes for each input byte is enough, as even the single byte 0x80 becomes a
    // three-byte euro sign.
    std::vector<char> out(bytes.size() * 3 + 8);
    QByteArray utf8;
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* o = out.data();
        size_t oLeft = out.size();
        size_t r = iconv(cv.get(), &in, &inLeft, &o, &oLeft);
        utf8.append(out.data(), static_cast<qsizetype>(o - out.data()));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or a cut sequence at the end: one replacement character, then go on.
            utf8.append("\xEF\xBF\xBD");
            // Only one byte is skipped, so the next is read afresh: 41 FF 42 gives A, U+FFFD, B.
            // The call with null buffers then resets the converter's state.
            ++in;
            --inLeft;
            iconv(cv.get(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return QString::fromUtf8(utf8);
}

bool isValidGbk(std::string_view bytes) {
    if (bytes.empty()) return true;
    Iconv cv("UTF-8", "GBK");
    if (!cv.ok()) return false;
    std::vector<char> out(bytes.size() * 3 + 8);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* o = out.data();
    size_t oLeft = out.size();
    // The buffer has room for the worst case, so a failure here means bad or cut input, not lack
    // of space.
    return iconv(cv.get(), &in, &inLeft, &o, &oLeft) != static_cast<size_t>(-1);
}

QByteArray toGbk(const QString& text) {
    if (text.isEmpty()) return {};
    Iconv cv("GBK", "UTF-8");
    QByteArray utf8 = text.toUtf8();
    if (!cv.ok()) return utf8;
    std::vector<char> out(static_cast<size_t>(utf8.size()) * 2 + 8);
    QByteArray gbk;
    char* in = utf8.data();
    size_t inLeft = static_cast<size_t>(utf8.size());
    while (inLeft > 0) {
        char* o = out.data();
        size_t oLeft = out.size();
        size_t r = iconv(cv.get(), &in, &inLeft, &o, &oLeft);
        gbk.append(out.data(), static_cast<qsizetype>(o - out.data()));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // Skip the whole UTF-8 sequence of the character GBK lacks.
            unsigned char lead = static_cast<unsigned char>(*in);
            // The lead byte tells the length of the sequence: U+00DF is C3 9F, so two bytes are
            // skipped and one '?' is written, not one for each byte.
            size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (len > inLeft) len = inLeft;
            in += len;
            inLeft -= len;
            gbk.append('?');
            iconv(cv.get(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return gbk;
}

}  // namespace ostrivan
