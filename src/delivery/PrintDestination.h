/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <QStringList>

namespace ostrivan::delivery {

// Where printed pages go: a CUPS queue, or a PDF file that stands in for the printer, or a
// spreadsheet file (.xlsx or .csv) the report's texts go into as cells.
struct PrintDestination {
    enum class Kind { CupsQueue, PdfFile, SheetFile };
    Kind kind = Kind::CupsQueue;
    QString name;                  // queue name (optionally "queue/instance") or file path
    bool fromEnvironment = false;  // chosen through OSTRIVAN_PRINTER rather than the CUPS default
};

// OSTRIVAN_PRINTER, when set and not empty: a value ending in ".pdf" (any case) is a file path,
// one ending in ".xlsx" or ".csv" a spreadsheet file, anything else a CUPS queue name. Otherwise the CUPS default destination, as libcups finds it
// (CUPS_SERVER, lpoptions, LPDEST/PRINTER). Throws ostrivan::Error when the CUPS server cannot be
// reached or no printer is set up at all.
PrintDestination resolvePrintDestination();

// The destination a name chosen in a print dialog stands for: a path ending in ".pdf" (any case)
// is a PDF file, ".xlsx" or ".csv" a spreadsheet file, anything else a CUPS queue.
PrintDestination destinationNamed(const QString& name);

// The CUPS queues (and their instances) the server offers, for the user to choose from; empty when
// the server has none or cannot be reached (printing then says why).
QStringList printQueues();

// The destination as messages name it, e.g. 打印机队列“lp1”(CUPS 服务器 /run/cups/cups.sock).
QString describeDestination(const PrintDestination& destination);

}  // namespace ostrivan::delivery
