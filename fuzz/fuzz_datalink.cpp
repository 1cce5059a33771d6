// Any bytes as a data link file: reading and mapping never crash, and a refusal never shows the
// password it was given.
#include <cstdint>
#include <cstdlib>

#include "app/Error.h"
#include "data/ConnectionSettings.h"
#include "data/DataLinkFile.h"
#include "data/InitString.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostrivan;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const QString text = data::DataLinkFile::initStringOf(bytes, QStringLiteral("c:\\fuzz.udl"));
        const data::InitString init = data::InitString::parse(text);
        const QString password = init.valueOfAny({QStringLiteral("Password"), QStringLiteral("PWD")});
        try {
            data::ConnectionSettings::fromInitString(init, QStringLiteral("/nonexistent"));
        } catch (const Error& e) {
            if (password.size() >= 4 && e.message().contains(password)) std::abort();
        }
    } catch (const Error&) {
    }
    return 0;
}
