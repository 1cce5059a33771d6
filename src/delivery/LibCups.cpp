// SPDX-License-Identifier: Apache-2.0
#include "delivery/LibCups.h"

#include "app/SharedLibrary.h"

namespace ostrivan::delivery {

namespace {

// Fills a table of function pointers from the libcups shared library, which libcups() keeps in a
// static and hands out by reference. Callers reach CUPS through that table, so the first call to
// libcups() is what triggers the load.
LibCups load() {
    const SharedLibrary library("libcups.so.2", QStringLiteral("CUPS 库"));
    // The braces null every pointer, so a member added to LibCups without a resolve line here
    // would be called through null.
    LibCups cups{};
// One token gives both member and symbol: cupsUser becomes library.resolve(cups.cupsUser,
// "cupsUser").
#define OSTRIVAN_RESOLVE(name) library.resolve(cups.name, #name)
    OSTRIVAN_RESOLVE(cupsAddOption);
    OSTRIVAN_RESOLVE(cupsCancelJob2);
    OSTRIVAN_RESOLVE(cupsCreateJob);
    OSTRIVAN_RESOLVE(cupsDoRequest);
    OSTRIVAN_RESOLVE(cupsEncryption);
    OSTRIVAN_RESOLVE(cupsFinishDocument);
    OSTRIVAN_RESOLVE(cupsFreeDests);
    OSTRIVAN_RESOLVE(cupsFreeOptions);
    OSTRIVAN_RESOLVE(cupsGetDests2);
    OSTRIVAN_RESOLVE(cupsGetNamedDest);
    OSTRIVAN_RESOLVE(cupsGetOption);
    OSTRIVAN_RESOLVE(cupsLastError);
    OSTRIVAN_RESOLVE(cupsLastErrorString);
    OSTRIVAN_RESOLVE(cupsServer);
    OSTRIVAN_RESOLVE(cupsSetPasswordCB2);
    OSTRIVAN_RESOLVE(cupsStartDocument);
    OSTRIVAN_RESOLVE(cupsUser);
    OSTRIVAN_RESOLVE(cupsWriteRequestData);
    OSTRIVAN_RESOLVE(httpClose);
    OSTRIVAN_RESOLVE(httpConnect2);
    OSTRIVAN_RESOLVE(httpError);
    OSTRIVAN_RESOLVE(httpSetTimeout);
    OSTRIVAN_RESOLVE(ippAddString);
    OSTRIVAN_RESOLVE(ippDelete);
    OSTRIVAN_RESOLVE(ippFindAttribute);
    OSTRIVAN_RESOLVE(ippGetString);
    OSTRIVAN_RESOLVE(ippNewRequest);
    OSTRIVAN_RESOLVE(ippPort);
#undef OSTRIVAN_RESOLVE
    // The copied pointers outlive `library`, so they are usable only while libcups stays mapped
    // after that object is destroyed.
    return cups;
}

}  // namespace

const LibCups& libcups() {
    // Initialised once, thread-safe; a failed load leaves it for the next call to try again.
    static const LibCups table = load();
    return table;
}

}  // namespace ostrivan::delivery
