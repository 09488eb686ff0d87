#pragma once

#include <QDateTimeEdit>
#include <memory>

class DateTyping;

enum TDateTimeKind { dtkDate, dtkTime };

// A date picker (drop-down calendar, regional short date format) or a time
// picker (regional long time format), by Kind.
//
// The picker holds a date and a time of day whichever part it shows, so a
// value set as a whole comes back whole.
//
// A date is typed part by part (DateTyping) and taken as a whole when its
// last part is typed, on Enter, or when the picker loses the focus: exactly
// the date typed, or, when the parts form no date, none at all; the error
// report then names the text and the picker shows its previous date again.
// Escape drops what was typed. Both are also read and set as one
// date-time number (days since 30 December 1899, fraction = time of day).
class TDateTimePicker : public QDateTimeEdit
{
    Q_OBJECT

public:
    explicit TDateTimePicker(QWidget* parent = nullptr);
    explicit TDateTimePicker(TDateTimeKind kind, QWidget* parent = nullptr);
    ~TDateTimePicker() override;

    TDateTimeKind Kind() const { return m_kind; }
    void SetKind(TDateTimeKind kind);

    QDate Date() const;
    void SetDate(const QDate& date);
    QTime Time() const;
    void SetTime(const QTime& time);
    QDateTime DateTime() const { return QDateTime(Date(), Time(), Qt::UTC); }
    void SetDateTime(const QDateTime& value);
    double DateTimeNumber() const;
    void SetDateTimeNumber(double value);

    // Takes up the regional formats in force (after they changed).
    void applyFormat();

signals:
    // The date or time changed, by the user or by a setter.
    void changed();

protected:
    // A click on the text selects the part under it (day, month, hour...),
    // so that typing replaces it, as with a date picker of the system.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // While a date is being typed its text is no value yet: it is left as
    // it stands.
    QValidator::State validate(QString& input, int& pos) const override;

private:
    void init();
    void startTyping();
    void showTyping();
    // Takes the typed date, or refuses it and shows the previous one.
    void finishTyping();
    void cancelTyping();
    void showValue();

    TDateTimeKind m_kind = dtkDate;
    QDate m_date;                         // the date while the time is shown
    QTime m_time;                         // the time of day while the date is shown
    std::unique_ptr<DateTyping> m_typing; // the date being typed, if any
};
