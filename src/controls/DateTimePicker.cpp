#include "controls/DateTimePicker.h"

#include "controls/DateTyping.h"
#include "controls/ErrorReport.h"
#include "support/Clock.h"
#include "support/DateTimeValue.h"
#include "support/FormatSettings.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>

TDateTimePicker::TDateTimePicker(QWidget* parent) : QDateTimeEdit(parent)
{
    init();
}

TDateTimePicker::TDateTimePicker(TDateTimeKind kind, QWidget* parent)
    : QDateTimeEdit(parent), m_kind(kind)
{
    init();
}

TDateTimePicker::~TDateTimePicker() = default;

void TDateTimePicker::init()
{
    // Wall-clock values: no daylight-saving gaps in what can be picked.
    setTimeSpec(Qt::UTC);
    m_date = Clock::today();
    m_time = QTime(0, 0);
    applyFormat();
    QDateTimeEdit::setDate(m_date);
    QDateTimeEdit::setTime(m_time);
    connect(this, &QDateTimeEdit::dateTimeChanged, this, &TDateTimePicker::changed);
    lineEdit()->installEventFilter(this);
}

void TDateTimePicker::applyFormat()
{
    const FormatSettings& fs = formatSettings();
    cancelTyping();
    if (m_kind == dtkDate) {
        setDisplayFormat(fs.shortDateFormat);
        setCalendarPopup(true);
    } else {
        setCalendarPopup(false);
        setDisplayFormat(fs.longTimeFormat);
    }
}

void TDateTimePicker::SetKind(TDateTimeKind kind)
{
    if (kind == m_kind)
        return;
    const QDate date = Date();
    const QTime time = Time();
    m_kind = kind;
    applyFormat();
    SetDate(date);
    SetTime(time);
}

QDate TDateTimePicker::Date() const
{
    return m_kind == dtkDate ? date() : m_date;
}

QTime TDateTimePicker::Time() const
{
    return m_kind == dtkTime ? time() : m_time;
}

void TDateTimePicker::SetDate(const QDate& date)
{
    if (!date.isValid())
        return;
    if (m_kind == dtkDate) {
        cancelTyping();
        QDateTimeEdit::setDate(date);
    } else if (date != m_date) {
        m_date = date;
        emit changed();
    }
}

void TDateTimePicker::SetTime(const QTime& time)
{
    if (!time.isValid())
        return;
    if (m_kind == dtkTime) {
        QDateTimeEdit::setTime(time);
    } else if (time != m_time) {
        m_time = time;
        emit changed();
    }
}

void TDateTimePicker::SetDateTime(const QDateTime& value)
{
    SetDate(value.date());
    SetTime(value.time());
}

double TDateTimePicker::DateTimeNumber() const
{
    return DateTimeValue::fromDateTime(DateTime());
}

void TDateTimePicker::SetDateTimeNumber(double value)
{
    const QDateTime dt = DateTimeValue::toDateTime(value);
    if (dt.isValid())
        SetDateTime(dt);
}

bool TDateTimePicker::eventFilter(QObject* watched, QEvent* event)
{
    // A click elsewhere in the text ends the typing first.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress)
        finishTyping();
    // The press has put the cursor where the click was; a drag that
    // selected text keeps its selection.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        !lineEdit()->hasSelectedText() && currentSection() != NoSection)
        setSelectedSection(currentSection());
    return QDateTimeEdit::eventFilter(watched, event);
}

// --- typing a date -----------------------------------------------------------------------------

void TDateTimePicker::keyPressEvent(QKeyEvent* event)
{
    if (m_kind != dtkDate) {
        QDateTimeEdit::keyPressEvent(event);
        return;
    }
    const QString text = event->text();
    const bool plain = !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    if (plain && text.size() == 1 && text[0].isPrint()) {
        if (!m_typing || !m_typing->active())
            startTyping();
        if (m_typing->type(text[0])) {
            if (m_typing->finished())
                finishTyping();
            else
                showTyping();
            event->accept();
            return;
        }
    }
    if (m_typing && m_typing->active()) {
        switch (event->key()) {
        case Qt::Key_Backspace:
            m_typing->backspace();
            showTyping();
            event->accept();
            return;
        case Qt::Key_Escape:
            cancelTyping();
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The typed date is taken (or refused) here; the spin box has
            // nothing left to read.
            finishTyping();
            event->accept();
            return;
        default:
            // Enter, arrows, the calendar key...: the typed date first.
            finishTyping();
            break;
        }
    }
    QDateTimeEdit::keyPressEvent(event);
}

void TDateTimePicker::focusOutEvent(QFocusEvent* event)
{
    finishTyping();
    QDateTimeEdit::focusOutEvent(event);
}

void TDateTimePicker::mousePressEvent(QMouseEvent* event)
{
    finishTyping();
    QDateTimeEdit::mousePressEvent(event);
}

QValidator::State TDateTimePicker::validate(QString& input, int& pos) const
{
    if (m_typing && m_typing->active())
        return QValidator::Intermediate;
    return QDateTimeEdit::validate(input, pos);
}

void TDateTimePicker::startTyping()
{
    // Typing starts in the part the cursor is in; over a text selected as
    // a whole, in the first part.
    const QLineEdit* edit = lineEdit();
    const bool all = edit->hasSelectedText() && edit->selectedText() == edit->text();
    DateTyping::PartKind kind = DateTyping::Text;
    if (!all) {
        switch (currentSection()) {
        case DaySection:
            kind = DateTyping::Day;
            break;
        case MonthSection:
            kind = DateTyping::Month;
            break;
        case YearSection:
            kind = DateTyping::Year;
            break;
        default:
            break;
        }
    }
    // The format and month names in force now.
    m_typing = std::make_unique<DateTyping>(displayFormat(), locale());
    m_typing->start(date(), kind);
}

void TDateTimePicker::showTyping()
{
    // The text is set past the spin box, which would read it as a value.
    QLineEdit* edit = lineEdit();
    const QSignalBlocker block(edit);
    edit->setText(m_typing->text());
    if (m_typing->partFresh())
        edit->setSelection(m_typing->partStart(), m_typing->partLength());
    else
        edit->setCursorPosition(m_typing->partStart() + m_typing->partLength());
}

void TDateTimePicker::finishTyping()
{
    if (!m_typing || !m_typing->active())
        return;
    const QDate typed = m_typing->date();
    const QString text = m_typing->text();
    m_typing->stop();
    if (typed.isValid())
        QDateTimeEdit::setDate(typed);
    showValue();
    if (!typed.isValid())
        reportErrorText(this, QStringLiteral("'%1' - неверная дата").arg(text));
}

void TDateTimePicker::cancelTyping()
{
    if (!m_typing || !m_typing->active())
        return;
    m_typing->stop();
    showValue();
}

void TDateTimePicker::showValue()
{
    QLineEdit* edit = lineEdit();
    const QString shown = textFromDateTime(dateTime());
    if (edit->text() == shown)
        return;
    const QSignalBlocker block(edit);
    edit->setText(shown);
}
