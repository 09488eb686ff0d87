#include "controls/DateTimePicker.h"

#include "support/DateTimeValue.h"
#include "support/FormatSettings.h"

#include <QLineEdit>
#include <QMouseEvent>

TDateTimePicker::TDateTimePicker(QWidget* parent) : QDateTimeEdit(parent)
{
    init();
}

TDateTimePicker::TDateTimePicker(TDateTimeKind kind, QWidget* parent)
    : QDateTimeEdit(parent), m_kind(kind)
{
    init();
}

void TDateTimePicker::init()
{
    // Wall-clock values: no daylight-saving gaps in what can be picked.
    setTimeSpec(Qt::UTC);
    m_date = QDate::currentDate();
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
    // The press has put the cursor where the click was; a drag that
    // selected text keeps its selection.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        !lineEdit()->hasSelectedText() && currentSection() != NoSection)
        setSelectedSection(currentSection());
    return QDateTimeEdit::eventFilter(watched, event);
}
