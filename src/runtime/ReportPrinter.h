#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

#include "delivery/PrintDestination.h"

namespace ostrivan::engine {
struct Document;
}

namespace ostrivan::runtime {

// Where and how an opened report prints: the printer chosen in the printer set-up dialog, and a
// print of a range of its pages, copies of them, on that printer. Errors are ostrivan::Error.
class ReportPrinter {
public:
    struct Request {
        bool prompt = false;
        int copies = 1;
        bool collated = false;
        int firstPage = 1;
        int lastPage = 1;
        bool upToTheEnd = false;  // lastPage 0 is the report's last page, whatever its count
    };

    // The printer set-up dialog (windows::PrinterSetupDialog) over the CUPS queues, owned by the
    // window `windowHandle` (0: none); the choice is the printer of the later prints. Cancelling
    // keeps the old one.
    void setup(qintptr windowHandle);
    // The printer setup chose (empty: none chosen).
    std::optional<delivery::PrintDestination> chosen() const { return chosen_; }

    // Prints pages firstPage..lastPage (1-based, inclusive) of what `pages` gives, `copies` times,
    // as one job titled `jobTitle`, on the printer chosen in setup, else OSTRIVAN_PRINTER, else
    // the CUPS default. `prompt` asks with the printer dialog first (cancelled: nothing printed).
    void print(const Request& request, const std::function<const engine::Document&()>& pages,
               const QString& jobTitle);

private:
    std::optional<delivery::PrintDestination> chosen_;
    bool setupAccepted_ = false;  // the last printer dialog was confirmed
};

}  // namespace ostrivan::runtime
