#include "dispatchlist/layout/DispatchListLayout.h"

#include "engine/LayoutFile.h"

static void initLayoutResources() {
    Q_INIT_RESOURCE(QuickRep1);
}

namespace ostrivan::dispatchlist {

std::unique_ptr<engine::Report> loadDispatchListLayout() {
    initLayoutResources();
    return engine::readLayoutFile(QStringLiteral(":/ostrivan/layout/QuickRep1.json"));
}

}  // namespace ostrivan::dispatchlist
