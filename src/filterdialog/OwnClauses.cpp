// Reading back a filter text in exactly the form the dialog writes, so that
// its values come back as they were typed.
#include "data/Field.h"
#include "filterdialog/FilterText.h"

namespace {

// Walks a text in the dialog's own form; every read either takes what it
// expects or reports that the text has another form.
class ClauseReader
{
public:
    explicit ClauseReader(const QString& text) : m_text(text) {}

    bool atEnd() const { return m_pos == m_text.size(); }

    bool take(const QString& expected)
    {
        if (QStringView(m_text).mid(m_pos).startsWith(expected)) {
            m_pos += expected.size();
            return true;
        }
        return false;
    }

    // A non-empty run of characters other than the blank, ended by a blank
    // (not taken) or, when allowed, by the end of the text.
    bool word(QString& out, bool endAllowed)
    {
        qsizetype end = m_text.indexOf(QLatin1Char(' '), m_pos);
        if (end < 0) {
            if (!endAllowed)
                return false;
            end = m_text.size();
        }
        if (end == m_pos)
            return false;
        out = m_text.mid(m_pos, end - m_pos);
        m_pos = end;
        return true;
    }

    // The value between apostrophes after " '": every apostrophe inside is
    // doubled; the first single one closes the value.
    bool quoted(QString& out)
    {
        out.clear();
        for (;;) {
            const qsizetype quote = m_text.indexOf(QLatin1Char('\''), m_pos);
            if (quote < 0)
                return false;
            out += m_text.mid(m_pos, quote - m_pos);
            m_pos = quote + 1;
            if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('\'')) {
                out += QLatin1Char('\'');
                ++m_pos;
                continue;
            }
            return true;
        }
    }

private:
    const QString& m_text;
    qsizetype m_pos = 0;
};

// A value the dialog writes: typed text without leading or trailing blanks.
bool writtenValue(const QString& value)
{
    return !value.isEmpty() && FilterText::trimmed(value) == value;
}

} // namespace

namespace FilterText {

std::optional<QList<LineFill>> ownClauses(const QString& filter, const FieldLookup& findField)
{
    const QString blank = QStringLiteral(" ");
    ClauseReader r(filter);
    QList<LineFill> out;
    do {
        LineFill fill;
        if (!out.isEmpty()) {
            if (r.take(QStringLiteral(" and ")))
                fill.connective = QStringLiteral("AND");
            else if (r.take(QStringLiteral(" or ")))
                fill.connective = QStringLiteral("OR");
            else
                return std::nullopt;
        }
        if (!r.take(blank) || !r.word(fill.field, false) || !r.take(blank) ||
            !r.word(fill.op, true) || operatorIndex(fill.op) < 0)
            return std::nullopt;
        const TField* field = findField ? findField(fill.field) : nullptr;
        if (!field)
            return std::nullopt;
        switch (valueClassOf(field->DataType())) {
        case ValueClass::Quoted:
            if (!r.take(QStringLiteral(" '")) || !r.quoted(fill.value) || !r.take(blank))
                return std::nullopt;
            break;
        case ValueClass::Plain:
            if (!r.take(blank) || !r.word(fill.value, false) || !r.take(blank))
                return std::nullopt;
            break;
        case ValueClass::None:
            break;
        }
        if (valueClassOf(field->DataType()) != ValueClass::None && !writtenValue(fill.value))
            return std::nullopt;
        out << fill;
    } while (!r.atEnd());
    return out;
}

QList<LineFill> lineFills(const QString& filter, const FieldLookup& findField)
{
    if (std::optional<QList<LineFill>> own = ownClauses(filter, findField))
        return *own;
    QList<LineFill> out;
    const QStringList lines = lineTexts(filter);
    for (const QString& line : lines)
        out << lineFillOf(line, !out.isEmpty());
    return out;
}

} // namespace FilterText
