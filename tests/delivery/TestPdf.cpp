// SPDX-License-Identifier: Apache-2.0
#include "TestPdf.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include "app/Application.h"

namespace ostrivan::test {

QByteArray makeTestPdf(const QStringList& pageTexts, QSizeF sizeMm) {
    ensureApplication();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope destroys the painter, then the writer, which finishes the PDF before the
        // buffer is read.
        QPdfWriter writer(&buffer);
        writer.setPageLayout(QPageLayout(
            QPageSize(sizeMm, QPageSize::Millimeter, QStringLiteral("Test"), QPageSize::ExactMatch),
            QPageLayout::Portrait, QMarginsF(10, 5, 42, 5), QPageLayout::Millimeter));
        QPainter painter(&writer);
        for (qsizetype i = 0; i < pageTexts.size(); ++i) {
            // Painting starts on a page already there, so two texts need one newPage, and an empty
            // list still gives one blank page.
            if (i > 0) writer.newPage();
            painter.drawText(QPointF(200, 400), pageTexts[i]);
        }
    }
    return buffer.data();
}

}  // namespace ostrivan::test
