#include "controls/DateTyping.h"

#include "support/AdString.h"

namespace {

bool allDigits(const QString& s)
{
    for (QChar c : s) {
        if (!c.isDigit())
            return false;
    }
    return !s.isEmpty();
}

// A name as it is typed: without the dot some locales end short names with.
QString typedForm(QString name)
{
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name;
}

} // namespace

DateTyping::DateTyping(const QString& format, const QLocale& locale) : m_locale(locale)
{
    auto addText = [this](const QString& text) {
        if (text.isEmpty())
            return;
        if (!m_parts.empty() && m_parts.back().kind == Text)
            m_parts.back().format += text;
        else
            m_parts.push_back({Text, text});
    };
    for (int i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            // Quoted text; two quotes stand for one.
            QString text;
            int j = i + 1;
            for (; j < format.size(); ++j) {
                if (format[j] == QLatin1Char('\'')) {
                    if (j + 1 < format.size() && format[j + 1] == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        ++j;
                        continue;
                    }
                    break;
                }
                text += format[j];
            }
            addText(j == i + 1 ? QStringLiteral("'") : text);
            i = j + 1;
            continue;
        }
        int run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        const QString letters = format.mid(i, run);
        if (c == QLatin1Char('d') && run <= 2)
            m_parts.push_back({Day, letters});
        else if (c == QLatin1Char('M'))
            m_parts.push_back({Month, letters});
        else if (c == QLatin1Char('y'))
            m_parts.push_back({Year, letters});
        else if (c == QLatin1Char('d'))
            m_parts.push_back({WeekDay, letters}); // shown, not typed
        else
            addText(letters);
        i += run;
    }
    m_typed.resize(m_parts.size());
}

QStringList DateTyping::monthNames() const
{
    // Twelve names per form, January first: long, short, and their
    // stand-alone forms.
    QStringList names;
    for (QLocale::FormatType type : {QLocale::LongFormat, QLocale::ShortFormat}) {
        for (int m = 1; m <= 12; ++m)
            names << typedForm(m_locale.monthName(m, type));
        for (int m = 1; m <= 12; ++m)
            names << typedForm(m_locale.standaloneMonthName(m, type));
    }
    return names;
}

int DateTyping::monthOfName(const QString& name) const
{
    const QStringList names = monthNames();
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i % 12 + 1;
    }
    int found = 0;
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].startsWith(name, Qt::CaseInsensitive)) {
            if (found != 0 && found != i % 12 + 1)
                return 0; // the start of two months' names
            found = i % 12 + 1;
        }
    }
    return found;
}

void DateTyping::start(const QDate& from, PartKind kind)
{
    m_from = from;
    for (QString& t : m_typed)
        t.clear();
    m_part = nextPart(-1);
    for (int i = 0; i < int(m_parts.size()); ++i) {
        if (m_parts[size_t(i)].kind == kind && typeable(kind)) {
            m_part = i;
            break;
        }
    }
    m_fresh = true;
    m_justCompleted = false;
    m_finished = false;
    m_active = m_part >= 0;
}

int DateTyping::nextPart(int part) const
{
    for (int i = part + 1; i < int(m_parts.size()); ++i) {
        if (typeable(m_parts[size_t(i)].kind))
            return i;
    }
    return -1;
}

bool DateTyping::complete(int part) const
{
    const Part& p = m_parts[size_t(part)];
    const QString& t = m_typed[size_t(part)];
    if (allDigits(t)) {
        switch (p.kind) {
        case Day:
            return t.size() >= 2 || t.toInt() * 10 > 31;
        case Month:
            return t.size() >= 2 || t.toInt() * 10 > 12;
        case Year:
            return t.size() >= (p.format.size() == 2 ? 2 : 4);
        default:
            return false;
        }
    }
    if (p.kind != Month || t.isEmpty())
        return false;
    // A whole name that is not the start of a longer one.
    bool whole = false;
    for (const QString& name : monthNames()) {
        if (name.compare(t, Qt::CaseInsensitive) == 0)
            whole = true;
        else if (name.startsWith(t, Qt::CaseInsensitive))
            return false;
    }
    return whole;
}

bool DateTyping::type(QChar c)
{
    if (!m_active || m_finished || m_part < 0)
        return false;
    const Part& p = m_parts[size_t(m_part)];
    QString& typed = m_typed[size_t(m_part)];
    if (c.isLetterOrNumber()) {
        m_justCompleted = false;
        const bool nameAllowed = p.kind == Month && p.format.size() >= 3;
        if (!c.isDigit() && !nameAllowed)
            return true; // no letters in a number
        if (m_fresh) {
            typed.clear();
            m_fresh = false;
        }
        // A part is a number or a name, not both.
        if (!typed.isEmpty() && typed[0].isDigit() != c.isDigit())
            return true;
        typed += c;
        if (complete(m_part)) {
            const int next = nextPart(m_part);
            m_finished = next < 0;
            if (next >= 0) {
                m_part = next;
                m_fresh = true;
                m_justCompleted = true;
            }
        }
        return true;
    }
    if (!c.isPrint())
        return false;
    // A separator: the end of the part, unless that part has just ended
    // by itself.
    if (m_justCompleted) {
        m_justCompleted = false;
        return true;
    }
    const int next = nextPart(m_part);
    if (next < 0) {
        m_finished = true;
    } else {
        m_part = next;
        m_fresh = true;
    }
    return true;
}

void DateTyping::backspace()
{
    if (!m_active || m_part < 0)
        return;
    QString& typed = m_typed[size_t(m_part)];
    if (!m_fresh && !typed.isEmpty())
        typed.chop(1);
    m_justCompleted = false;
}

QString DateTyping::shownText(int part) const
{
    const Part& p = m_parts[size_t(part)];
    const QString& typed = m_typed[size_t(part)];
    if (!typed.isEmpty())
        return typed;
    if (p.kind == Text)
        return p.format;
    return m_locale.toString(m_from, p.format);
}

QString DateTyping::text() const
{
    QString out;
    for (int i = 0; i < int(m_parts.size()); ++i)
        out += shownText(i);
    return out;
}

int DateTyping::partStart() const
{
    int start = 0;
    for (int i = 0; i < m_part; ++i)
        start += int(shownText(i).size());
    return start;
}

int DateTyping::partLength() const
{
    return m_part < 0 ? 0 : int(shownText(m_part).size());
}

QDate DateTyping::date() const
{
    int day = m_from.day();
    int month = m_from.month();
    int year = m_from.year();
    for (size_t i = 0; i < m_parts.size(); ++i) {
        const QString& t = m_typed[i];
        if (t.isEmpty())
            continue;
        const bool number = allDigits(t);
        switch (m_parts[i].kind) {
        case Day:
            day = number ? t.toInt() : 0;
            break;
        case Month:
            month = number ? t.toInt() : monthOfName(t);
            break;
        case Year:
            // A year of one or two digits is one of the years around now.
            year = !number ? 0 : t.size() <= 2 ? FullYear(t.toInt()) : t.toInt();
            break;
        default:
            break;
        }
    }
    if (!DateIsValid(year, month, day))
        return QDate();
    return QDate(year, month, day);
}
