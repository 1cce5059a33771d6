/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <vector>

namespace ostrivan {

// The administrator's diagnostics: with OSTRIVAN_TRACE set (a file path, or "journal" for the
// system journal through syslog), every export call leaves one line saying what it did: the route,
// the template or layout, the data source (provider and what is reached, never a password), the
// printer or file, the pages, the time of each phase, the result and the error. A file is kept
// under 1 MiB: when a line would take it past that, it becomes FILE.1 (the one before is dropped).
// Off (unset or empty), nothing is recorded: layers ask current(), which is then null.
class CallTrace {
public:
    // The record of the call under way on this thread, or null when diagnostics are off.
    static CallTrace* current() { return current_; }

    void setCall(const QString& id, bool directPrint) {
        id_ = id;
        directPrint_ = directPrint;
    }
    void setRoute(const QString& route) { route_ = route; }
    void setLayout(const QString& layout) { layout_ = layout; }
    void setDataSource(const QString& dataSource) { dataSource_ = dataSource; }
    void setDestination(const QString& destination) { destination_ = destination; }
    void setPages(int pages) { pages_ = pages; }

    // The times so far, in milliseconds: "total:12.5,connect:1.4,query:0.5,layout:3.3,preview:2.0"
    // (each phase in first-use order, the one under way up to now).
    QString times() const;

    static constexpr qint64 MaxFileBytes = 1024 * 1024;

private:
    friend class CallTraceScope;
    friend class TracePhase;
    explicit CallTrace(QString target);
    // Charges the time since the last switch to the phase under way, then makes `phase` current.
    void switchTo(const char* phase);
    QString line(bool ok, const QString& error) const;

    static thread_local CallTrace* current_;
    QString target_, id_, route_, layout_, dataSource_, destination_;
    bool directPrint_ = true;
    int pages_ = -1;
    QElapsedTimer total_, sinceSwitch_;
    const char* phase_ = nullptr;
    std::vector<std::pair<const char*, qint64>> phases_;  // name, nanoseconds, in first-use order
};

// The export's whole call: starts a record when OSTRIVAN_TRACE is set, writes its line at finish().
class CallTraceScope {
public:
    CallTraceScope() noexcept;
    ~CallTraceScope();
    CallTraceScope(const CallTraceScope&) = delete;
    CallTraceScope& operator=(const CallTraceScope&) = delete;
    // Never throws: diagnostics that cannot be written do not change the call's result.
    void finish(bool ok, const QString& error) noexcept;

private:
    CallTrace* trace_ = nullptr;
    CallTrace* outer_ = nullptr;
};

// Time spent in one phase of a call ("ini", "connect", "query", "layout", "pdf", "deliver",
// "preview"), not counting phases nested in it. Costs one thread-local read when diagnostics are off.
class TracePhase {
public:
    explicit TracePhase(const char* phase);
    ~TracePhase();
    TracePhase(const TracePhase&) = delete;
    TracePhase& operator=(const TracePhase&) = delete;

private:
    CallTrace* trace_;
    const char* outer_ = nullptr;
};

}  // namespace ostrivan
