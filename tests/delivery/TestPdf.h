/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QStringList>

namespace ostrivan::test {

// The dispatch list's paper.
inline const QSizeF kDispatchPageMm(210, 160);

// A PDF of one page per text, on an exact page of `sizeMm`, as the report engine writes it.
QByteArray makeTestPdf(const QStringList& pageTexts, QSizeF sizeMm = kDispatchPageMm);

}  // namespace ostrivan::test
