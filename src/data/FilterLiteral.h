#pragma once

#include "data/FieldType.h"
#include "data/FilterProgram.h"

#include <QString>

// A value as written in a filter text, before it is matched to a field.
struct FilterLiteral
{
    enum class Kind { Text, Number, Boolean, Null };
    Kind kind = Kind::Null;
    QString text;         // Text: what stands between the apostrophes, '' read as '
    double number = 0;    // Number
    bool boolean = false; // Boolean
    QString source;       // as written, for messages
    int position = 0;     // 1-based, for messages
};

// The comparison node "field op literal" for a field of the given type (name
// as written in the text, for messages), with the literal converted to the
// form the field's values are compared in (see FilterExpression.h for the
// rules per type). "= null" and "<> null" give null tests. Throws
// EDatabaseError when the literal does not suit the field's type, or for null
// with an operator other than = and <>.
FilterNode compileFilterComparison(int field, TFieldType type, const QString& name,
                                   FilterCompare op, const FilterLiteral& literal);
