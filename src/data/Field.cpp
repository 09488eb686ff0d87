#include "data/Field.h"

#include "data/DataSet.h"
#include "data/DatabaseError.h"
#include "support/AdString.h"
#include "support/DateTimeValue.h"
#include "support/FormatSettings.h"

#include <cmath>
#include <limits>

TField::TField(TDataSet* dataSet, const QString& fieldName, TFieldType dataType, int size,
               TFieldKind kind)
    : m_dataSet(dataSet), m_fieldName(fieldName), m_dataType(dataType), m_size(size), m_kind(kind)
{
    m_alignment =
        (isIntegerType(dataType) || isFloatType(dataType)) ? taRightJustify : taLeftJustify;
}

TDataSet* TField::LookupDataSet() const
{
    return m_lookupDataSet;
}

void TField::SetLookupDataSet(TDataSet* ds)
{
    m_lookupDataSet = ds;
}

int TField::DisplayWidth() const
{
    if (m_displayWidth >= 0)
        return m_displayWidth;
    const FieldTypeTraits& traits = fieldTypeTraits(m_dataType);
    if (traits.sized)
        return m_size;
    const FormatSettings& settings = formatSettings();
    switch (traits.valueClass) {
    case FieldValueClass::Date:
        return int(settings.shortDateFormat.size());
    case FieldValueClass::Time:
        return int(settings.longTimeFormat.size()) + 2;
    case FieldValueClass::DateTime:
        return int(settings.shortDateFormat.size() + settings.longTimeFormat.size()) + 3;
    default:
        return traits.displayWidth;
    }
}

QVariant TField::Value() const
{
    return m_dataSet->fieldValue(this);
}

void TField::SetValue(const QVariant& value)
{
    m_dataSet->setFieldValue(this, convert(value));
}

namespace {

// Reads a number written with the regional decimal separator (or '.').
bool readNumber(const QString& text, double& out)
{
    QString t = text.trimmed();
    t.replace(formatSettings().decimalSeparator, QLatin1Char('.'));
    bool ok = false;
    out = t.toDouble(&ok);
    return ok && std::isfinite(out);
}

bool readDate(const QString& text, QDate& out)
{
    out = formatSettings().parseDate(text);
    if (out.isValid())
        return true;
    int d = 0, m = 0, y = 0;
    if (ParseDateText(formatSettings().shortDateFormat, text.trimmed(), d, m, y) !=
        DateTextOutcome::Success)
        return false;
    out = QDate(y, m, d);
    return out.isValid();
}

bool readTime(const QString& text, QTime& out)
{
    const QString t = text.trimmed();
    for (const QString& fmt :
         {formatSettings().longTimeFormat, QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")}) {
        out = QTime::fromString(t, fmt);
        if (out.isValid())
            return true;
    }
    return false;
}

QString numberText(double v)
{
    // General format with 15 significant digits and the regional separator.
    QString s = QString::number(v, 'g', 15);
    if (s.contains(QLatin1Char('e')))
        s = s.toUpper();
    s.replace(QLatin1Char('.'), formatSettings().decimalSeparator);
    return s;
}

} // namespace

namespace {

[[noreturn]] void throwInvalidValue(const QString& text, const QString& fieldName)
{
    throw EDatabaseError(
        formatMessage("'%s' не является допустимым значением для поля '%s'", text, fieldName));
}

// A value on its way to a field's form: the value, its text when it is
// text, and the field's type, size and name.
struct Conversion
{
    const QVariant& value;
    int typeId;
    bool isText;
    QString text;
    TFieldType type;
    int size;
    const QString& fieldName;

