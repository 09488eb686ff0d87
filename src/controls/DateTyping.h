#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <vector>

// A date typed into a date format part by part (day, month, year), as a date
// picker takes it from the keyboard.
//
// Every part keeps the characters typed into it as they are: nothing is
// brought into range while typing, so a day of 31 stays 31 whatever month
// comes after it. A part is complete when it holds as many digits as it can
// (two for day and month, four for a long year) or when no further digit
// could follow (a day of 4, a month of 2); typing then goes on in the next
// part. A separator (any character that is neither a letter nor a digit)
// ends the part being typed, unless the part has just completed by itself:
// "15.12.2025" and "15122025" read alike. Parts left untyped keep the
// starting date's value. Month-name parts take a name (or the start of one)
// or a number.
class DateTyping
{
public:
    enum PartKind { Day, Month, Year, Text, WeekDay };
    static bool typeable(PartKind kind) { return kind == Day || kind == Month || kind == Year; }

    // format: Qt's date letters (d, dd, M, MM, MMM, MMMM, yy, yyyy) and
    // literal text, quoted or not; locale: the month names shown.
    DateTyping(const QString& format, const QLocale& locale);

    // Starts typing over the date `from`, in the first part of the kind
    // (the first typeable part when the format has no such part).
    void start(const QDate& from, PartKind kind);
    // Starts typing in the first part.
    void start(const QDate& from) { start(from, Text); }
    bool active() const { return m_active; }
    void stop() { m_active = false; }
    QDate from() const { return m_from; }

    // Takes one typed character; false when it means nothing here (the
    // caller lets it go).
    bool type(QChar c);
    // Drops the last character typed into the current part.
    void backspace();
    // The last part has been typed to its end.
    bool finished() const { return m_finished; }

    // The text as typed so far, untyped parts from the starting date.
    QString text() const;
    // Where the current part stands in text(), and how many characters.
    int partStart() const;
    int partLength() const;
    // Whether the next character replaces the current part.
    bool partFresh() const { return m_fresh; }

    // The date typed: invalid when the parts form no date (31 February, a
    // month of 13, an unknown month name).
    QDate date() const;

private:
    struct Part
    {
        PartKind kind;
        QString format; // the letters, or the literal text
    };

    QString shownText(int part) const;
    bool complete(int part) const;
    int nextPart(int part) const;
    int monthOfName(const QString& name) const;
    QStringList monthNames() const;

    std::vector<Part> m_parts;
    QLocale m_locale;
    bool m_active = false;
    QDate m_from;
    std::vector<QString> m_typed; // per part; empty: untyped
    int m_part = -1;
    bool m_fresh = true;
    bool m_justCompleted = false;
    bool m_finished = false;
};
