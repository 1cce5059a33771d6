/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QHash>
#include <QString>

#include "engine/Band.h"
#include "engine/Document.h"
#include "render/PdfWriter.h"

namespace ostrivan::engine {
class Report;
}

namespace ostrivan::render {

// How a report's printed texts become a sheet's cells, taken from its layout: each text control's
// column (controls that line up share one: the same left edge, or the same right edge for
// right-aligned texts) and its line within its band (controls of a band at other heights are rows
// of their own), the bands' kinds and the data fields' masks.
struct SheetLayout {
    struct Place {
        QString band;
        int column = 0;
        int line = 0;
        QString mask;  // a data field's display mask, the number's or date's format
    };
    QHash<QString, Place> controls;             // by control name
    QHash<QString, engine::BandKind> bandKinds;  // by band name
    int columnCount = 0;
    std::vector<int> columnWidths;  // tenths of a millimetre, the widest control of each column
};

SheetLayout sheetLayout(const engine::Report& report);

enum class SheetFormat { Xlsx, Csv };

// The sheet format a file name asks for by its suffix (".xlsx", ".csv", any case); none for others.
std::optional<SheetFormat> sheetFormatOf(const QString& path);

// The printed report as a spreadsheet at `path`: each printed band a row (a band with controls at
// several heights a row per height), each text a cell in its control's column; a number as a
// number in the format it printed with, a date as a date, group headers, group footers and the
// summary bold. The page headers go in once, at the top; the page footers, and the group headers
// a page repeats, not at all. XLSX through libxlsxwriter, CSV in UTF-8 with a byte-order mark.
// The file is written beside `path` and put in its place only when complete. Errors are
// ostrivan::Error naming the file.
void writeSpreadsheet(SheetFormat format, const QString& path, const SheetLayout& layout,
                      const engine::Document& frame, int count, const PageAt& pageAt, const QString& title);
void writeSpreadsheet(SheetFormat format, const QString& path, const SheetLayout& layout,
                      const engine::Document& document, const QString& title);

}  // namespace ostrivan::render
