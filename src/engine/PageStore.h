/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <unordered_map>
#include <vector>

#include "app/QtKeyHash.h"
#include "engine/Document.h"
#include "engine/Generation.h"

class QPaintDevice;

namespace ostrivan {
class AnonymousFile;
}

namespace ostrivan::engine {

// The pages of a long Document kept compactly, so what a print or a preview holds follows the
// page it is on, not the report: the most recent pages as they are, up to a budget of memory, the
// others each packed (items, bands and text runs in a few dozen bytes an item) and deflated into
// a temporary file that has no name (the system removes it when the store closes or the process
// ends, a crash included). A text run that several pages show (the page header's) is kept once, in
// memory, so a page read back shows the same run as every other page: painters and the PDF
// writer shape it once. Pages are read back one at a time; the last few read stay at hand for a
// preview paging back and forth. Errors (the temporary file cannot be made or written, a full
// disk) are ostrivan::Error.
class PageStore {
public:
    // `memoryBudget`: bytes of pages kept as they are before the oldest go to the file.
    explicit PageStore(size_t memoryBudget = kDefaultBudget);
    ~PageStore();
    PageStore(const PageStore&) = delete;
    PageStore& operator=(const PageStore&) = delete;

    static constexpr size_t kDefaultBudget = 16u << 20;

    // Keeps `page` as the store's next page (index pageCount()); `page` is left empty.
    void add(Page&& page);
    // Items first..first+count-1 of stored page `index` replaced by `items` (a page count
    // finished once the generation knows it).
    void replaceItems(int index, size_t first, size_t count, std::vector<Item> items);
    int pageCount() const { return int(pages_.size()); }
    // Page `index` (0-based) as it was added, with later replacements.
    std::shared_ptr<const Page> page(int index) const;
    // Bytes the store holds in memory (pages as they are, shared runs, the index); the file's
    // size apart.
    size_t memoryBytes() const;
    size_t fileBytes() const { return size_t(fileEnd_); }

private:
    struct Entry {
        std::shared_ptr<Page> held;  // while in memory
        qint64 offset = -1;          // in the file, once packed
        quint32 size = 0, packedSize = 0;
        size_t bytes = 0;  // estimated memory of the page as it is
    };
    void spill();
    // The page packed and compressed at the file's end; `entry` says where.
    void writePacked(Entry& entry, const Page& page);
    QByteArray pack(const Page& page);
    Page unpack(const QByteArray& bytes) const;
    void writeFile(const QByteArray& bytes, qint64 at);
    QByteArray readFile(qint64 at, qint64 size) const;
    int nameId(const QString& name);
    static size_t estimate(const Page& page);

    size_t budget_;
    size_t heldBytes_ = 0;
    size_t firstHeld_ = 0;  // pages before it are in the file
    std::vector<Entry> pages_;
    std::unique_ptr<AnonymousFile> file_;
    qint64 fileEnd_ = 0;
    // Names of bands and controls (the items' sources), each once.
    std::vector<QString> names_;
    std::unordered_map<QString, int, QtKeyHash> nameIds_;  // (not QHash: app/QtKeyHash.h)
    // Runs seen on more than one page: kept once, in memory. `seen_` maps a run still alive
    // (weakly held) to its number in `shared_` (-1: seen once so far).
    struct Seen {
        std::weak_ptr<const TextRun> run;
        int shared = -1;
    };
    std::unordered_map<const TextRun*, Seen> seen_;
    size_t seenAfterPrune_ = 0;
    std::vector<std::shared_ptr<const TextRun>> shared_;
    size_t sharedBytes_ = 0;
    // The pages read back last, most recent first.
    mutable std::vector<std::pair<int, std::shared_ptr<const Page>>> recent_;
};

// A Document whose pages are in a PageStore: `frame` holds the set-up, fonts, pictures and groups
// (no pages), `store` the pages.
struct StoredDocument {
    Document frame;
    PageStore store;
    int pageCount() const { return store.pageCount(); }
    // What a generation returned (keepPagesIn gave it the store): the pages the store does not
    // hold yet go into it, but blank ones at the end (a page a stop cut off before anything was
    // placed on it), and the rest becomes the frame.
    void take(Document&& generated);
};

// Makes a generation with `options` keep its pages in `store` as they are final (after what
// `options.onPagesDone` does with them), the page counts mended there; the Document it returns
// holds no pages then, the store holds them (from its pageCount() when this is called).
void keepPagesIn(PageStore& store, GenerateOptions& options);

// One generation (engine::generate, with `options`) whose pages go into `into.store` as they are
// final, the page counts mended there, and the rest of the Document into `into.frame`. Memory
// follows the page being laid out (and the store's budget), not the report. A GenerationError
// carries the pages not yet in the store.
void generateInto(StoredDocument& into, Report& report, const QPaintDevice& device, GenerateOptions options = {});

}  // namespace ostrivan::engine
