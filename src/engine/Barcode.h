/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <vector>

#include "engine/Document.h"

namespace ostrivan::engine {

// The codes a TQRBarcode prints, by the names layouts use (symbologyNames() in this order).
enum class Symbology { QrCode, DataMatrix, Pdf417, Code128, Code39, Ean13 };

struct BarcodeSettings {
    Symbology symbology = Symbology::QrCode;
    int errorCorrection = 0;  // QR code: 1 L, 2 M, 3 Q, 4 H; 0 the encoder's choice
    int quietZone = -1;       // modules of white around the code; -1 the symbology's own
};

const QStringList& symbologyNames();
// "QR 码", "EAN-13": the name a message gives the code.
QString symbologyTitle(Symbology symbology);
// Matrix codes keep square modules; a stacked or 1-D code's bars stretch to the box.
bool squareModules(Symbology symbology);

// Encodes `text` (UTF-8 into the codes that carry any text, a Chinese text with its character set
// marked) into the code's modules. What the code cannot carry (a letter in an EAN-13, a text too
// long) returns nothing with `why` saying what is wrong. An empty text is nothing to print.
// The code's own bars are appended to `bars` (a Page's symbolBars), the Symbol naming them there.
// QR codes are ours (QrCode.h), the others zint's.
std::optional<Symbol> encodeBarcode(const BarcodeSettings& settings, const QString& text,
                                    std::vector<SymbolBar>& bars, QString* why);

// The bars of what every QR code of `version` has alike (Symbol::pattern), from the symbol's
// corner without its quiet zone; made once per version. With `format` (Symbol::format), the bars
// of that format information instead.
std::span<const SymbolBar> qrPatternBars(int version, int format = 0);

}  // namespace ostrivan::engine
