#pragma once

#include "data/FieldType.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TField;

// The text side of the filter dialog: the clause a condition line writes
// and how any dataset filter text is split back into line texts. Free
// functions without state; none of them throws.
//
// A line text holds one condition as connective, field name, operator token
// and value, each followed by ";" ("AND;TIMEALL;>;60;"); the connective slot
// is empty on the first line (";SITE;=;;").
//
// Blanks: trimming removes characters of code 32 and below; words are runs
// of characters other than the blank (code 32).

namespace FilterText {

// The connective list's items: "    И" (and), "  ИЛИ" (or).
QStringList connectiveItems();
// The operator list's six items; an item's token is its first word.
QStringList operatorItems();
// The token of an operator item: its first word.
QString operatorToken(const QString& item);
// The index of the first operator item whose token equals the token
// without regard to case; -1 when none does.
int operatorIndex(const QString& token);

// How a field's values are written in a clause, by its type's clause value
// form (FieldTypeTraits).
enum class ValueClass {
    Quoted, // form Quoted (ftString, ftDate, ftDateTime): blank, 'value', blank
    Plain,  // form Number or Bare (number types, ftBytes, ...): blank, value, blank
    None,   // form None: the clause ends after the operator
};
ValueClass valueClassOf(TFieldType type);

// One condition line as the dialog's controls hold it.
struct ConditionLine
{
    int connective = -1;           // 0 and, 1 or, -1 none (always -1 on line 1)
    const TField* field = nullptr; // the picked field; null: none
    int operatorIndex = -1;        // index into operatorItems(); -1: none
    QString value;                 // the value box's text as typed
};

// The clause of a line: " and"/" or" connective, the field's name, the
// operator token and the value by its class, blank-separated; empty when
// the field, the operator or the trimmed value is missing. The value goes
// in as typed (trimmed) and is not converted; in a quoted value every
// apostrophe is doubled, so that the value reads back as typed.
QString clause(const ConditionLine& line);

// True when the line is complete, its field's type has the clause value
// form Number (integer, float, currency types) and its trimmed value does
// not read as a number (digits with an optional sign, '.' fraction and
// exponent).
bool numberExpected(const ConditionLine& line);

// Splits a dataset filter text into line texts, first line first. The text
// is trimmed and upper-cased; every word "and" or "or" (Latin letters in
// any case) ends a condition, also inside a quoted value. Each condition's
// operator is its first "=", "<" or ">" (two characters when another of
// them follows), or its last character when it has none; apostrophes are
// removed from the value. Empty conditions (a text beginning or ending with
// a connective, or two in a row) give no line. Empty for a blank text.
// Used for filter texts that are not in the dialog's own form.
QStringList lineTexts(const QString& filter);

// The pieces of a line text: split at ";", empty pieces skipped.
QStringList linePieces(const QString& lineText);

// One condition read back from a filter text, as the pieces that fill a
// dialog line.
struct LineFill
{
    QString connective; // "AND" selects "    И", anything else "  ИЛИ"; unused on line 1
    QString field;      // field name, looked up in the dataset
    QString op;         // operator token, matched to the operator items
    QString value;      // the value box's text
};

// The pieces of a line text in the order of a line (connective only from
// line 2 on): a piece that is missing reads as empty.
LineFill lineFillOf(const QString& lineText, bool withConnective);

// Finds a field of the dialog's dataset by name; null when there is none.
using FieldLookup = std::function<const TField*(const QString& name)>;

// Reads a filter text that is exactly a concatenation of clauses as clause()
// writes them (the first without a connective, every field known to
// `findField`), keeping the values as they were typed: their case, and one
// apostrophe for each doubled one. Connectives come back as "AND" and "OR".
// Empty when the text has any other form.
std::optional<QList<LineFill>> ownClauses(const QString& filter, const FieldLookup& findField);

// The conditions of a dataset filter text, first line first: a text in the
// dialog's own form by ownClauses(), any other by lineTexts().
QList<LineFill> lineFills(const QString& filter, const FieldLookup& findField);

// Equal texts, Latin letters A to Z compared without regard to case (all
// other characters exactly).
bool sameLatinCase(const QString& a, const QString& b);

// Removes leading and trailing characters of code 32 and below.
QString trimmed(const QString& text);

} // namespace FilterText
