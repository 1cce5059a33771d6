/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <vector>

#include "data/DataSet.h"
#include "engine/Report.h"
#include "engine/expression/ExpressionEvaluator.h"

namespace ostrivan::engine {

// The values a generation's expressions read: fields of the data sets' current rows, the report's
// parameters, its totals, page and row numbers. One per generation; the generation tells it where
// it stands (rows, groups, pages) and asks it to evaluate.
class ReportValues : public ExpressionContext {
public:
    explicit ReportValues(const Report& report);

    // Checks every expression of the report against the data now bound (a field's type is its
    // column's) and gives its names their slots. `bandRows` is a band's own data set (nullptr: the
    // master). A name that is not there is an Error naming the report, the JSON path and the character.
    void bind(data::DataSet* master, const std::function<data::DataSet*(const Band*)>& bandRows);

    // The value of an expression, or whether a condition holds (NULL does not; a value that is
    // neither true nor false is an error); an error names the JSON path.
    Value evaluate(const Expression& e) const;
    bool holds(const Expression& e) const;
    // The text a computed value shows ({=…}); a number that 15 significant digits do not hold is
    // an error, never a silently rounded figure.
    QString shown(const Expression& e) const;

    // Where the generation stands.
    void startPage(int number);
    void setPageCount(int count) { pageCount_ = count; }
    void startGroup(const Band* header, int level);
    // A master row's detail pass begins: it counts in the totals of the report and of its groups.
    void countRow();
    // Its first band lands on the current page: it counts in the page's totals (once).
    void rowOnPage();
    // The master data set moved to another row (or none): its fields are read afresh. Until then
    // a master field is read once, however many expressions read it.
    void masterMoved() { ++masterEpoch_; }

    Value field(int slot) const override;
    Value parameter(int slot) const override;
    Value total(int slot) const override;
    Value special(Special which) const override;
    QString formatNumber(const QString& decimal, const QString& mask) const override;

private:
    struct FieldSlot {
        const data::DataSet* rows = nullptr;
        int field = -1;
        data::FieldKind kind = data::FieldKind::Other;
        // The last value read and what it is in the language: a row's figure is read by its text,
        // its totals and its conditions, and a decimal's conversion costs more than comparing it.
        mutable QVariant last;
        mutable Value value;
        mutable bool known = false;
        bool master = false;             // a field of the master data set
        mutable qint64 epoch = -1;       // the master's position when it was read
    };
    struct Sum {
        double sum = 0;
        qint64 count = 0;
        Value best;  // min / max so far
    };
    void add(size_t total);
    // The JSON path of one of the report's expressions.
    QString pathOf(const Expression& e) const;
    // A field's value as the language sees it, converted once per value read.
    const Value& fieldValue(int slot) const;

    const Report& report_;
    std::vector<FieldSlot> fields_;
    std::vector<Value> parameters_;
    std::vector<QString> parameterNames_;
    std::vector<Sum> sums_;
    std::vector<int> groupRows_;  // rows counted in each open group level
    int page_ = 0, pageCount_ = 0;
    qint64 masterEpoch_ = 0;
    int rows_ = 0;
    bool rowPending_ = false;
    mutable QDateTime printTime_;
    // Masked figures of this generation, by the figure's text: a direct-mapped table (rows repeat
    // their figures; a miss only formats again).
    struct Formatted {
        QString decimal, mask, text;
    };
    mutable std::vector<Formatted> formatted_;  // made on first use
};

}  // namespace ostrivan::engine
