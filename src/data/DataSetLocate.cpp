// TDataSet: Locate and Lookup by key field values.
#include "data/DataSet.h"
#include "data/DataSetRows.h"
#include "data/DatabaseError.h"

#include <algorithm>
#include <limits>

using namespace DataSetRows;

namespace {

// Drops trailing characters with code 32 or below, so padded stored text compares equal to
// unpadded text.
QString trimRight(const QString& s)
{
    int n = int(s.size());
    while (n > 0 && s[n - 1].unicode() <= 32)
        --n;
    return s.left(n);
}

// With several key fields, a variant list or string list gives one value per field. Anything else,
// or a single key field, is taken as one value. Example: count 1 with a list gives a one-element
// list that holds the whole list.
QVariantList valueList(const QVariant& values, int count)
{
    if (count > 1 && values.metaType().id() == QMetaType::QVariantList)
        return values.toList();
    if (count > 1 && values.metaType().id() == QMetaType::QStringList) {
        QVariantList out;
        for (const QString& s : values.toStringList())
            out << s;
        return out;
    }
    return QVariantList{values};
}

} // namespace

// A null or invalid wanted value, or empty text for a text field without loPartialKey, matches
// only an empty stored value: an invalid one, or text that is blank after trimming. Text compares
// the right-trimmed stored value, by prefix under loPartialKey. Other types convert the wanted
// value to the field's type and compare floats as doubles.
bool TDataSet::valueMatches(const TField* field, const QVariant& stored, const QVariant& wanted,
                            TLocateOptions options) const
{
    if (!wanted.isValid() || wanted.isNull() ||
        (isTextType(field->DataType()) && wanted.toString().isEmpty() && !(options & loPartialKey)))
        return !stored.isValid() ||
               (isTextType(field->DataType()) && trimRight(stored.toString()).isEmpty());
    if (!stored.isValid())
        return false;
    if (isTextType(field->DataType())) {
        const QString s = trimRight(stored.toString());
        const QString w = wanted.toString();
        const Qt::CaseSensitivity cs =
            (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (options & loPartialKey)
            return s.startsWith(w, cs);
        return s.compare(trimRight(w), cs) == 0;
    }
    // A wanted value the field cannot convert matches nothing.
    const QVariant w = field->convert(wanted);
    if (!w.isValid())
        return false;
    if (isFloatType(field->DataType()))
        return stored.toDouble() == w.toDouble();
    return stored == w;
}

bool TDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options)
{
    return Locate(keyFields, keyValues, options, 0, std::numeric_limits<int>::max());
}

// Searches view positions from up to to-1, clipped to the view, and moves to the first record that
// matches all key fields, notifying a scroll. Any edit is posted first. With no match it returns
// false and the cursor stays where it was.
bool TDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options,
                      int from, int to)
{
    checkActive();
    CheckBrowseMode();
    const QStringList names = splitNames(keyFields);
    std::vector<TField*> fields;
    for (const QString& n : names)
        fields.push_back(FieldByName(n));
    if (fields.empty())
        return false;
    QVariantList values = valueList(keyValues, int(fields.size()));
    // Key fields without a value get null, which matches only empty fields.
    while (values.size() < int(fields.size()))
        values << QVariant();

    // Convert the wanted values once; text fields keep the text.
    std::vector<QVariant> wanted(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const QVariant& v = values[int(i)];
        // Text fields compare as strings, so a number wanted in a text field matches its text
        // form.
        wanted[i] = isTextType(fields[i]->DataType()) ? QVariant(v.toString()) : v;
        if (!isTextType(fields[i]->DataType()) && v.isValid())
            wanted[i] = fields[i]->convert(v);
    }

    // A text prefix of a stored field is asked of the table file, which
    // answers without building whole values (searching a large log).
    std::vector<int> prefixColumn(fields.size(), -1);
    for (size_t i = 0; i < fields.size(); ++i) {
        // Only stored text fields with a nonempty prefix take this path. Calculated and lookup
        // fields, and empty prefixes, go through valueMatches.
        if ((options & loPartialKey) && fields[i]->FieldKind() == fkData &&
            isTextType(fields[i]->DataType()) && !wanted[i].toString().isEmpty())
            prefixColumn[i] = m_sourceField[size_t(fields[i]->Index())];
    }
    const Qt::CaseSensitivity cs =
        (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;

    // The default to is the largest int, so min yields the view size.
    const int end = std::min(to, int(m_view.size()));
    for (int pos = std::max(from, 0); pos < end; ++pos) {
        const int row = m_view[size_t(pos)];
        bool all = true;
        // The loop stops at the first field that fails, so later fields of that record are never
        // read.
        for (size_t i = 0; i < fields.size() && all; ++i) {
            if (prefixColumn[i] >= 0)
                all = m_table->textStartsWith(row, prefixColumn[i], wanted[i].toString(), cs);
            else
                all = valueMatches(fields[i], ViewValueOfRow(row, fields[i]), wanted[i], options);
        }
        if (all) {
            moveTo(pos, true);
            m_bof = m_eof = false;
            return true;
        }
    }
    return false;
}

// Lookup returns the result fields of the first view record whose key fields match, without moving
// the cursor or posting. One result field gives its value, several give a list, and no match gives
// an invalid QVariant. Options are 0, so text matching is exact and case-sensitive.
QVariant TDataSet::Lookup(const QString& keyFields, const QVariant& keyValues,
                          const QString& resultFields)
{
    checkActive();
    const QStringList names = splitNames(keyFields);
    std::vector<TField*> fields;
    for (const QString& n : names)
        fields.push_back(FieldByName(n));
    const QStringList resultNames = splitNames(resultFields);
    std::vector<TField*> results;
    for (const QString& n : resultNames)
        results.push_back(FieldByName(n));
    if (fields.empty() || results.empty())
        return QVariant();
    const QVariantList values = valueList(keyValues, int(fields.size()));
    // Unlike Locate, fewer values than key fields means nothing matches.
    if (values.size() < int(fields.size()))
        return QVariant();
    std::vector<QVariant> wanted(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        try {
            wanted[i] = fields[i]->convert(values[int(i)]);
        } catch (const EDatabaseError&) {
            return QVariant(); // a key that is no value of the field matches nothing
        }
        // A key that converts to an invalid value, a null key included, gives no result. Unlike
        // Locate, Lookup therefore never matches empty fields.
        if (!wanted[i].isValid())
            return QVariant();
    }

    for (int row : m_view) {
        bool all = true;
        for (size_t i = 0; i < fields.size() && all; ++i)
            all = valueMatches(fields[i], ViewValueOfRow(row, fields[i]), wanted[i], 0);
        if (all) {
            if (results.size() == 1)
                return ViewValueOfRow(row, results[0]);
            QVariantList out;
            for (TField* r : results)
                out << ViewValueOfRow(row, r);
            return out;
        }
    }
    return QVariant();
}
