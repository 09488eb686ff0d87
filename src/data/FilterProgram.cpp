#include "data/FilterProgram.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace {

constexpr double kMsecsPerDay = 86400000.0;

QStringView withoutTrailingBlanks(QStringView s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1].unicode() <= 32)
        --n;
    return s.first(n);
}

template <typename T> bool outcome(FilterCompare op, const T& a, const T& b)
{
    switch (op) {
    case FilterCompare::Equal:
        return a == b;
    case FilterCompare::NotEqual:
        return !(a == b);
    case FilterCompare::Less:
        return a < b;
    case FilterCompare::Greater:
        return b < a;
    case FilterCompare::GreaterEqual:
        return !(a < b);
    case FilterCompare::LessEqual:
        return !(b < a);
    }
    return false;
}

// The value as a number of the given class; false when it has none (an
// invalid date, a text that is no number).
bool numberOf(const QVariant& value, FilterValueClass cls, double& out)
{
    const int type = value.userType();
    switch (cls) {
    case FilterValueClass::Number:
    case FilterValueClass::Boolean:
        switch (type) {
        case QMetaType::Int:
            out = *static_cast<const int*>(value.constData());
            return true;
        case QMetaType::Double:
            out = *static_cast<const double*>(value.constData());
            return true;
        case QMetaType::LongLong:
            out = double(*static_cast<const qlonglong*>(value.constData()));
            return true;
        case QMetaType::Bool:
            out = *static_cast<const bool*>(value.constData()) ? 1 : 0;
            return true;
        default: {
            bool ok = false;
            out = value.toDouble(&ok);
            return ok;
        }
        }
    case FilterValueClass::Date:
        if (type == QMetaType::QDate) {
            const QDate d = *static_cast<const QDate*>(value.constData());
            out = double(d.toJulianDay());
            return d.isValid();
        }
        if (type == QMetaType::QDateTime) {
            const QDate d = static_cast<const QDateTime*>(value.constData())->date();
            out = double(d.toJulianDay());
            return d.isValid();
        }
        return false;
    case FilterValueClass::DateTime:
        if (type == QMetaType::QDateTime) {
            const QDateTime& dt = *static_cast<const QDateTime*>(value.constData());
            if (!dt.isValid())
                return false;
            out = double(dt.date().toJulianDay()) * kMsecsPerDay + dt.time().msecsSinceStartOfDay();
            return true;
        }
        if (type == QMetaType::QDate) {
            const QDate d = *static_cast<const QDate*>(value.constData());
            out = double(d.toJulianDay()) * kMsecsPerDay;
            return d.isValid();
        }
        return false;
    case FilterValueClass::Time:
        if (type == QMetaType::QTime) {
            const QTime t = *static_cast<const QTime*>(value.constData());
            out = t.msecsSinceStartOfDay();
            return t.isValid();
        }
        if (type == QMetaType::QDateTime) {
            const QTime t = static_cast<const QDateTime*>(value.constData())->time();
            out = t.msecsSinceStartOfDay();
            return t.isValid();
        }
        return false;
    case FilterValueClass::Text:
        break;
    }
    return false;
}

} // namespace

int FilterProgram::add(FilterNode node)
{
    m_nodes.push_back(std::move(node));
    return int(m_nodes.size()) - 1;
}

int FilterProgram::addParent(FilterNode::Kind kind, const std::vector<int>& children)
{
    FilterNode node;
    node.kind = kind;
    node.firstChild = int(m_children.size());
    node.childCount = int(children.size());
    m_children.insert(m_children.end(), children.begin(), children.end());
    return add(std::move(node));
}

bool FilterProgram::evaluate(int index, const FilterRecord& record) const
{
    const FilterNode& node = m_nodes[std::size_t(index)];
    const int* child = m_children.data() + node.firstChild;
    switch (node.kind) {
    case FilterNode::Kind::And:
        for (int i = 0; i < node.childCount; ++i) {
            if (!evaluate(child[i], record))
                return false;
        }
        return true;
    case FilterNode::Kind::Or:
        for (int i = 0; i < node.childCount; ++i) {
            if (evaluate(child[i], record))
                return true;
        }
        return false;
    case FilterNode::Kind::Not:
        return !evaluate(child[0], record);
    case FilterNode::Kind::IsNull:
        return !record.filterValue(node.field).isValid();
    case FilterNode::Kind::IsNotNull:
        return record.filterValue(node.field).isValid();
    case FilterNode::Kind::Compare:
        return compare(node, record.filterValue(node.field));
    }
    return false;
}

bool FilterProgram::compare(const FilterNode& node, const QVariant& value)
{
    if (!value.isValid())
        return node.nullMatches;
    if (node.valueClass != FilterValueClass::Text) {
        double x = 0;
        return numberOf(value, node.valueClass, x) && outcome(node.op, x, node.number);
    }
    QString converted;
    QStringView s;
    if (value.userType() == QMetaType::QString) {
        s = *static_cast<const QString*>(value.constData());
    } else {
        converted = value.toString();
        s = converted;
    }
    s = withoutTrailingBlanks(s);
    if (node.prefix) {
        const bool starts = s.startsWith(node.text);
        return node.op == FilterCompare::Equal ? starts : !starts;
    }
    if (node.op == FilterCompare::Equal)
        return s == node.text;
    if (node.op == FilterCompare::NotEqual)
        return s != node.text;
    const int c = s.compare(QStringView(node.text));
    return outcome(node.op, c, 0);
}
