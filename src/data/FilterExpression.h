#pragma once

#include "data/FilterProgram.h"
#include "data/FilterSource.h"

#include <QString>
#include <memory>
#include <vector>

// A dataset filter: parsed once when the filter text is set, evaluated for
// every record.
//
// Grammar (keywords and field names without regard to case; blanks of code
// 32 and below between tokens are free):
//   expression := term { "or" term }
//   term       := factor { "and" factor }
//   factor     := "not" factor | "(" expression ")" | comparison
//   comparison := field op value | value op field      op: = <> < > >= <=
//   field      := Name | "Name" | [Name]
//   value      := 'text' | [+|-] number | true | false | null
// An apostrophe inside a text value is written doubled ('it''s' is it's).
// "not" binds tighter than "and", "and" tighter than "or". The keywords
// (and, or, not, null, true, false) are no field names; a field named like
// one is written "quoted" or [bracketed].
//
// The value must suit the field's type, else parse() refuses the text:
//   - text fields (ftString, ftFixedChar, ftWideString, ftMemo, ftFmtMemo):
//     a text value. Both sides are compared without trailing blanks (codes
//     32 and below), case-sensitively, by character codes. A value ending in
//     '*' compared with = or <> matches a field that starts with what comes
//     before the '*'; with the other operators the '*' is an ordinary character.
//   - number fields (integer, float, currency, BCD types): a number, or a
//     text that reads as one ('.' or the regional decimal separator). Compared
//     as doubles.
//   - ftBoolean: true or false, bare or in apostrophes. False sorts before true.
//   - ftDate: a text in the regional short date format (read by ParseDateText,
//     or as day, month and year numbers in the format's order).
//   - ftDateTime, ftTimeStamp: a date text as above, optionally followed by a
//     blank and a time of day (long time format, H:mm:ss or H:mm); a date
//     alone means its midnight.
//   - ftTime: a time-of-day text as above.
//   - other types (blobs, bytes and the rest) take only null.
// A null value satisfies "field = null" and, for text fields, "field = ''"
// (a blank or empty text satisfies that too); every other comparison with a
// null value is false. null goes only with = and <>.
//
// Errors: parse() throws EDatabaseError with a Russian message that names the
// problem and the token (and its 1-based position) where it was found. An
// unknown field name throws the FilterFieldSource's own error unchanged.
//
// parse() reads the regional format settings, which belong to the UI thread.
// A parsed expression never changes: matches() may be called from any thread.
class FilterExpression
{
public:
    // Parses a filter text. An empty or blank text means "no filter": the
    // result is then nullptr, and the caller shows every record.
    static std::unique_ptr<FilterExpression> parse(const QString& text,
                                                   const FilterFieldSource& fields);

    bool matches(const FilterRecord& record) const { return m_program.evaluate(record); }

    // Field indexes the expression reads, each once, in order of first use.
    const std::vector<int>& referencedFields() const { return m_fields; }

private:
    FilterExpression() = default;

    FilterProgram m_program;
    std::vector<int> m_fields;
};
