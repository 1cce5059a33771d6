/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <benchmark/benchmark.h>

#include <QString>
#include <QTemporaryDir>

#include <vector>

namespace ostrivan::bench {

// The large order: 12,000 workers and 50 materials, 1,005 pages.
inline constexpr const char* LargeOrder = "99001";

// The demo database (demo/make-demo.sh) in a folder of its own plus the large order, with its
// data link file; OSTRIVAN_DRIVE_C is set to its drive C:.
class LargeOrderDemo {
public:
    LargeOrderDemo();
    QString root() const { return dir_.path(); }
    // drive_c/valmo/orbeck.UDL, the built-in route's data link file, as a local path.
    QString dataLinkFile() const { return root() + QStringLiteral("/drive_c/valmo/orbeck.UDL"); }
    // An INI file in the folder whose route switch has `value` (GBK, as the host writes it);
    // an empty value writes an empty file.
    QString writeIni(const QString& name, const char* value) const;

private:
    QTemporaryDir dir_;
};

// Calls the export for the typical order 1001 (mode "0") with `ini` and `dataLinkFile` once, then
// once per benchmark iteration; a failed call ends the benchmark with its error.
void repeatExportCall(benchmark::State& state, const QString& ini, const char* dataLinkFile);

// Adds to the SQLite database at `database` a work order `id` of `workers` workers (order 1001's,
// many times over, each name made its own) and the large order's 50 materials.
void addOrder(const QString& database, int id, int workers);

// The median of the figures (the mean of the middle two for an even count).
double median(std::vector<double> figures);

// Ends the benchmark with a message: a set-up that failed measures nothing.
[[noreturn]] void fail(const QString& what);

}  // namespace ostrivan::bench
