#pragma once

#include "data/FieldType.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>

class TDataSet;

enum TFieldKind { fkData, fkCalculated, fkLookup };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// A field of a dataset: its definition and access to its value in the
// dataset's active record. A field belongs to one dataset, which owns it.
//
// Reading a value of a closed dataset, or writing one outside edit or insert
// mode, throws EDatabaseError.
class TField
{
public:
    TField(TDataSet* dataSet, const QString& fieldName, TFieldType dataType, int size = 0,
           TFieldKind kind = fkData);

    TDataSet* DataSet() const { return m_dataSet; }
    const QString& FieldName() const { return m_fieldName; }
    TFieldType DataType() const { return m_dataType; }
    int Size() const { return m_size; }
    TFieldKind FieldKind() const { return m_kind; }
    bool Calculated() const { return m_kind == fkCalculated; }
    bool Lookup() const { return m_kind == fkLookup; }

    // The label when set, else the field name.
    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    void SetDisplayLabel(const QString& label) { m_displayLabel = label; }
    // Characters the field shows at default width.
    int DisplayWidth() const;
    void SetDisplayWidth(int width) { m_displayWidth = width; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment) { m_alignment = alignment; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // Lookup settings: the value is LookupResultField of the LookupDataSet
    // record whose LookupKeyFields equal this dataset's KeyFields. The field
    // does not own the lookup dataset: one that is destroyed leaves none
    // (and null values).
    TDataSet* LookupDataSet() const;
    void SetLookupDataSet(TDataSet* ds);
    const QString& KeyFields() const { return m_keyFields; }
    void SetKeyFields(const QString& names) { m_keyFields = names; }
    const QString& LookupKeyFields() const { return m_lookupKeyFields; }
    void SetLookupKeyFields(const QString& names) { m_lookupKeyFields = names; }
    const QString& LookupResultField() const { return m_lookupResultField; }
    void SetLookupResultField(const QString& name) { m_lookupResultField = name; }

    // How to compute this calculated field alone, when it can be: the
    // function reads the dataset's other fields (reads refer to the record
    // being computed, as in OnCalcFields) and returns the value, which must
    // be the one OnCalcFields sets. A reader that needs only this field of
    // records whose calculated fields are not at hand (a search over the
    // view) then runs it instead of OnCalcFields for the whole record.
    using CalcFunction = std::function<QVariant(const TDataSet*)>;
    const CalcFunction& calcFunction() const { return m_calcFunction; }
    void setCalcFunction(CalcFunction function) { m_calcFunction = std::move(function); }

    // Index of the field among the dataset's fields.
    int Index() const { return m_index; }

    // Value access. Null is an invalid QVariant.
    QVariant Value() const;
    void SetValue(const QVariant& value);
    bool IsNull() const { return !Value().isValid(); }
    void Clear() { SetValue(QVariant()); }

    QString AsString() const;
    void SetAsString(const QString& text);
    int AsInteger() const;
    void SetAsInteger(int value) { SetValue(convertFromNumber(double(value))); }
    double AsFloat() const;
    void SetAsFloat(double value) { SetValue(convertFromNumber(value)); }
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime& value);
    bool AsBoolean() const;

    // The text shown for the value: OnGetText's when set, else dates in the
    // short date format, times in the long time format, numbers with the
    // regional decimal separator.
    QString DisplayText() const;
    // The same for any value of this field's type (used for views that read
    // records without moving the cursor).
    QString textOf(const QVariant& value) const;
    // Gives DisplayText of a non-null value in place of the type's own form
    // (a window showing numbers its way). The value, AsString, and the
    // sorting and filtering that read them, are unchanged.
    std::function<QString(const QVariant& value)> OnGetText;

    // Whether the field accepts the character as typed input: '+', '-' and
    // digits for integer fields; these, 'E', 'e' and the decimal separator for
    // floating-point fields; anything for the others.
    bool IsValidChar(QChar c) const;

    // Converts a value of any form to this field's form (text is read with the
    // regional formats); throws EDatabaseError when it does not convert.
    QVariant convert(const QVariant& value) const;

private:
    friend class TDataSet;
    QVariant convertFromNumber(double value) const;
    [[noreturn]] void invalidValue(const QString& text) const;

    TDataSet* m_dataSet;
    QString m_fieldName;
    TFieldType m_dataType;
    int m_size;
    TFieldKind m_kind;
    int m_index = -1;
    QString m_displayLabel;
    int m_displayWidth = -1;
    bool m_visible = true;
    bool m_readOnly = false;
    TAlignment m_alignment = taLeftJustify;
    QPointer<TDataSet> m_lookupDataSet;
    QString m_keyFields;
    QString m_lookupKeyFields;
    QString m_lookupResultField;
    CalcFunction m_calcFunction;
};
