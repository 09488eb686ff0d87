#pragma once

#include <QString>
#include <vector>

// Tokens of a local SQL text, as far as the translator needs them: words,
// quoted names, string literals and punctuation, each with its place in the
// text so that the text can be rebuilt with some tokens replaced.
struct SqlToken
{
    enum Kind {
        Space,    // blanks and comments
        Word,     // bare name or keyword
        QuotedId, // "name", [name] or `name`
        String,   // 'text'
        Number,
        Operator, // = == <> != < <= > >= || + - * / % & | ~ << >> and the rest
        LParen,
        RParen,
        Comma,
        Dot,
        Semicolon,
        Other, // parameters and anything else
    };

    Kind kind = Other;
    int begin = 0;  // position in the text
    int length = 0; // characters in the text
    QString value;  // words and numbers as written; quoted names and strings unquoted

    bool isWord(const char* keyword) const; // a Word equal to `keyword` without regard to case
    bool isOperator(const char* op) const;
};

// Splits `text` into tokens covering it entirely. Throws EDatabaseError for
// an unterminated string, quoted name or comment.
std::vector<SqlToken> tokenizeSql(const QString& text);

// The tokens other than Space, as indexes into `tokens`.
std::vector<int> significantTokens(const std::vector<SqlToken>& tokens);

// `text` as a double-quoted SQL name.
QString quoteSqlName(const QString& text);
