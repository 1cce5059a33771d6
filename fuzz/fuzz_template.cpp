// SPDX-License-Identifier: Apache-2.0
// Any bytes as a report template: reading never crashes, and a refusal names the template it read.
#include <QImage>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "app/Error.h"
#include "templatefile/TemplateFile.h"

namespace {

// The template's folder: one PNG and one JPEG a template may name, nothing else.
QString templateFolder() {
    static QTemporaryDir dir;
    static const bool made = [] {
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image.save(dir.filePath(QStringLiteral("p.png"))) && image.save(dir.filePath(QStringLiteral("p.jpg")));
    }();
    if (!made) std::abort();
    return dir.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString source = QStringLiteral("fuzz.rpt");
    try {
        const ostrivan::templatefile::TemplateDefinition t =
            ostrivan::templatefile::readTemplate(bytes, source, templateFolder());
        if (!t.report) std::abort();
    } catch (const ostrivan::Error& e) {
        if (!e.message().contains(source)) std::abort();
    }
    return 0;
}
