#include "data/Field.h"
#include "data/FieldType.h"
#include "data/sql/ResultBuilder.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QtTest>
#include <iterator>

namespace {

struct TypeForm
{
    TFieldType type;
    const char* name;
    int metaType; // the QVariant type its values travel as
};

TypeForm form(TFieldType type, const char* name, QMetaType::Type metaType)
{
    return {type, name, metaType};
}

#define FORM(t, m) form(t, #t, QMetaType::m)
// Every member of the enumeration, with its name as spelled in the source and
// the form of its values.
const TypeForm kTypes[] = {
    FORM(ftUnknown, QByteArray),
    FORM(ftString, QString),
    FORM(ftSmallint, Int),
    FORM(ftInteger, Int),
    FORM(ftWord, Int),
    FORM(ftBoolean, Bool),
    FORM(ftFloat, Double),
    FORM(ftCurrency, Double),
    FORM(ftBCD, Double),
    FORM(ftDate, QDate),
    FORM(ftTime, QTime),
    FORM(ftDateTime, QDateTime),
    FORM(ftBytes, QByteArray),
    FORM(ftVarBytes, QByteArray),
    FORM(ftAutoInc, Int),
    FORM(ftBlob, QByteArray),
    FORM(ftMemo, QString),
    FORM(ftGraphic, QByteArray),
    FORM(ftFmtMemo, QString),
    FORM(ftParadoxOle, QByteArray),
    FORM(ftDBaseOle, QByteArray),
    FORM(ftTypedBinary, QByteArray),
    FORM(ftCursor, QByteArray),
    FORM(ftFixedChar, QString),
    FORM(ftWideString, QString),
    FORM(ftLargeint, LongLong),
    FORM(ftADT, QByteArray),
    FORM(ftArray, QByteArray),
    FORM(ftReference, QByteArray),
    FORM(ftDataSet, QByteArray),
    FORM(ftOraBlob, QByteArray),
    FORM(ftOraClob, QByteArray),
    FORM(ftVariant, QByteArray),
    FORM(ftInterface, QByteArray),
    FORM(ftIDispatch, QByteArray),
    FORM(ftGuid, QByteArray),
    FORM(ftTimeStamp, QDateTime),
    FORM(ftFMTBcd, Double),
};
#undef FORM
static_assert(std::size(kTypes) == ftFMTBcd + 1, "every member is listed");

// The QVariant type that values of a class travel as (FieldType.h).
int metaTypeOf(FieldValueClass c)
{
    switch (c) {
    case FieldValueClass::Text:
        return QMetaType::QString;
    case FieldValueClass::Integer:
        return QMetaType::Int;
    case FieldValueClass::LargeInteger:
        return QMetaType::LongLong;
    case FieldValueClass::Boolean:
        return QMetaType::Bool;
    case FieldValueClass::Float:
        return QMetaType::Double;
    case FieldValueClass::Date:
        return QMetaType::QDate;
    case FieldValueClass::Time:
        return QMetaType::QTime;
    case FieldValueClass::DateTime:
        return QMetaType::QDateTime;
    case FieldValueClass::Bytes:
        return QMetaType::QByteArray;
    }
    return QMetaType::UnknownType;
}

const QDate kDate(2003, 2, 1);
const QTime kTime(13, 14, 15);

// A text a user could type for a value of the class.
QString typedText(FieldValueClass c)
{
    const FormatSettings& fs = formatSettings();
    switch (c) {
    case FieldValueClass::Date:
        return fs.formatDate(kDate);
    case FieldValueClass::Time:
        return fs.formatTime(kTime);
    case FieldValueClass::DateTime:
        return fs.formatDate(kDate) + QLatin1Char(' ') + fs.formatTime(kTime);
    default:
        return QStringLiteral("1");
    }
}

// The value SQLite gives back for a column of the class, as the table
// sources store it.
QVariant sqlValue(FieldValueClass c)
{
    switch (c) {
    case FieldValueClass::Text:
        return QStringLiteral("x");
    case FieldValueClass::Integer:
    case FieldValueClass::LargeInteger:
    case FieldValueClass::Boolean:
        return qint64(1);
    case FieldValueClass::Float:
        return 1.5;
    case FieldValueClass::Date:
        return qint64(kDate.toJulianDay());
    case FieldValueClass::Time:
        return QStringLiteral("13:14:15");
    case FieldValueClass::DateTime:
        return QStringLiteral("2003-02-01 13:14:15");
    case FieldValueClass::Bytes:
        return QByteArray("\x01\x02", 2);
    }
    return QVariant();
}

} // namespace

class TestFieldType : public QObject
{
    Q_OBJECT

    TestEnvironment m_env;

private slots:
    void traits_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("metaType");
        for (const TypeForm& t : kTypes)
            QTest::newRow(t.name) << int(t.type) << QString::fromLatin1(t.name) << t.metaType;
    }

    // Each type's row is its own, carries its name and the value class of
    // the form its values take.
    void traits()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(int, metaType);
        const FieldTypeTraits& traits = fieldTypeTraits(TFieldType(type));
        QCOMPARE(int(traits.type), type);
        QCOMPARE(QString::fromLatin1(traits.name), name);
        QCOMPARE(fieldTypeName(TFieldType(type)), name);
        QCOMPARE(metaTypeOf(traits.valueClass), metaType);
    }

    void valueForms_data() { traits_data(); }

    // A field of the type reads typed text, and a SQL result is read back for
    // it, as a value of that form.
    void valueForms()
    {
        QFETCH(int, type);
        QFETCH(int, metaType);
        const FieldValueClass c = fieldTypeTraits(TFieldType(type)).valueClass;

        const TField field(nullptr, QStringLiteral("F"), TFieldType(type), 10);
        const QVariant typed = field.convert(typedText(c));
        QCOMPARE(typed.typeId(), metaType);
        if (c == FieldValueClass::Date)
            QCOMPARE(typed.toDate(), kDate);
        else if (c == FieldValueClass::DateTime)
            QCOMPARE(typed.toDateTime(), QDateTime(kDate, kTime));

        const QVariant fromSql = valueForField(sqlValue(c), TFieldType(type));
        QCOMPARE(fromSql.typeId(), metaType);
        QVERIFY(!fromSql.isNull());
    }

    void outsideTheEnumeration()
    {
        const auto past = TFieldType(ftFMTBcd + 1);
        QCOMPARE(int(fieldTypeTraits(past).type), int(ftUnknown));
        QCOMPARE(fieldTypeName(past), QStringLiteral("ftUnknown"));
    }
};

QTEST_GUILESS_MAIN(TestFieldType)
#include "tst_fieldtype.moc"