    [[noreturn]] void invalid(const QString& shown) const { throwInvalidValue(shown, fieldName); }
};

QVariant toTextForm(const Conversion& c)
{
    QString s = c.isText ? c.text : QVariant(c.value).toString();
    if (c.typeId == QMetaType::Double)
        s = numberText(c.value.toDouble());
    else if (c.typeId == QMetaType::QDate)
        s = formatSettings().formatDate(c.value.toDate());
    if (c.size > 0 && fieldTypeTraits(c.type).cutToSize && s.size() > c.size)
        s.truncate(c.size);
    return s;
}

QVariant toIntegerForm(const Conversion& c)
{
    double v = 0;
    if (c.isText) {
        if (c.text.trimmed().isEmpty())
            return QVariant();
        bool ok = false;
        const qlonglong n = c.text.trimmed().toLongLong(&ok);
        if (!ok)
            c.invalid(c.text);
        v = double(n);
    } else if (c.typeId == QMetaType::Bool) {
        v = c.value.toBool() ? 1 : 0;
    } else {
        bool ok = false;
        v = c.value.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            c.invalid(c.value.toString());
        v = std::nearbyint(v);
    }
    const FieldTypeTraits& traits = fieldTypeTraits(c.type);
    if (v < traits.minimum || v > traits.maximum)
        c.invalid(c.isText ? c.text : c.value.toString());
    if (traits.valueClass == FieldValueClass::LargeInteger)
        return QVariant(qint64(v));
    return QVariant(int(v));
}

QVariant toFloatForm(const Conversion& c)
{
    double v = 0;
    if (c.isText) {
        if (c.text.trimmed().isEmpty())
            return QVariant();
        if (!readNumber(c.text, v))
            c.invalid(c.text);
    } else {
        bool ok = false;
        v = c.value.toDouble(&ok);
        if (!ok)
            c.invalid(c.value.toString());
    }
    return QVariant(v);
}

QVariant toBooleanForm(const Conversion& c)
{
    if (c.isText) {
        const QString t = c.text.trimmed();
        if (t.isEmpty())
            return QVariant();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
            t.compare(QLatin1String("t"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ||
            t.compare(QLatin1String("f"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
            return false;
        c.invalid(c.text);
    }
    return QVariant(c.value.toBool());
}

QVariant toDateForm(const Conversion& c)
{
    if (c.typeId == QMetaType::QDate)
        return c.value;
    if (c.typeId == QMetaType::QDateTime)
        return c.value.toDateTime().date();
    if (c.isText) {
        if (c.text.trimmed().isEmpty())
            return QVariant();
        QDate d;
        if (!readDate(c.text, d))
            c.invalid(c.text);
        return d;
    }
    bool ok = false;
    const double v = c.value.toDouble(&ok);
    if (!ok || !DateTimeValue::toDate(v).isValid())
        c.invalid(c.value.toString());
    return DateTimeValue::toDate(v);
}

QVariant toTimeForm(const Conversion& c)
{
    if (c.typeId == QMetaType::QTime)
        return c.value;
    if (c.typeId == QMetaType::QDateTime)
        return c.value.toDateTime().time();
    if (c.isText) {
        if (c.text.trimmed().isEmpty())
            return QVariant();
        QTime t;
        if (!readTime(c.text, t))
            c.invalid(c.text);
        return t;
    }
    bool ok = false;
    const double v = c.value.toDouble(&ok);
    if (!ok)
        c.invalid(c.value.toString());
    return DateTimeValue::toTime(v);
}

QVariant toDateTimeForm(const Conversion& c)
{
    if (c.typeId == QMetaType::QDateTime)
        return c.value;
    if (c.typeId == QMetaType::QDate)
        return QDateTime(c.value.toDate(), QTime(0, 0));
    if (c.isText) {
        const QString t = c.text.trimmed();
        if (t.isEmpty())
            return QVariant();
        const int blank = int(t.indexOf(QLatin1Char(' ')));
        QDate d;
        QTime tm(0, 0);
        if (!readDate(blank < 0 ? t : t.left(blank), d) ||
            (blank >= 0 && !readTime(t.mid(blank + 1), tm)))
            c.invalid(c.text);
        return QDateTime(d, tm);
    }
    bool ok = false;
    const double v = c.value.toDouble(&ok);
    if (!ok || !DateTimeValue::toDateTime(v).isValid())
        c.invalid(c.value.toString());
    return DateTimeValue::toDateTime(v);
}

// Binary and other fields: bytes as they are, text as UTF-8.
QVariant toBytesForm(const Conversion& c)
{
    if (c.typeId == QMetaType::QByteArray)
        return c.value;
    return c.isText ? QVariant(c.text.toUtf8()) : c.value;
}

using Converter = QVariant (*)(const Conversion&);

Converter converterFor(TFieldType type)
{
    switch (fieldTypeTraits(type).valueClass) {
    case FieldValueClass::Text:
        return toTextForm;
    case FieldValueClass::Integer:
    case FieldValueClass::LargeInteger:
        return toIntegerForm;
    case FieldValueClass::Float:
        return toFloatForm;
    case FieldValueClass::Boolean:
        return toBooleanForm;
    case FieldValueClass::Date:
        return toDateForm;
    case FieldValueClass::Time:
        return toTimeForm;
    case FieldValueClass::DateTime:
        return toDateTimeForm;
    case FieldValueClass::Bytes:
        break;
    }
    return toBytesForm;
}

} // namespace

QVariant TField::convertFromNumber(double value) const
{
    return convert(QVariant(value));
}

QVariant TField::convert(const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    const int typeId = value.metaType().id();
    const bool isText = typeId == QMetaType::QString;
    const Conversion c{value,      typeId, isText,     isText ? value.toString() : QString(),
                       m_dataType, m_size, m_fieldName};
    return converterFor(m_dataType)(c);
}

[[noreturn]] void TField::invalidValue(const QString& text) const
{
    throwInvalidValue(text, m_fieldName);
}

QString TField::DisplayText() const
{
    const QVariant value = Value();
    if (OnGetText && value.isValid() && !value.isNull())
        return OnGetText(value);
    return textOf(value);
}

QString TField::textOf(const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (fieldTypeTraits(m_dataType).valueClass) {
    case FieldValueClass::Float:
        return numberText(value.toDouble());
    case FieldValueClass::Date:
        return formatSettings().formatDate(value.toDate());
    case FieldValueClass::Time:
        return formatSettings().formatTime(value.toTime());
    case FieldValueClass::DateTime: {
        const QDateTime dt = value.toDateTime();
        // Midnight shows the date alone, as the engine's date-time text does.
        if (dt.time() == QTime(0, 0))
            return formatSettings().formatDate(dt.date());
        return formatSettings().formatDate(dt.date()) + QLatin1Char(' ') +
               formatSettings().formatTime(dt.time());
    }
    case FieldValueClass::Boolean:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

QString TField::AsString() const
{
    return textOf(Value());
}

void TField::SetAsString(const QString& text)
{
    SetValue(QVariant(text));
}

int TField::AsInteger() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return 0;
    if (v.metaType().id() == QMetaType::QString) {
        bool ok = false;
        const int n = v.toString().trimmed().toInt(&ok);
        if (!ok)
            invalidValue(v.toString());
        return n;
    }
    return int(std::llround(v.toDouble()));
}

double TField::AsFloat() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return 0.0;
    switch (v.metaType().id()) {
    case QMetaType::QString: {
        double d = 0;
        if (!readNumber(v.toString(), d))
            invalidValue(v.toString());
        return d;
    }
    case QMetaType::QDate:
        return DateTimeValue::fromDate(v.toDate());
    case QMetaType::QTime:
        return DateTimeValue::fromTime(v.toTime());
    case QMetaType::QDateTime:
        return DateTimeValue::fromDateTime(v.toDateTime());
    default:
        return v.toDouble();
    }
}

QDateTime TField::AsDateTime() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return QDateTime();
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QTime:
        return QDateTime(DateTimeValue::toDate(0), v.toTime());
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QString: {
        TField probe(m_dataSet, m_fieldName, ftDateTime);
        return probe.convert(v).toDateTime();
    }
    default:
        return DateTimeValue::toDateTime(v.toDouble());
    }
}

void TField::SetAsDateTime(const QDateTime& value)
{
    SetValue(value.isValid() ? QVariant(value) : QVariant());
}

bool TField::AsBoolean() const
{
    const QVariant v = Value();
    return v.isValid() && v.toBool();
}

bool TField::IsValidChar(QChar c) const
{
    const bool sign = c == QLatin1Char('+') || c == QLatin1Char('-');
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (isIntegerType(m_dataType))
        return sign || digit;
    if (isFloatType(m_dataType))
        return sign || digit || c == QLatin1Char('E') || c == QLatin1Char('e') ||
               c == formatSettings().decimalSeparator;
    return true;
}
