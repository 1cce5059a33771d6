// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstring>

#include "app/Error.h"
#include "app/SharedLibrary.h"

namespace ostrivan {
namespace {

using StrlenFunction = size_t(const char*);

// Loads the C library by its file name and calls a function of it through the typed pointer that
// resolve() fills.
TEST(SharedLibraryTest, ResolvesAFunctionOfALoadedLibrary) {
    const SharedLibrary libc("libc.so.6", QStringLiteral("C 库"));
    StrlenFunction* length = nullptr;
    libc.resolve(length, "strlen");
    ASSERT_NE(length, nullptr);
    // Two characters of three UTF-8 bytes each, so both calls count 6.
    EXPECT_EQ(length("维修"), std::strlen("维修"));
}

// What cannot be had is named: the library with the loader's reason, or the function it lacks.
TEST(SharedLibraryTest, NamesTheLibraryOrFunctionThatCannotBeHad) {
    try {
        const SharedLibrary absent("libostrivan-absent.so.9", QStringLiteral("CUPS 库"));
        ADD_FAILURE() << "an absent library was loaded";
    } catch (const Error& e) {
        // The description given to the constructor comes first, then the file name; the loader's
        // reason follows the colon.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("无法载入 CUPS 库 libostrivan-absent.so.9:")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("No such file"))) << e.message().toStdString();
    }
    const SharedLibrary libc("libc.so.6", QStringLiteral("C 库"));
    // Starts as null, so the check after the failure shows that resolve() left no address in it.
    StrlenFunction* missing = nullptr;
    try {
        libc.resolve(missing, "ostrivanNoSuchFunction");
        ADD_FAILURE() << "a missing function was found";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("无法载入 C 库 libc.so.6:其中没有函数 ostrivanNoSuchFunction(")))
            << e.message().toStdString();
    }
    EXPECT_EQ(missing, nullptr);
    // The failure leaves the library usable.
    StrlenFunction* length = nullptr;
    // The same object whose lookup just failed is asked again, this time for a function it has.
    libc.resolve(length, "strlen");
    EXPECT_NE(length, nullptr);
}

}  // namespace
}  // namespace ostrivan
