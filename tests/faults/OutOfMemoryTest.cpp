// SPDX-License-Identifier: Apache-2.0
// Pieces of the library run with no memory left: this program's own operator new fails on request
// (on the calling thread), where the sweep of scripts/faults.sh fails one allocation at a time in
// a whole print.

#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <memory>
#include <new>

#include "DemoDatabase.h"
#include "data/ADOConnection.h"
#include "data/ADOQuery.h"
#include "data/ReadTransaction.h"

namespace {

thread_local bool noMemory = false;

void* allocate(std::size_t size) {
    if (noMemory) throw std::bad_alloc();
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

namespace ostrivan::data {
namespace {

// The end of a template's reads rolls their transaction back; with no memory for that statement
// the process goes on (a destructor that throws would end it), and the connection reads again once
// the call has closed it, as every call does.
TEST(OutOfMemory, AReadTransactionEndedWithoutMemoryEndsNoProcess) {
    ADOConnection connection;
    connection.setConnectionString(
        QStringLiteral("Provider=SQLite;Data Source=\"%1\"").arg(ostrivan::test::demoDatabase()));
    connection.open();
    auto reads = std::make_unique<ReadTransaction>(connection);
    noMemory = true;
    reads.reset();
    noMemory = false;
    connection.close();

    ADOQuery query(&connection);
    query.setSQL(QStringLiteral("SELECT count(*) AS n FROM prjmaintain"));
    {
        const ReadTransaction again(connection);
        query.open();
    }
    ASSERT_TRUE(query.active());
    EXPECT_GT(query.fieldValue(0).toInt(), 0);
}

}  // namespace
}  // namespace ostrivan::data
