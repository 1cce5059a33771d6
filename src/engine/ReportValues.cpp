// SPDX-License-Identifier: Apache-2.0
#include "engine/ReportValues.h"

#include <cmath>

#include "app/BoundedText.h"
#include "app/Error.h"
#include "engine/Band.h"
#include "engine/FieldText.h"
#include "engine/expression/ExpressionChecker.h"

namespace ostrivan::engine {

// Resolves the names in a report's expressions to slots, then evaluates the expressions row by row
// and keeps the running totals. bind comes first: it fills the field and parameter slots that
// evaluation indexes without a range check. countRow adds the current row to report and group
// totals, then rowOnPage adds it to page totals; startPage and startGroup clear the sums of their
// scope. sums_ runs parallel to the report's totals and is sized here, so the totals must be
// complete before construction.
ReportValues::ReportValues(const Report& report) : report_(report), sums_(report.totals.size()) {}

// Checks each expression with callbacks that turn a name into a slot and a type, or into the
// reason it has none. The first expression that fails throws with its layout path. The lists start
// empty, so slots from an earlier bind no longer hold.
void ReportValues::bind(data::DataSet* master, const std::function<data::DataSet*(const Band*)>& bandRows) {
    fields_.clear();
    parameters_.clear();
    parameterNames_.clear();
    for (const ExpressionUse& use : report_.expressions) {
        ExpressionNames names;
        names.field = [&](const QString& set, const QString& name) {
            NameInfo info;
            // A bare name reads the rows of the expression's band, or the master's when it has no
            // band; a qualified one asks the report for that set. setName is worked out only for
            // the messages.
            const data::DataSet* rows = set.isEmpty() ? (use.band ? bandRows(use.band) : master) : report_.dataSet(set);
            const QString setName = set.isEmpty() ? (use.band && use.band->kind() == BandKind::SubDetail
                                                         ? use.band->dataSetName
                                                         : report_.masterDataSetName)
                                                  : set;
            if (!rows) {
                info.why = setName.isEmpty() ? QStringLiteral("字段“%1”没有所属的数据集").arg(bounded(name))
                                             : QStringLiteral("数据集 %1 没有连接到数据").arg(bounded(setName));
                return info;
            }
            const int index = rows->fieldIndex(name);
            if (index < 0) {
                info.why = QStringLiteral("字段 %1 不在数据集 %2 中").arg(bounded(name), bounded(setName));
                return info;
            }
            info.found = true;
            info.type = typeOfField(rows->fieldKind(index));
            // One slot per column, however many expressions read it: its value is converted once a row.
            for (size_t i = 0; i < fields_.size(); ++i)
                if (fields_[i].rows == rows && fields_[i].field == index) {
                    info.slot = int(i);
                    return info;
                }
            info.slot = int(fields_.size());
            FieldSlot slot;
            slot.rows = rows;
            slot.field = index;
            slot.kind = rows->fieldKind(index);
            slot.master = rows == master;
            fields_.push_back(std::move(slot));
            return info;
        };
        names.parameter = [&](const QString& name) {
            NameInfo info;
            if (!report_.parameters.contains(name)) {
                info.why = QStringLiteral("参数 %1 不存在").arg(bounded(name));
                return info;
            }
            const QVariant v = report_.parameters.value(name);
            info.found = true;
            // The value is converted and copied here, so a parameter changed later shows only
            // after another bind. Each use takes its own slot, even for a repeated name.
            info.slot = int(parameters_.size());
            parameters_.push_back(valueOf(v, valueKind(v)));
            parameterNames_.push_back(name);
            // A null value tells no type, so the checker gets Any.
            info.type = parameters_.back().isNull() ? ValueType::Any : parameters_.back().type;
            return info;
        };
        names.total = [&](const QString& name) {
            NameInfo info;
            for (size_t i = 0; i < report_.totals.size(); ++i)
                if (report_.totals[i].name == name) {
                    info.found = true;
                    info.slot = int(i);
                    info.type = report_.totals[i].type;
                }
            if (!info.found) info.why = QStringLiteral("没有合计 %1").arg(bounded(name));
            return info;
        };
        QString error;
        const ValueType type = checkExpression(*use.expression, names, &error);
        // A condition over a number or a text column, or a sum of texts: its type is known now.
        if (error.isEmpty()) error = unfitType(use.wanted, type);
        if (!error.isEmpty()) throw Error(error).at(use.path).inReport(report_.name());
    }
}

QString ReportValues::shown(const Expression& e) const {
    const Value v = evaluate(e);
    // Only a number without text of its own is tested. The position counts from 1, so pos 0 is
    // reported as character 1.
    if (v.type == ValueType::Number && v.text.isEmpty() && !fitsFifteenDigits(v.number))
        throw Error(QStringLiteral("第 %1 个字符处的值超过 15 位有效数字,无法准确显示").arg(e.root ? e.root->pos + 1 : 1))
            .at(pathOf(e))
            .inReport(report_.name());
    return plainText(v);
}

// Matches the expression object itself, not its wording; one the report doesn't list gives an
// empty path.
QString ReportValues::pathOf(const Expression& e) const {
    for (const ExpressionUse& use : report_.expressions)
        if (use.expression.get() == &e) return use.path;
    return {};
}

Value ReportValues::evaluate(const Expression& e) const {
    try {
        return engine::evaluate(e, *this);
    } catch (Error& error) {
        // Caught by reference, so the path and report name go onto the same error that is thrown
        // on.
        error.at(pathOf(e)).inReport(report_.name());
        throw;
    }
}

bool ReportValues::holds(const Expression& e) const {
    const Value v = evaluate(e);
    // A value whose type only the row tells (a column of no declared type) is checked here.
    if (v.type != ValueType::Boolean && !v.isNull())
        throw Error(QStringLiteral("应为真假值,这一行的值是%1“%2”").arg(valueTypeName(v.type), bounded(plainText(v))))
            .at(pathOf(e))
            .inReport(report_.name());
    return v.isTrue();
}

// rowPending_ is left alone, so a row counted before the page starts still goes into the new
// page's totals at rowOnPage.
void ReportValues::startPage(int number) {
    page_ = number;
    for (size_t i = 0; i < sums_.size(); ++i)
        if (report_.totals[i].over == ReportTotal::EachPage) sums_[i] = Sum{};
}

void ReportValues::startGroup(const Band* header, int level) {
    // Shrinking drops the counters of the groups nested deeper. With levels 0 to 2 open, a start
    // at level 1 leaves two counters, the second at 0.
    groupRows_.resize(size_t(level) + 1);
    groupRows_[size_t(level)] = 0;
    for (size_t i = 0; i < sums_.size(); ++i)
        if (report_.totals[i].over == ReportTotal::EachGroup && report_.totals[i].group == header) sums_[i] = Sum{};
}

void ReportValues::countRow() {
    ++rows_;
    for (int& n : groupRows_) ++n;
    // Runs in list order, so an expression reading an earlier total of these scopes sees this row
    // already added.
    for (size_t i = 0; i < sums_.size(); ++i)
        if (report_.totals[i].over != ReportTotal::EachPage) add(i);
    rowPending_ = true;
}

// The flag lets a counted row into the page totals once, however often this is called for it.
void ReportValues::rowOnPage() {
    if (!rowPending_) return;
    rowPending_ = false;
    for (size_t i = 0; i < sums_.size(); ++i)
        if (report_.totals[i].over == ReportTotal::EachPage) add(i);
}

void ReportValues::add(size_t i) {
    const ReportTotal& t = report_.totals[i];
    if (t.when && !holds(*t.when)) return;
    Sum& s = sums_[i];
    if (!t.value) {
        ++s.count;
        return;
    }
    // A total of a bare field, the common case, reads the field's converted value in place.
    const ExprNode& root = *t.value->root;
    const Value computed = root.kind == ExprNode::Field ? Value{} : evaluate(*t.value);
    // Both choices are const lvalues, so v refers to the slot or to computed without a copy.
    const Value& v = root.kind == ExprNode::Field ? fieldValue(root.slot) : computed;
    // Nulls are left out of the count too, so the average of 4, null and 8 is 12 / 2 = 6.
    if (v.isNull()) return;
    ++s.count;
    switch (t.function) {
        case ReportTotal::Sum:
        case ReportTotal::Avg:
            if (v.type != ValueType::Number)
                throw Error(QStringLiteral("合计 %1 加的值“%2”不是数").arg(t.name, bounded(plainText(v))))
                    .at(pathOf(*t.value))
                    .inReport(report_.name());
        {
            const double before = s.sum;
            s.sum += v.number;
            // A sum whose whole part outgrows a double's 15 digits would print rounded.
            const double back = s.sum - before;
            // The bracketed sum is the exact rounding error of the addition. 1e15 + 0.5 fits a
            // double and passes; 9007199254740992 + 1 rounds back to 9007199254740992, leaves an
            // error of 1 and throws.
            if (std::abs(s.sum) >= 1e15 && ((before - (s.sum - back)) + (v.number - back)) != 0)
                throw Error(QStringLiteral("合计 %1 超过 15 位有效数字,无法准确计算").arg(t.name))
                    .at(pathOf(*t.value))
                    .inReport(report_.name());
            break;
        }
        case ReportTotal::Min:
        case ReportTotal::Max: {
            if (s.best.isNull()) {
                s.best = v;
                break;
            }
            // Numbers and dates compare by value; other pairs, mixed types included, compare as
            // plain text, where "10" comes before "9".
            bool less = false;
            if (v.type == ValueType::Number && s.best.type == ValueType::Number)
                less = v.number < s.best.number;
            else if (v.type == ValueType::Date && s.best.type == ValueType::Date)
                less = v.moment < s.best.moment;
            else
                less = plainText(v).compare(plainText(s.best)) < 0;
            // For Max, less is false on a tie as well, so the text comparison keeps the value
            // found first.
            if (less == (t.function == ReportTotal::Min) && plainText(v) != plainText(s.best)) s.best = v;
            break;
        }
        case ReportTotal::Count:
            break;
    }
}

namespace {

// Whether two values read from rows are the same: texts (decimals too) that share their storage
// are, without comparing them.
bool sameValue(const QVariant& a, const QVariant& b) {
    // A change of type counts as a new value even where QVariant would call the two equal, as with
    // int 1 and double 1.0.
    if (a.isNull() != b.isNull() || a.typeId() != b.typeId()) return false;
    if (a.typeId() == QMetaType::QString &&
        static_cast<const QString*>(a.constData())->constData() == static_cast<const QString*>(b.constData())->constData())
        return true;
    return a == b;
}

}  // namespace

// A master column already read in this epoch returns at once; other slots read their data set on
// each call, and convert only when the raw value has changed. The reference points into the slot,
// so a later read may overwrite what it shows.
const Value& ReportValues::fieldValue(int slot) const {
    const FieldSlot& f = fields_[size_t(slot)];
    if (f.master && f.known && f.epoch == masterEpoch_) return f.value;
    QVariant v = f.rows->fieldValue(f.field);
    if (!f.known || !sameValue(v, f.last)) {
        // Converted before the move below, which empties v.
        f.value = valueOf(v, f.kind);
        f.last = std::move(v);
        f.known = true;
    }
    f.epoch = masterEpoch_;
    return f.value;
}

Value ReportValues::field(int slot) const {
    return fieldValue(slot);
}

Value ReportValues::parameter(int slot) const {
    return parameters_[size_t(slot)];
}

Value ReportValues::total(int slot) const {
    const ReportTotal& t = report_.totals[size_t(slot)];
    const Sum& s = sums_[size_t(slot)];
    switch (t.function) {
        case ReportTotal::Sum:
            return Value::ofNumber(s.sum);
        case ReportTotal::Count:
            return Value::ofNumber(double(s.count));
        case ReportTotal::Avg:
            // With no values counted, an empty Value takes the place of a division by zero.
            return s.count ? Value::ofNumber(s.sum / double(s.count)) : Value{};
        case ReportTotal::Min:
        case ReportTotal::Max:
            return s.best;
    }
    return {};
}

QString ReportValues::formatNumber(const QString& decimal, const QString& mask) const {
    // Room for a few thousand distinct figures with few collisions (a list's hours and amounts).
    if (formatted_.empty()) formatted_.resize(16384);
    // The table's length is a power of two, so the & keeps the index within 0 to 16383. A
    // colliding figure replaces the one held.
    Formatted& slot = formatted_[qHash(decimal, size_t(mask.size())) & (formatted_.size() - 1)];
    // An unfilled slot's null strings equal empty ones, so the isNull test keeps it from passing
    // as a hit.
    if (slot.decimal == decimal && slot.mask == mask && !slot.decimal.isNull()) return slot.text;
    slot = {decimal, mask, formatDecimal(decimal, mask)};
    return slot.text;
}

Value ReportValues::special(Special which) const {
    switch (which) {
        case Special::PageNumber:
            return Value::ofNumber(page_);
        case Special::PageCount:
            return Value::ofNumber(pageCount_);
        case Special::PrintDate:
            // Taken at the first use and then kept, so later reads show the same moment.
            if (!printTime_.isValid()) printTime_ = QDateTime::currentDateTime();
            return Value::ofDate(printTime_);
        case Special::RowNumber:
            return Value::ofNumber(rows_);
        case Special::GroupRowNumber:
            // The last counter is the innermost open group's; with no group started, the report's
            // row count stands in.
            return Value::ofNumber(groupRows_.empty() ? rows_ : groupRows_.back());
    }
    return {};
}

}  // namespace ostrivan::engine
