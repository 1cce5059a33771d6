/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <QStringList>

namespace ostrivan::test {

// The private CUPS servers that tests/services/cups-start.sh runs, as the tests use them.
class CupsTestServer {
public:
    // Reads services/cups.env; empty settings when the fixture is not running.
    CupsTestServer();
    bool running() const { return !server.isEmpty(); }

    // Points this process's libcups at `socket` (libcups caches the server per thread) and
    // clears every other setting that could pick a printer.
    static void useServer(const QString& socket);

    // Waits until the job has left the queue; returns its final state (IPP job-state), or 0.
    static int waitForJob(const QString& queue, int jobId);
    static QString jobTitle(const QString& queue, int jobId);
    // How many jobs the queue has had, finished or not.
    static int jobCount(const QString& queue);

    QString server, queue, output, otherQueue, otherOutput, rejectingQueue, stoppedQueue, securedQueue, pageLog,
        lock, emptyServer;
};

// Held while a test prints to a queue whose output file other tests read too (the default queue,
// the second queue), so
// test programs running side by side do not overwrite each other's output.
class QueueLock {
public:
    explicit QueueLock(const QString& lockFile);
    ~QueueLock();
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;

private:
    int fd_ = -1;
};

// pdfinfo's fields of a PDF file ("Pages", "Page size", ...), by name.
QString pdfInfo(const QString& file, const QString& field);
// The page size in points from pdfinfo's "Page size: 595.276 x 453.543 pts".
bool pdfPageSizePoints(const QString& file, double* width, double* height);

}  // namespace ostrivan::test
