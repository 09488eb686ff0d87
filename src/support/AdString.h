#pragma once

#include <QChar>
#include <QString>

// Text and date-text utilities of the component library. Free functions
// without state; none of them throws for any text. Positions are 1-based.
//
// The current year comes from Clock, the date separator and the month names
// from the regional format settings (FormatSettings).

// Count characters of S from position Index on (an Index below 1 counts as 1);
// empty when S is shorter than Index or Count leaves nothing.
QString StrPart(const QString& S, int Index, int Count);

// Position of the first blank-delimited word of S equal to W (Latin letters
// compared without regard to case); the length of S when there is none.
// Blanks are the character with code 32 only.
int WordStart(const QString& S, const QString& W);

// The outcome of reading a date text.
enum class DateTextOutcome {
    Success,    // day, month and year form a valid date
    Failure,    // the text is no valid date
    Unreadable, // a part's place held a blank or a non-number (or a negative year)
};

// Reads S against a date format into day, month and year: first by the
// positions the format gives each part, then, when that gives no valid date,
// as a sequence of numbers and separators.
DateTextOutcome ParseDateText(const QString& Format, const QString& S, int& Day, int& Month,
                              int& Year);

// Reads the date part that Letter (D, M or Y) occupies in Format from the same
// positions of S. RunLength > 1 reads a month name. Returns BlankValue when
// the positions hold only blanks, Default when the format has no such run or
// S is longer than the format, -1 for text that is no number (or no month name).
int DatePartAt(const QString& Format, const QString& S, QChar Letter, int RunLength, int BlankValue,
               int Default);

// Reads "N1 sep N2 [sep N3]" from S at position P (advanced as it reads) in
// the date order of Format; true when the result is a valid date and nothing
// is left over.
bool ReadDateNumbers(const QString& S, const QString& Format, int& P, int& Day, int& Month,
                     int& Year);

// Completes a year of two digits or fewer into the current century, or the
// next one when that reading is at most 30 years ahead.
int FullYear(int Y);

// S without its leading and trailing characters of code 32 and below
// (blanks and control characters).
QString TrimText(const QString& S);

// Y 1..9999, M 1..12, D within the month (Gregorian leap years).
bool DateIsValid(int Y, int M, int D);
