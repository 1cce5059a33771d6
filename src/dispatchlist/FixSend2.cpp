#include "dispatchlist/FixSend2.h"

#include "app/Error.h"

namespace ostrivan::dispatchlist {

void PrintDispatchList(const QString& MaintainId, bool DirectPrint) {
    Q_UNUSED(MaintainId);
    Q_UNUSED(DirectPrint);
    throw Error(QStringLiteral("内置派工单的打印还没有接上"));
}

}  // namespace ostrivan::dispatchlist
