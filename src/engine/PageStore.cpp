// SPDX-License-Identifier: Apache-2.0
#include "engine/PageStore.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "app/AnonymousFile.h"
#include "app/Error.h"

namespace ostrivan::engine {

namespace {

// Runs kept once for all pages; beyond it a run repeated on pages goes into each page.
constexpr size_t kMaxSharedRuns = 8192;
// Pages read back and kept at hand (a preview shows a few at once and pages back and forth).
constexpr size_t kRecentPages = 12;

void putVarint(QByteArray& out, quint64 v) {
    while (v >= 0x80) {
        out.append(char((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

void putSigned(QByteArray& out, qint64 v) {
    putVarint(out, (quint64(v) << 1) ^ quint64(v >> 63));
}

void putFloat(QByteArray& out, float f) {
    char bytes[sizeof f];
    std::memcpy(bytes, &f, sizeof f);
    out.append(bytes, sizeof f);
}

void putText(QByteArray& out, const QString& text) {
    putVarint(out, quint64(text.size()));
    out.append(reinterpret_cast<const char*>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
}

// Reads what the put functions wrote; a page that does not read back whole is an error (the
// temporary file was changed under us, or a fault of ours), never a wrong page.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : p_(bytes.constData()), end_(p_ + bytes.size()) {}

    quint64 varint() {
        quint64 v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            need(1);
            const auto byte = static_cast<unsigned char>(*p_++);
            v |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80)) return v;
        }
        broken();
    }
    qint64 signedValue() {
        const quint64 v = varint();
        return qint64(v >> 1) ^ -qint64(v & 1);
    }
    float floatValue() {
        need(sizeof(float));
        float f = 0;
        std::memcpy(&f, p_, sizeof f);
        p_ += sizeof f;
        return f;
    }
    unsigned char byte() {
        need(1);
        return static_cast<unsigned char>(*p_++);
    }
    quint32 u32() {
        need(4);
        quint32 v = 0;
        std::memcpy(&v, p_, 4);
        p_ += 4;
        return v;
    }
    QString text() {
        const quint64 n = varint();
        if (n > quint64(end_ - p_) / sizeof(QChar)) broken();
        QString s(reinterpret_cast<const QChar*>(p_), qsizetype(n));
        p_ += n * sizeof(QChar);
        return s;
    }
    bool atEnd() const { return p_ == end_; }

    [[noreturn]] static void broken() { throw Error(QStringLiteral("暂存的报表页面读不回来(临时文件已损坏)")); }

private:
    void need(size_t n) const {
        if (size_t(end_ - p_) < n) broken();
    }
    const char* p_;
    const char* end_;
};

size_t runBytes(const TextRun& run) {
    size_t bytes = sizeof(TextRun) + run.lines.size() * sizeof(TextLine);
    for (const TextLine& line : run.lines) bytes += size_t(line.text.size()) * sizeof(QChar) + 24;
    return bytes;
}

struct Deflate {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    ~Deflate() {
        libdeflate_free_compressor(compressor);
        libdeflate_free_decompressor(decompressor);
    }
};

Deflate& deflater() {
    // One per thread: a store is used on one thread, but stores of other threads may exist.
    thread_local Deflate d;
    return d;
}

}  // namespace

PageStore::PageStore(size_t memoryBudget) : budget_(memoryBudget) {}

PageStore::~PageStore() = default;

size_t PageStore::estimate(const Page& page) {
    size_t bytes = sizeof(Page) + page.items.capacity() * sizeof(Item) +
                   page.bands.capacity() * sizeof(PlacedBand) + page.symbols.capacity() * sizeof(Symbol) +
                   page.symbolBars.capacity() * sizeof(SymbolBar);
    std::unordered_set<const TextRun*> runs;
    for (const Item& item : page.items)
        if (item.text && runs.insert(item.text.get()).second) bytes += runBytes(*item.text);
    return bytes;
}

void PageStore::add(Page&& page) {
    // A run shown on a second page while still alive is one of those every page repeats.
    std::unordered_set<const TextRun*> onPage;
    for (const Item& item : page.items) {
        if (!item.text || !onPage.insert(item.text.get()).second) continue;
        Seen& seen = seen_[item.text.get()];
        const std::shared_ptr<const TextRun> alive = seen.run.lock();
        if (alive != item.text) {
            seen = Seen{item.text, -1};
            continue;
        }
        if (seen.shared < 0 && shared_.size() < kMaxSharedRuns) {
            seen.shared = int(shared_.size());
            shared_.push_back(item.text);
            sharedBytes_ += runBytes(*item.text);
        }
    }
    // Runs no page holds any more cannot come again under their address; looked for once the
    // map has doubled, as the pages kept as they are hold many alive.
    if (seen_.size() > 2 * seenAfterPrune_ + 4096) {
        for (auto it = seen_.begin(); it != seen_.end();)
            it = it->second.run.expired() ? seen_.erase(it) : std::next(it);
        seenAfterPrune_ = seen_.size();
    }
    Entry entry;
    entry.bytes = estimate(page);
    entry.held = std::make_shared<Page>(std::move(page));
    page = Page{};
    heldBytes_ += entry.bytes;
    pages_.push_back(std::move(entry));
    spill();
}

void PageStore::spill() {
    // The newest page always stays as it is: a page count may still change it.
    while (heldBytes_ > budget_ && firstHeld_ + 1 < pages_.size()) {
        Entry& entry = pages_[firstHeld_];
        writePacked(entry, *entry.held);
        heldBytes_ -= entry.bytes;
        entry.held.reset();
        ++firstHeld_;
    }
}

int PageStore::nameId(const QString& name) {
    if (const auto found = nameIds_.find(name); found != nameIds_.end()) return found->second;
    const int id = int(names_.size());
    names_.push_back(name);
    nameIds_.emplace(name, id);
    return id;
}

void PageStore::writePacked(Entry& entry, const Page& page) {
    const QByteArray packed = pack(page);
    Deflate& d = deflater();
    QByteArray deflated(qsizetype(libdeflate_deflate_compress_bound(d.compressor, size_t(packed.size()))),
                        Qt::Uninitialized);
    const size_t n = libdeflate_deflate_compress(d.compressor, packed.constData(), size_t(packed.size()),
                                                 deflated.data(), size_t(deflated.size()));
    if (n == 0) throw Error(QStringLiteral("报表页面无法压缩暂存"));
    deflated.truncate(qsizetype(n));
    writeFile(deflated, fileEnd_);
    entry.offset = fileEnd_;
    entry.size = quint32(packed.size());
    entry.packedSize = quint32(n);
    fileEnd_ += qint64(n);
}

QByteArray PageStore::pack(const Page& page) {
    QByteArray out;
    out.reserve(qsizetype(64 + page.items.size() * 24));
    putVarint(out, page.bands.size());
    for (const PlacedBand& band : page.bands) {
        putVarint(out, quint64(nameId(band.name)));
        putSigned(out, band.y);
        putSigned(out, band.height);
    }
    // The page's own runs, each once, numbered in the order items first show them.
    std::unordered_map<const TextRun*, quint64> own;
    std::vector<const TextRun*> ownRuns;
    std::vector<quint64> refs;
    refs.reserve(page.items.size());
    for (const Item& item : page.items) {
        if (!item.text) {
            refs.push_back(0);
            continue;
        }
        const auto seen = seen_.find(item.text.get());
        if (seen != seen_.end() && seen->second.shared >= 0 && seen->second.run.lock() == item.text) {
            refs.push_back(quint64(seen->second.shared) * 2 + 1);
            continue;
        }
        const auto [at, added] = own.emplace(item.text.get(), ownRuns.size());
        if (added) ownRuns.push_back(item.text.get());
        refs.push_back((at->second + 1) * 2);
    }
    putVarint(out, ownRuns.size());
    for (const TextRun* run : ownRuns) {
        putVarint(out, quint64(run->font));
        const quint32 color = run->color;
        out.append(reinterpret_cast<const char*>(&color), 4);
        out.append(char(run->overflows ? 1 : 0));
        putFloat(out, run->width);
        putVarint(out, run->lines.size());
        for (const TextLine& line : run->lines) {
            putText(out, line.text);
            putFloat(out, line.x);
            putFloat(out, line.baseline);
            putFloat(out, line.width);
        }
    }
    putVarint(out, page.items.size());
    for (size_t i = 0; i < page.items.size(); ++i) {
        const Item& item = page.items[i];
        out.append(char(int(item.kind) | (item.black ? 0x10 : 0)));
        putFloat(out, item.x);
        putFloat(out, item.y);
        putFloat(out, item.w);
        putFloat(out, item.h);
        putVarint(out, quint64(qint64(item.picture) + 1));
        putVarint(out, refs[i]);
        putVarint(out, quint64(nameId(item.source)));
    }
    putVarint(out, page.symbols.size());
    for (const Symbol& symbol : page.symbols) {
        putVarint(out, quint64(symbol.width));
        putVarint(out, quint64(symbol.height));
        putVarint(out, symbol.first);
        putVarint(out, symbol.count);
        out.append(char(symbol.pattern));
        out.append(char(symbol.at));
        out.append(char(symbol.format));
    }
    putVarint(out, page.symbolBars.size());
    for (const SymbolBar& bar : page.symbolBars)
        for (const std::uint16_t v : {bar.x, bar.y, bar.w, bar.h}) putVarint(out, v);
    return out;
}

Page PageStore::unpack(const QByteArray& bytes) const {
    Reader in(bytes);
    Page page;
    auto name = [&](quint64 id) -> const QString& {
        if (id >= names_.size()) Reader::broken();
        return names_[size_t(id)];
    };
    page.bands.resize(size_t(in.varint()));
    for (PlacedBand& band : page.bands) {
        band.name = name(in.varint());
        band.y = int(in.signedValue());
        band.height = int(in.signedValue());
    }
    std::vector<std::shared_ptr<const TextRun>> own(size_t(in.varint()));
    for (std::shared_ptr<const TextRun>& slot : own) {
        auto run = std::make_shared<TextRun>();
        run->font = int(in.varint());
        run->color = in.u32();
        run->overflows = in.byte() != 0;
        run->width = in.floatValue();
        run->lines.resize(size_t(in.varint()));
        for (TextLine& line : run->lines) {
            line.text = in.text();
            line.x = in.floatValue();
            line.baseline = in.floatValue();
            line.width = in.floatValue();
        }
        slot = std::move(run);
    }
    page.items.resize(size_t(in.varint()));
    for (Item& item : page.items) {
        const unsigned char kind = in.byte();
        if ((kind & 0x0f) > int(ItemKind::Symbol)) Reader::broken();
        item.kind = ItemKind(kind & 0x0f);
        item.black = (kind & 0x10) != 0;
        item.x = in.floatValue();
        item.y = in.floatValue();
        item.w = in.floatValue();
        item.h = in.floatValue();
        item.picture = int(qint64(in.varint()) - 1);
        const quint64 ref = in.varint();
        if (ref & 1) {
            if (ref / 2 >= shared_.size()) Reader::broken();
            item.text = shared_[size_t(ref / 2)];
        } else if (ref) {
            if (ref / 2 - 1 >= own.size()) Reader::broken();
            item.text = own[size_t(ref / 2 - 1)];
        }
        item.source = name(in.varint());
    }
    const quint64 symbols = in.varint();
    if (symbols > quint64(bytes.size())) Reader::broken();
    page.symbols.resize(size_t(symbols));
    for (Symbol& symbol : page.symbols) {
        symbol.width = int(in.varint());
        symbol.height = int(in.varint());
        symbol.first = quint32(in.varint());
        symbol.count = quint32(in.varint());
        symbol.pattern = in.byte();
        symbol.at = in.byte();
        symbol.format = in.byte();
    }
    const quint64 bars = in.varint();
    if (bars > quint64(bytes.size())) Reader::broken();
    page.symbolBars.resize(size_t(bars));
    for (SymbolBar& bar : page.symbolBars)
        for (std::uint16_t* v : {&bar.x, &bar.y, &bar.w, &bar.h}) *v = std::uint16_t(in.varint());
    for (const Item& item : page.items)
        if (item.kind == ItemKind::Symbol &&
            (item.picture < 0 || size_t(item.picture) >= page.symbols.size()))
            Reader::broken();
    if (!in.atEnd()) Reader::broken();
    return page;
}

void PageStore::writeFile(const QByteArray& bytes, qint64 at) {
    if (!file_) file_ = std::make_unique<AnonymousFile>(QStringLiteral("暂存报表页面"));
    file_->write(at, bytes.constData(), bytes.size());
}

QByteArray PageStore::readFile(qint64 at, qint64 size) const {
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (!file_ || !file_->read(at, bytes.data(), size)) Reader::broken();
    return bytes;
}

std::shared_ptr<const Page> PageStore::page(int index) const {
    const Entry& entry = pages_.at(size_t(index));
    if (entry.held) return entry.held;
    for (size_t i = 0; i < recent_.size(); ++i)
        if (recent_[i].first == index) {
            std::rotate(recent_.begin(), recent_.begin() + std::ptrdiff_t(i), recent_.begin() + std::ptrdiff_t(i) + 1);
            return recent_.front().second;
        }
    const QByteArray deflated = readFile(entry.offset, entry.packedSize);
    QByteArray packed(qsizetype(entry.size), Qt::Uninitialized);
    size_t out = 0;
    if (libdeflate_deflate_decompress(deflater().decompressor, deflated.constData(), size_t(deflated.size()),
                                      packed.data(), size_t(packed.size()), &out) != LIBDEFLATE_SUCCESS ||
        out != size_t(packed.size()))
        Reader::broken();
    auto page = std::make_shared<const Page>(unpack(packed));
    recent_.insert(recent_.begin(), {index, page});
    if (recent_.size() > kRecentPages) recent_.pop_back();
    return page;
}

void PageStore::replaceItems(int index, size_t first, size_t count, std::vector<Item> items) {
    Entry& entry = pages_.at(size_t(index));
    std::shared_ptr<Page> page = entry.held;
    if (!page) page = std::make_shared<Page>(*this->page(index));
    std::vector<Item>& all = page->items;
    if (first + count > all.size()) throw Error(QStringLiteral("报表页面的替换超出了该页的内容"));
    const auto at = all.begin() + std::ptrdiff_t(first);
    all.erase(at, at + std::ptrdiff_t(count));
    all.insert(all.begin() + std::ptrdiff_t(first), std::make_move_iterator(items.begin()),
               std::make_move_iterator(items.end()));
    if (entry.held) return;
    // A packed page is packed again at the file's end; its old bytes stay unused.
    recent_.erase(std::remove_if(recent_.begin(), recent_.end(), [index](const auto& r) { return r.first == index; }),
                  recent_.end());
    writePacked(entry, *page);
}

size_t PageStore::memoryBytes() const {
    size_t names = 0;
    for (const QString& n : names_) names += size_t(n.size()) * 2 + 48;
    return heldBytes_ + sharedBytes_ + pages_.capacity() * sizeof(Entry) + seen_.size() * 48 + names;
}

void keepPagesIn(PageStore& store, GenerateOptions& options) {
    const int before = store.pageCount();
    auto chained = std::move(options.onPagesDone);
    options.onPagesDone = [&store, before, chained](Document& laidOut, int finished) {
        if (chained) chained(laidOut, finished);
        for (int p = store.pageCount() - before; p < finished; ++p) store.add(std::move(laidOut.pageAt(p)));
        laidOut.releasePagesBefore(finished);
    };
    options.onPageCountFinished = [&store, before](int page, size_t first, size_t count, std::vector<Item> items) {
        store.replaceItems(before + page, first, count, std::move(items));
    };
}

void StoredDocument::take(Document&& generated) {
    std::deque<Page>& pages = generated.pages;
    while (generated.pageCount() > store.pageCount() && !pages.empty() && pages.back().items.empty() &&
           pages.back().bands.empty())
        pages.pop_back();
    for (int p = store.pageCount(); p < generated.pageCount(); ++p) store.add(std::move(generated.pageAt(p)));
    frame = std::move(generated);
    frame.pages.clear();
    frame.pages.shrink_to_fit();
    frame.released = 0;
}

void generateInto(StoredDocument& into, Report& report, const QPaintDevice& device, GenerateOptions options) {
    keepPagesIn(into.store, options);
    into.take(generate(report, device, options));
}

}  // namespace ostrivan::engine
