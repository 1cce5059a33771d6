// SPDX-License-Identifier: Apache-2.0
#include "app/CallTrace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <QDateTime>
#include <cstdlib>
#include <QFile>
#include <algorithm>

#include "app/BoundedText.h"
#include "app/SystemLog.h"

namespace ostrivan {

thread_local CallTrace* CallTrace::current_ = nullptr;

namespace {

// A value in double quotes, on one line whatever it holds.
QString quoted(const QString& value) {
    QString text = value;
    // Backslashes go first: done after the quotes, this would double the backslash just added
    // before each quote.
    text.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    text.replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
    return u'"' + text + u'"';
}

// A plain file of this user's own: the trace never writes through a link or into another's file
// (a link planted in a shared folder would make the call append to whatever it points at).
bool isOwnPlainFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

// Appends one line to the file, first moving a full file aside to FILE.1.
void appendLine(const QString& path, const QByteArray& line) {
    const QByteArray local = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(local.constData(), &st) == 0 && isOwnPlainFile(st) &&
        st.st_size + line.size() > CallTrace::MaxFileBytes)
        ::rename(local.constData(), (local + ".1").constData());
    // O_APPEND: lines of programs writing side by side stay whole; never through a FIFO's wait;
    // O_NOFOLLOW: a link at the path is refused, not followed.
    const int fd = ::open(local.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW,
                          0644);
    if (fd < 0) return;
    if (::fstat(fd, &st) == 0 && isOwnPlainFile(st)) {
        const ssize_t written = ::write(fd, line.constData(), static_cast<size_t>(line.size()));
        (void)written;
    }
    ::close(fd);
}

}  // namespace

CallTrace::CallTrace(QString target) : target_(std::move(target)) {
    total_.start();
    sinceSwitch_.start();
}

// A nested phase pauses the outer one: 5 ms in A, 3 ms in B and 2 ms back in A give A 7 and B 3.
// Names are kept and compared as pointers, so they must outlive the record.
void CallTrace::switchTo(const char* phase) {
    const qint64 elapsed = sinceSwitch_.nsecsElapsed();
    sinceSwitch_.restart();
    if (phase_) {
        auto it = std::find_if(phases_.begin(), phases_.end(), [&](const auto& p) { return p.first == phase_; });
        if (it == phases_.end())
            phases_.emplace_back(phase_, elapsed);
        else
            it->second += elapsed;
    }
    phase_ = phase;
}

QString CallTrace::times() const {
    QString times = QStringLiteral("total:%1").arg(double(total_.nsecsElapsed()) / 1e6, 0, 'f', 1);
    bool runningSeen = false;
    for (const auto& [name, ns] : phases_) {
        // The phase under way counts up to now.
        const bool running = phase_ && name == phase_;
        runningSeen = runningSeen || running;
        times += QStringLiteral(",%1:%2")
                     .arg(QLatin1String(name))
                     .arg(double(ns + (running ? sinceSwitch_.nsecsElapsed() : 0)) / 1e6, 0, 'f', 1);
    }
    if (phase_ && !runningSeen)
        times += QStringLiteral(",%1:%2")
                     .arg(QLatin1String(phase_))
                     .arg(double(sinceSwitch_.nsecsElapsed()) / 1e6, 0, 'f', 1);
    return times;
}

QString CallTrace::line(bool ok, const QString& error) const {
    QStringList fields;
    const QDateTime now = QDateTime::currentDateTime();
    fields << now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs) << QStringLiteral("pid=%1").arg(::getpid())
           << QStringLiteral("id=") + quoted(bounded(id_)) << (directPrint_ ? QStringLiteral("mode=print") : QStringLiteral("mode=preview"))
           << QStringLiteral("route=") + (route_.isEmpty() ? QStringLiteral("-") : route_);
    if (!layout_.isEmpty()) fields << QStringLiteral("layout=") + quoted(layout_);
    if (!dataSource_.isEmpty()) fields << QStringLiteral("data=") + quoted(dataSource_);
    if (!destination_.isEmpty()) fields << QStringLiteral("to=") + quoted(destination_);
    if (pages_ >= 0) fields << QStringLiteral("pages=%1").arg(pages_);
    fields << QStringLiteral("ms=") + times() << (ok ? QStringLiteral("result=OK") : QStringLiteral("result=failed"));
    if (!ok) fields << QStringLiteral("error=") + quoted(error);
    return fields.join(u' ');
}

CallTraceScope::CallTraceScope() noexcept {
    const char* target = std::getenv("OSTRIVAN_TRACE");
    if (!target || !*target) return;
    try {
        trace_ = new CallTrace(QString::fromLocal8Bit(target));
    } catch (...) {
        return;  // no memory for diagnostics: the call goes on without them
    }
    outer_ = CallTrace::current_;
    CallTrace::current_ = trace_;
}

CallTraceScope::~CallTraceScope() {
    if (!trace_) return;
    // Restored before the delete, so current() does not point at a freed record.
    CallTrace::current_ = outer_;
    delete trace_;
}

void CallTraceScope::finish(bool ok, const QString& error) noexcept {
    if (!trace_) return;
    try {
        trace_->switchTo(nullptr);
        const QByteArray line = trace_->line(ok, error).toUtf8();
        if (trace_->target_ == u"journal")
            SystemLog::send(LOG_USER | (ok ? LOG_INFO : LOG_ERR), line);
        else
            appendLine(trace_->target_, line + '\n');
    } catch (...) {
    }
}

TracePhase::TracePhase(const char* phase) : trace_(CallTrace::current()) {
    if (!trace_) return;
    // Remembered so that the destructor can resume the enclosing phase, or none when this is null.
    outer_ = trace_->phase_;
    trace_->switchTo(phase);
}

TracePhase::~TracePhase() {
    if (trace_) trace_->switchTo(outer_);
}

}  // namespace ostrivan
