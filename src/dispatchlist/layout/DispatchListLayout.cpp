// SPDX-License-Identifier: Apache-2.0
#include "dispatchlist/layout/DispatchListLayout.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include "app/Error.h"
#include "engine/JsonReader.h"
#include "engine/LayoutFile.h"

static void initLayoutResources() {
    Q_INIT_RESOURCE(QuickRep1);
}

namespace ostrivan::dispatchlist {

namespace {

const QString& layoutPath() {
    static const QString path = QStringLiteral(":/ostrivan/layout/QuickRep1.json");
    return path;
}

QJsonObject parsedLayout() {
    initLayoutResources();
    QFile file(layoutPath());
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("报表布局文件“%1”无法打开:%2").arg(layoutPath(), file.errorString()));
    return engine::JsonReader(QStringLiteral("报表布局"), layoutPath()).parse(file.readAll());
}

}  // namespace

std::unique_ptr<engine::Report> loadDispatchListLayout() {
    // The compiled-in layout is the same on every call: its text is parsed once per process and
    // each call reads a report of its own from it (a failed parse is tried again next call).
    static const QJsonObject root = parsedLayout();
    engine::LayoutSource source;
    source.name = layoutPath();
    source.baseDir = QFileInfo(layoutPath()).absolutePath();
    return engine::readLayout(root, source);
}

}  // namespace ostrivan::dispatchlist
