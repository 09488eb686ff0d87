#include "data/Field.h"

#include "data/DataSet.h"
#include "data/DatabaseError.h"
#include "support/AdString.h"
#include "support/DateTimeValue.h"
#include "support/FormatSettings.h"

#include <cmath>
#include <limits>

bool isIntegerType(TFieldType type)
{
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc ||
           type == ftLargeint;
}

bool isFloatType(TFieldType type)
{
    return type == ftFloat || type == ftCurrency || type == ftBCD || type == ftFMTBcd;
}

bool isTextType(TFieldType type)
{
    return type == ftString || type == ftFixedChar || type == ftWideString || type == ftMemo ||
           type == ftFmtMemo;
}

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
    switch (m_dataType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
        return m_size;
    case ftSmallint:
    case ftWord:
        return 6;
    case ftInteger:
    case ftAutoInc:
        return 11;
    case ftLargeint:
        return 15;
    case ftBoolean:
        return 5;
    case ftDate:
        return int(formatSettings().shortDateFormat.size());
    case ftTime:
        return int(formatSettings().longTimeFormat.size()) + 2;
    case ftDateTime:
    case ftTimeStamp:
        return int(formatSettings().shortDateFormat.size() +
                   formatSettings().longTimeFormat.size()) +
               3;
    default:
        return 10;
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

[[noreturn]] void TField::invalidValue(const QString& text) const
{
    throw EDatabaseError(
        formatMessage("'%s' не является допустимым значением для поля '%s'", text, m_fieldName));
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
    const QString text = isText ? value.toString() : QString();

    switch (m_dataType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo:
    case ftFmtMemo: {
        QString s = isText ? text : QVariant(value).toString();
        if (typeId == QMetaType::Double)
            s = numberText(value.toDouble());
        else if (typeId == QMetaType::QDate)
            s = formatSettings().formatDate(value.toDate());
        if (m_size > 0 && (m_dataType == ftString || m_dataType == ftFixedChar) &&
            s.size() > m_size)
            s.truncate(m_size);
        return s;
    }
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: {
        double v = 0;
        if (isText) {
            if (text.trimmed().isEmpty())
                return QVariant();
            bool ok = false;
            const qlonglong n = text.trimmed().toLongLong(&ok);
            if (!ok)
                invalidValue(text);
            v = double(n);
        } else if (typeId == QMetaType::Bool) {
            v = value.toBool() ? 1 : 0;
        } else {
            bool ok = false;
            v = value.toDouble(&ok);
            if (!ok || !std::isfinite(v))
                invalidValue(value.toString());
            v = std::nearbyint(v);
        }
        double lo = -2147483648.0, hi = 2147483647.0;
        if (m_dataType == ftSmallint)
            lo = -32768, hi = 32767;
        else if (m_dataType == ftWord)
            lo = 0, hi = 65535;
        else if (m_dataType == ftLargeint)
            lo = -9.2e18, hi = 9.2e18;
        if (v < lo || v > hi)
            invalidValue(isText ? text : value.toString());
        if (m_dataType == ftLargeint)
            return QVariant(qint64(v));
        return QVariant(int(v));
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: {
        double v = 0;
        if (isText) {
            if (text.trimmed().isEmpty())
                return QVariant();
            if (!readNumber(text, v))
                invalidValue(text);
        } else {
            bool ok = false;
            v = value.toDouble(&ok);
            if (!ok)
                invalidValue(value.toString());
        }
        return QVariant(v);
    }
    case ftBoolean:
        if (isText) {
            const QString t = text.trimmed();
            if (t.isEmpty())
                return QVariant();
            if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                t.compare(QLatin1String("t"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
                return true;
            if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ||
                t.compare(QLatin1String("f"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
                return false;
            invalidValue(text);
        }
        return QVariant(value.toBool());
    case ftDate: {
        if (typeId == QMetaType::QDate)
            return value;
        if (typeId == QMetaType::QDateTime)
            return value.toDateTime().date();
        if (isText) {
            if (text.trimmed().isEmpty())
                return QVariant();
            QDate d;
            if (!readDate(text, d))
                invalidValue(text);
            return d;
        }
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok || !DateTimeValue::toDate(v).isValid())
            invalidValue(value.toString());
        return DateTimeValue::toDate(v);
    }
    case ftTime: {
        if (typeId == QMetaType::QTime)
            return value;
        if (typeId == QMetaType::QDateTime)
            return value.toDateTime().time();
        if (isText) {
            if (text.trimmed().isEmpty())
                return QVariant();
            QTime t;
            if (!readTime(text, t))
                invalidValue(text);
            return t;
        }
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok)
            invalidValue(value.toString());
        return DateTimeValue::toTime(v);
    }
    case ftDateTime:
    case ftTimeStamp: {
        if (typeId == QMetaType::QDateTime)
            return value;
        if (typeId == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        if (isText) {
            const QString t = text.trimmed();
            if (t.isEmpty())
                return QVariant();
            const int blank = int(t.indexOf(QLatin1Char(' ')));
            QDate d;
            QTime tm(0, 0);
            if (!readDate(blank < 0 ? t : t.left(blank), d) ||
                (blank >= 0 && !readTime(t.mid(blank + 1), tm)))
                invalidValue(text);
            return QDateTime(d, tm);
        }
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok || !DateTimeValue::toDateTime(v).isValid())
            invalidValue(value.toString());
        return DateTimeValue::toDateTime(v);
    }
    default:
        if (typeId == QMetaType::QByteArray)
            return value;
        return isText ? QVariant(text.toUtf8()) : value;
    }
}

QString TField::textOf(const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (m_dataType) {
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return numberText(value.toDouble());
    case ftDate:
        return formatSettings().formatDate(value.toDate());
    case ftTime:
        return formatSettings().formatTime(value.toTime());
    case ftDateTime:
    case ftTimeStamp: {
        const QDateTime dt = value.toDateTime();
        // Midnight shows the date alone, as the engine's date-time text does.
        if (dt.time() == QTime(0, 0))
            return formatSettings().formatDate(dt.date());
        return formatSettings().formatDate(dt.date()) + QLatin1Char(' ') +
               formatSettings().formatTime(dt.time());
    }
    case ftBoolean:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

QString TField::AsString() const
{
    return DisplayText();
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
