// SPDX-License-Identifier: Apache-2.0
#include "render/Spreadsheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "app/BoundedText.h"
#include "app/Error.h"
#include "engine/Control.h"
#include "engine/Report.h"

namespace ostrivan::render {

using engine::BandKind;
using engine::ControlKind;

namespace {

// Controls whose anchors lie this close (tenths of a millimetre) line up.
constexpr int kAlignTolerance = 15;
// Controls of a band whose tops lie this close are one line.
constexpr int kLineTolerance = 20;

bool showsText(const engine::Control& c) {
    return c.kind() == ControlKind::TQRLabel || c.kind() == ControlKind::TQRDBText ||
           c.kind() == ControlKind::TQRRichText || c.kind() == ControlKind::TQRText;
}

struct Cell {
    enum Kind { Text, Number, Date } kind = Text;
    QString text;
    double number = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    QString format;  // numbers and dates
    int decimals = 0;  // a number's, as printed
};

struct Row {
    bool bold = false;
    std::map<int, Cell> cells;
};

// A layout mask as a spreadsheet's number or date format: the same notation but for the minute,
// which the layouts write "nn" (and "mm" after an hour).
QString dateFormat(const QString& mask) {
    QString f = mask;
    f.replace(QStringLiteral("nn"), QStringLiteral("mm"));
    f.replace(QStringLiteral("MM"), QStringLiteral("mm"));
    return f;
}

bool numericMask(const QString& mask) {
    static const QRegularExpression numeric(QStringLiteral("^[#0,.]+$"));
    return numeric.match(mask).hasMatch() && mask.contains(u'0');
}

// What a printed text is: a number as the mask printed it (grouped, with its decimals), a date
// or date and time as the layouts print them, else text. A text with a leading zero ("007") or
// more digits than a double holds stays text.
Cell cellOf(const QString& printed, const QString& mask) {
    Cell cell;
    cell.text = printed;
    const QString t = printed.trimmed();
    static const QRegularExpression number(QStringLiteral("^(-?)(\\d{1,3}(?:,\\d{3})+|\\d+)(?:\\.(\\d+))?$"));
    const QRegularExpressionMatch n = number.match(t);
    if (n.hasMatch()) {
        QString whole = n.captured(2);
        const bool grouped = whole.contains(u',');
        whole.remove(u',');
        const QString decimals = n.captured(3);
        if ((whole.size() > 1 && whole.startsWith(u'0')) || whole.size() + decimals.size() > 15) return cell;
        bool ok = false;
        cell.number = (n.captured(1) + whole + (decimals.isEmpty() ? QString() : u'.' + decimals)).toDouble(&ok);
        if (!ok) return cell;
        cell.kind = Cell::Number;
        cell.decimals = int(decimals.size());
        if (numericMask(mask)) {
            cell.format = mask;
        } else {
            cell.format = grouped ? QStringLiteral("#,##0") : QStringLiteral("0");
            if (!decimals.isEmpty()) cell.format += u'.' + QString(decimals.size(), u'0');
        }
        return cell;
    }
    static const QRegularExpression date(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?: (\\d{2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QRegularExpressionMatch d = date.match(t);
    if (d.hasMatch()) {
        cell.year = d.captured(1).toInt();
        cell.month = d.captured(2).toInt();
        cell.day = d.captured(3).toInt();
        cell.hour = d.captured(4).toInt();
        cell.minute = d.captured(5).toInt();
        cell.second = d.captured(6).toInt();
        if (cell.month < 1 || cell.month > 12 || cell.day < 1 || cell.day > 31 || cell.hour > 23 || cell.minute > 59 ||
            cell.second > 59)
            return cell;
        cell.kind = Cell::Date;
        if (!mask.isEmpty() && mask.contains(QStringLiteral("yy"), Qt::CaseInsensitive))
            cell.format = dateFormat(mask);
        else
            cell.format = d.captured(6).isEmpty()   ? (d.captured(4).isEmpty() ? QStringLiteral("yyyy-mm-dd")
                                                                               : QStringLiteral("yyyy-mm-dd hh:mm"))
                                                    : QStringLiteral("yyyy-mm-dd hh:mm:ss");
    }
    return cell;
}

// The rows the pages give, in order.
std::vector<Row> sheetRows(const SheetLayout& layout, const engine::Document& frame, int count, const PageAt& pageAt) {
    // A group header placed on a page more often than the groups it opened there is repeated there.
    std::map<std::pair<QString, int>, int> opened;
    for (const engine::GroupEntry& g : frame.groups) ++opened[{g.band, g.page}];
    std::vector<Row> rows;
    bool headerDone = false;
    for (int p = 0; p < count; ++p) {
        const std::shared_ptr<const engine::Page> page = pageAt(p);
        if (!page) continue;
        // Each text to the placement of its control's band it lies in (rows repeat a band's name).
        std::vector<std::vector<const engine::Item*>> texts(page->bands.size());
        for (const engine::Item& it : page->items) {
            if (it.kind != engine::ItemKind::Text || !it.text) continue;
            const auto place = layout.controls.constFind(it.source);
            if (place == layout.controls.constEnd()) continue;
            for (size_t b = 0; b < page->bands.size(); ++b) {
                const engine::PlacedBand& placed = page->bands[b];
                if (placed.name == place->band && it.y >= float(placed.y) - 0.5f &&
                    it.y < float(placed.y + std::max(placed.height, 1))) {
                    texts[b].push_back(&it);
                    break;
                }
            }
        }
        std::map<QString, int> seen;
        bool headerOnPage = false;
        for (size_t b = 0; b < page->bands.size(); ++b) {
            const engine::PlacedBand& placed = page->bands[b];
            const BandKind kind = layout.bandKinds.value(placed.name, BandKind::Detail);
            bool skip = kind == BandKind::PageFooter || (kind == BandKind::PageHeader && headerDone);
            if (kind == BandKind::PageHeader) headerOnPage = true;
            if (kind == BandKind::GroupHeader) {
                const int placements = ++seen[placed.name];
                int total = 0;
                for (const engine::PlacedBand& other : page->bands) total += other.name == placed.name ? 1 : 0;
                // The repeats stand at the top of the page, before the groups opened there.
                skip = placements <= total - opened[{placed.name, p + 1}];
            }
            if (skip) continue;
            const bool bold =
                kind == BandKind::GroupHeader || kind == BandKind::GroupFooter || kind == BandKind::Summary;
            std::map<int, Row> lines;  // by line within the band
            for (const engine::Item* it : texts[b]) {
                const SheetLayout::Place& place = *layout.controls.constFind(it->source);
                QString text;
                for (const engine::TextLine& line : it->text->lines) text += line.text;
                if (text.trimmed().isEmpty()) continue;
                Row& row = lines[place.line];
                row.bold = bold;
                auto [at, added] = row.cells.try_emplace(place.column, cellOf(text, place.mask));
                // Two texts in one column of one line: side by side, as printed.
                if (!added) at->second = cellOf(at->second.text + u' ' + text, QString());
            }
            for (auto& entry : lines) rows.push_back(std::move(entry.second));
        }
        headerDone |= headerOnPage;
    }
    // A column's numbers of as many decimals show alike: grouped if any printed grouped (a
    // figure below a thousand prints the same either way).
    std::map<std::pair<int, QString>, QString> grouped;
    for (const Row& row : rows)
        for (const auto& [column, cell] : row.cells)
            if (cell.kind == Cell::Number && cell.format.startsWith(QStringLiteral("#,##0")))
                grouped[{column, cell.format.mid(5)}] = cell.format;
    for (Row& row : rows)
        for (auto& [column, cell] : row.cells)
            if (cell.kind == Cell::Number && cell.format.startsWith(u'0')) {
                const auto found = grouped.find({column, cell.format.mid(1)});
                if (found != grouped.end()) cell.format = found->second;
            }
    return rows;
}

QString sheetName(const QString& title) {
    QString name = title.isEmpty() ? QStringLiteral("报表") : title;
    static const QRegularExpression forbidden(QStringLiteral("[\\[\\]:*?/\\\\]"));
    name.replace(forbidden, QStringLiteral("_"));
    return name.left(31);
}

// Where a file of `path` is made before it takes the target's place: beside it, so the rename
// stays on one file system.
QString besidePath(const QString& path) {
    QTemporaryFile temp(QFileInfo(path).absoluteDir().filePath(QStringLiteral(".ostrivan-XXXXXX.xlsx")));
    temp.setAutoRemove(false);
    if (!temp.open())
        throw Error(QStringLiteral("无法写入电子表格文件 %1:%2").arg(bounded(path), temp.errorString()));
    return temp.fileName();
}

// The process's file-creation mask, read without setting it (umask() would, for a moment, for
// every thread).
mode_t processUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    return 022;
}

void writeXlsx(const QString& path, const SheetLayout& layout, const std::vector<Row>& rows, const QString& title) {
    const QString temp = besidePath(path);
    const QByteArray tempName = QFile::encodeName(temp);
    lxw_workbook* book = workbook_new(tempName.constData());
    if (!book) {
        QFile::remove(temp);
        throw Error(QStringLiteral("无法写入电子表格文件 %1").arg(bounded(path)));
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName(title).toUtf8().constData());
    std::map<std::pair<bool, QString>, lxw_format*> formats;
    auto format = [&](bool bold, const QString& numberFormat) -> lxw_format* {
        if (!bold && numberFormat.isEmpty()) return nullptr;
        lxw_format*& f = formats[{bold, numberFormat}];
        if (!f) {
            f = workbook_add_format(book);
            if (bold) format_set_bold(f);
            if (!numberFormat.isEmpty()) format_set_num_format(f, numberFormat.toUtf8().constData());
        }
        return f;
    };
    for (int c = 0; c < layout.columnCount; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c),
                             std::clamp(double(layout.columnWidths[size_t(c)]) / 22.0, 6.0, 60.0), nullptr);
    lxw_error failed = LXW_NO_ERROR;
    for (size_t r = 0; r < rows.size() && !failed; ++r) {
        for (const auto& [column, cell] : rows[r].cells) {
            const auto row = lxw_row_t(r);
            const auto col = lxw_col_t(column);
            lxw_format* f = format(rows[r].bold, cell.kind == Cell::Text ? QString() : cell.format);
            if (cell.kind == Cell::Number) {
                failed = worksheet_write_number(sheet, row, col, cell.number, f);
            } else if (cell.kind == Cell::Date) {
                lxw_datetime when{cell.year, cell.month, cell.day, cell.hour, cell.minute, double(cell.second)};
                failed = worksheet_write_datetime(sheet, row, col, &when, f);
            } else {
                failed = worksheet_write_string(sheet, row, col, cell.text.toUtf8().constData(), f);
            }
            if (failed) break;
        }
    }
    const lxw_error closed = workbook_close(book);
    if (failed || closed) {
        QFile::remove(temp);
        throw Error(QStringLiteral("无法写入电子表格文件 %1:%2")
                        .arg(bounded(path), QString::fromUtf8(lxw_strerror(failed ? failed : closed))));
    }
    // The file as any other the user makes (the temporary one is the user's alone), or as the one
    // it replaces.
    const mode_t mask = processUmask();
    struct stat old {};
    const mode_t mode = ::stat(QFile::encodeName(path).constData(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~mask);
    ::chmod(tempName.constData(), mode);
    if (std::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temp);
        throw Error(QStringLiteral("无法写入电子表格文件 %1:%2").arg(bounded(path), why));
    }
}

QString csvField(const Cell& cell) {
    QString text;
    switch (cell.kind) {
        case Cell::Number:
            text = QString::number(cell.number, 'f', cell.decimals);  // the printed decimals, no grouping
            break;
        case Cell::Date:
            text = QStringLiteral("%1-%2-%3")
                       .arg(cell.year, 4, 10, QLatin1Char('0'))
                       .arg(cell.month, 2, 10, QLatin1Char('0'))
                       .arg(cell.day, 2, 10, QLatin1Char('0'));
            if (cell.format.contains(u'h'))
                text += QStringLiteral(" %1:%2").arg(cell.hour, 2, 10, QLatin1Char('0')).arg(cell.minute, 2, 10, QLatin1Char('0'));
            if (cell.format.contains(QStringLiteral("ss"))) text += QStringLiteral(":%1").arg(cell.second, 2, 10, QLatin1Char('0'));
            break;
        case Cell::Text:
            text = cell.text;
            break;
    }
    static const QRegularExpression quoted(QStringLiteral("[\",\\r\\n]|^\\s|\\s$"));
    if (!quoted.match(text).hasMatch()) return text;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

void writeCsv(const QString& path, const SheetLayout& layout, const std::vector<Row>& rows) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("无法写入电子表格文件 %1:%2").arg(bounded(path), file.errorString()));
    QByteArray out("\xEF\xBB\xBF");  // a Chinese spreadsheet program reads the file as UTF-8 then
    for (const Row& row : rows) {
        QStringList fields;
        const int width = row.cells.empty() ? 0 : std::max(layout.columnCount, row.cells.rbegin()->first + 1);
        for (int c = 0; c < width; ++c) {
            const auto cell = row.cells.find(c);
            fields << (cell == row.cells.end() ? QString() : csvField(cell->second));
        }
        out += fields.join(u',').toUtf8();
        out += "\r\n";
    }
    if (file.write(out) != out.size() || !file.commit())
        throw Error(QStringLiteral("无法写入电子表格文件 %1:%2").arg(bounded(path), file.errorString()));
}

}  // namespace

SheetLayout sheetLayout(const engine::Report& report) {
    SheetLayout layout;
    struct Anchor {
        const engine::Control* control;
        bool right;
        int at;
    };
    std::vector<Anchor> anchors;
    for (const auto& band : report.bands()) {
        // A header band that groups nothing (a sub-detail's headings) is a plain band here.
        const bool grouping = band->kind() != BandKind::GroupHeader || !band->groupBy.isEmpty();
        layout.bandKinds.insert(band->name(), grouping ? band->kind() : BandKind::Child);
        if (band->kind() == BandKind::PageFooter) continue;  // not in the sheet: no column of its own
        // Lines: the band's text controls by their tops, a new line where one starts lower.
        std::vector<const engine::Control*> texts;
        for (const auto& c : band->controls())
            if (showsText(*c)) texts.push_back(c.get());
        std::stable_sort(texts.begin(), texts.end(), [](auto* a, auto* b) { return a->y < b->y; });
        int line = -1, lineTop = 0;
        for (const engine::Control* c : texts) {
            if (line < 0 || c->y > lineTop + kLineTolerance) {
                ++line;
                lineTop = c->y;
            }
            SheetLayout::Place place;
            place.band = band->name();
            place.line = line;
            place.mask = c->kind() == ControlKind::TQRDBText ? c->mask : QString();
            layout.controls.insert(c->name(), place);
            const bool right = c->alignment == engine::Alignment::Right;
            anchors.push_back({c, right, right ? c->x + c->width : c->x});
        }
    }
    // Columns: anchors of a kind within the tolerance of the column's first, in order of position.
    std::stable_sort(anchors.begin(), anchors.end(),
                     [](const Anchor& a, const Anchor& b) { return a.right != b.right ? a.right < b.right : a.at < b.at; });
    struct Column {
        std::vector<const engine::Control*> members;
        double meanLeft = 0;
        int width = 0;
    };
    std::vector<Column> columns;
    for (size_t i = 0; i < anchors.size();) {
        size_t j = i;
        Column column;
        while (j < anchors.size() && anchors[j].right == anchors[i].right && anchors[j].at - anchors[i].at <= kAlignTolerance) {
            column.members.push_back(anchors[j].control);
            column.meanLeft += anchors[j].control->x;
            column.width = std::max(column.width, anchors[j].control->width);
            ++j;
        }
        column.meanLeft /= double(column.members.size());
        columns.push_back(std::move(column));
        i = j;
    }
    std::stable_sort(columns.begin(), columns.end(), [](const Column& a, const Column& b) { return a.meanLeft < b.meanLeft; });
    for (size_t c = 0; c < columns.size(); ++c) {
        for (const engine::Control* member : columns[c].members) layout.controls[member->name()].column = int(c);
        layout.columnWidths.push_back(columns[c].width);
    }
    layout.columnCount = int(columns.size());
    return layout;
}

std::optional<SheetFormat> sheetFormatOf(const QString& path) {
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) return SheetFormat::Xlsx;
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) return SheetFormat::Csv;
    return std::nullopt;
}

void writeSpreadsheet(SheetFormat format, const QString& path, const SheetLayout& layout,
                      const engine::Document& frame, int count, const PageAt& pageAt, const QString& title) {
    const std::vector<Row> rows = sheetRows(layout, frame, count, pageAt);
    if (format == SheetFormat::Xlsx)
        writeXlsx(path, layout, rows, title);
    else
        writeCsv(path, layout, rows);
}

void writeSpreadsheet(SheetFormat format, const QString& path, const SheetLayout& layout,
                      const engine::Document& document, const QString& title) {
    const PageAt pageAt = [&document](int index) {
        return std::shared_ptr<const engine::Page>(std::shared_ptr<const engine::Page>(), &document.pageAt(index));
    };
    writeSpreadsheet(format, path, layout, document, document.pageCount(), pageAt, title);
}

}  // namespace ostrivan::render
