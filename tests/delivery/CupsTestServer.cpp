// SPDX-License-Identifier: Apache-2.0
#include "CupsTestServer.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include "TestSupport.h"

namespace ostrivan::test {

// Loads the settings of the private CUPS servers into plain strings, aims libcups at one of them,
// follows jobs there and reads facts from the PDFs that come out. The job queries go through
// CUPS_HTTP_DEFAULT, so they ask the server chosen by the latest useServer call in their thread,
// which therefore has to come first. Finding a job's state or title is one scan of the queue's job
// list in findJob, and the page size is parsed from the text pdfInfo returns.
CupsTestServer::CupsTestServer()
    : server(serviceSetting("cups", "CUPS_SERVER")),
      queue(serviceSetting("cups", "QUEUE")),
      output(serviceSetting("cups", "OUTPUT")),
      otherQueue(serviceSetting("cups", "OTHER_QUEUE")),
      otherOutput(serviceSetting("cups", "OTHER_OUTPUT")),
      rejectingQueue(serviceSetting("cups", "REJECTING_QUEUE")),
      stoppedQueue(serviceSetting("cups", "STOPPED_QUEUE")),
      securedQueue(serviceSetting("cups", "SECURED_QUEUE")),
      pageLog(serviceSetting("cups", "PAGE_LOG")),
      lock(serviceSetting("cups", "LOCK")),
      emptyServer(serviceSetting("cups", "EMPTY_SERVER")) {}

void CupsTestServer::useServer(const QString& socket) {
    qputenv("CUPS_SERVER", socket.toLocal8Bit());
    for (const char* name : {"LPDEST", "PRINTER", "OSTRIVAN_PRINTER"}) qunsetenv(name);
    // A null name drops the server libcups remembers, so the next request reads CUPS_SERVER again;
    // changing the variable alone could leave an earlier choice in force.
    cupsSetServer(nullptr);
}

namespace {

bool findJob(const QString& queue, int jobId, int* state, QString* title) {
    cups_job_t* jobs = nullptr;
    // Finished jobs must be listed too, or a completed job would look like one that never existed.
    // A failed request gives -1, which skips the loop and reads as not found.
    const int count =
        cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    bool found = false;
    for (int i = 0; i < count; ++i) {
        if (jobs[i].id != jobId) continue;
        found = true;
        if (state) *state = jobs[i].state;
        if (title) *title = QString::fromUtf8(jobs[i].title);
    }
    cupsFreeJobs(count, jobs);
    return found;
}

}  // namespace

int CupsTestServer::waitForJob(const QString& queue, int jobId) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        int state = 0;
        // The final IPP states are the highest: 7 canceled, 8 aborted, 9 completed, so one
        // comparison covers them. A job not found is asked for again until 30 seconds have passed.
        if (findJob(queue, jobId, &state, nullptr) && state >= IPP_JSTATE_CANCELED) return state;
        QThread::msleep(50);
    }
    return 0;
}

QString CupsTestServer::jobTitle(const QString& queue, int jobId) {
    QString title;
    findJob(queue, jobId, nullptr, &title);
    return title;
}

int CupsTestServer::jobCount(const QString& queue) {
    cups_job_t* jobs = nullptr;
    const int count =
        cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(count, jobs);
    // A failed request comes back as -1, so a test that expects 0 jobs does not pass on a server
    // that gave no answer.
    return count;
}

QueueLock::QueueLock(const QString& lockFile) {
    fd_ = ::open(lockFile.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // Waits without limit. Each open has a lock of its own, so a second QueueLock on the same file
    // in one thread would wait for itself.
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
}

QueueLock::~QueueLock() {
    if (fd_ >= 0) ::close(fd_);
}

QString pdfInfo(const QString& file, const QString& field) {
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {file});
    if (!process.waitForFinished(30000)) return {};
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n')) {
        // The colon is part of the match, so asking for "Page" does not pick up the "Pages:" line.
        if (line.startsWith(field + u':')) return line.mid(field.size() + 1).trimmed();
    }
    return {};
}

bool pdfPageSizePoints(const QString& file, double* width, double* height) {
    static const QRegularExpression pattern(QStringLiteral("^([0-9.]+) x ([0-9.]+) pts"));
    const QRegularExpressionMatch match = pattern.match(pdfInfo(file, QStringLiteral("Page size")));
    if (!match.hasMatch()) return false;
    *width = match.captured(1).toDouble();
    *height = match.captured(2).toDouble();
    return true;
}

}  // namespace ostrivan::test
