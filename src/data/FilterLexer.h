#pragma once

#include <QString>
#include <vector>

// Tokens of a dataset filter text.
//
// Blanks (codes 32 and below) between tokens are free. Names are runs of
// letters, digits and '_' starting with a letter or '_'; a name may also be
// quoted as "Name" or [Name]. Values are string literals in apostrophes (an
// apostrophe inside is written doubled: 'it''s' is it's) and numbers with an
// optional '.' fraction and exponent. Keywords (and, or, not, null, true,
// false) are names; the parser recognises them without regard to case.

enum class FilterTokenKind {
    End,        // after the last token
    Name,       // Site, and, TRUE
    QuotedName, // "Site" or [Site]: always a field name
    String,     // 'abc'
    Number,     // 1048576, 2.5, 1e3 (no sign)
    Compare,    // = <> < > >= <=
    Sign,       // + or - before a number
    LeftParen,  // (
    RightParen, // )
};

struct FilterToken
{
    FilterTokenKind kind = FilterTokenKind::End;
    QString value;    // name without quotes, string content ('' as '), operator
    QString source;   // the token as written in the text
    int position = 0; // 1-based position of its first character (text length + 1 for End)
};

// Splits a filter text into tokens, the last being End. Throws EDatabaseError
// for a character that starts no token, an unterminated string or quoted
// name, a malformed number, and a single apostrophe inside a string value.
std::vector<FilterToken> tokenizeFilter(const QString& text);

// Throws the engine's error for a filter text that does not parse:
// "Ошибка в выражении фильтра: " followed by the problem.
[[noreturn]] void throwFilterError(const QString& problem);

// How a token is named in messages: "'Site'", "'abc'", "конец выражения".
QString describeFilterToken(const FilterToken& token);
// " (позиция N)" for a message that points at a place in the text.
QString filterPosition(int position);

// True when text is a number as the filter reads it: digits, an optional
// fraction after '.', an optional exponent; a leading sign is allowed.
bool readFilterNumber(const QString& text, double& value);
