#include "controls/DateTimePicker.h"
#include "support/FormatSettings.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

class TestDateTimePicker : public QObject
{
    Q_OBJECT

    static QString shown(const TDateTimePicker& p) { return p.text(); }

private slots:
    void init() { setFormatSettings(russianFormatSettings()); }

    void kindsShowTheRegionalFormats_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("dateFormat");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("popup");
        QTest::newRow("date, Russian") << int(dtkDate) << "dd.MM.yyyy"
                                       << "29.06.1999" << true;
        QTest::newRow("date, ISO") << int(dtkDate) << "yyyy-MM-dd"
                                   << "1999-06-29" << true;
        QTest::newRow("time") << int(dtkTime) << "dd.MM.yyyy"
                              << "23:59:59" << false;
    }
    void kindsShowTheRegionalFormats()
    {
        QFETCH(int, kind);
        QFETCH(QString, dateFormat);
        QFETCH(QString, text);
        QFETCH(bool, popup);
        FormatSettings fs = russianFormatSettings();
        fs.shortDateFormat = dateFormat;
        setFormatSettings(fs);
        TDateTimePicker picker{TDateTimeKind(kind)};
        picker.SetDateTime(QDateTime(QDate(1999, 6, 29), QTime(23, 59, 59)));
        QCOMPARE(shown(picker), text);
        QCOMPARE(picker.calendarPopup(), popup);
    }

    void numbersAndValues_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("number");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::newRow("date at midnight")
            << int(dtkDate) << 36340.0 << QDate(1999, 6, 29) << QTime(0, 0);
        QTest::newRow("date keeps its time of day")
            << int(dtkDate) << 36340.5 << QDate(1999, 6, 29) << QTime(12, 0);
        QTest::newRow("time keeps its date")
            << int(dtkTime) << 36340.75 << QDate(1999, 6, 29) << QTime(18, 0);
        QTest::newRow("before 1900") << int(dtkDate) << -1.25 << QDate(1899, 12, 29) << QTime(6, 0);
    }
    void numbersAndValues()
    {
        QFETCH(int, kind);
        QFETCH(double, number);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        TDateTimePicker picker{TDateTimeKind(kind)};
        picker.SetDateTimeNumber(number);
        QCOMPARE(picker.Date(), date);
        QCOMPARE(picker.Time(), time);
        QCOMPARE(picker.DateTimeNumber(), number);
    }

    void numberOutOfRangeIsIgnored()
    {
        TDateTimePicker picker;
        picker.SetDateTimeNumber(36340.5);
        picker.SetDateTimeNumber(1e300);
        QCOMPARE(picker.DateTimeNumber(), 36340.5);
    }

    // The user changes the part the picker shows; the other part stays.
    void editingOnePartKeepsTheOther()
    {
        TDateTimePicker date(dtkDate);
        date.SetDateTime(QDateTime(QDate(1999, 6, 29), QTime(12, 0)));
        date.show();
        date.setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClick(&date, Qt::Key_Up);
        QCOMPARE(date.Date(), QDate(1999, 6, 30));
        QCOMPARE(date.Time(), QTime(12, 0));

        TDateTimePicker time(dtkTime);
        time.SetDateTime(QDateTime(QDate(1999, 6, 29), QTime(23, 0)));
        time.show();
        time.setSelectedSection(QDateTimeEdit::HourSection);
        QTest::keyClick(&time, Qt::Key_Down);
        QCOMPARE(time.Time(), QTime(22, 0));
        QCOMPARE(time.Date(), QDate(1999, 6, 29));
    }

    // A click selects the part under it and typing replaces that part,
    // then goes on with the next.
    void typingAfterAClickReplacesThePart()
    {
        setFormatSettings(russianFormatSettings());
        QWidget window;
        TDateTimePicker date(dtkDate, &window);
        date.setGeometry(0, 0, 120, 22);
        date.SetDate(QDate(1999, 6, 29));
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The click lands on the text's own edit, as a real one does.
        QLineEdit* text = date.findChild<QLineEdit*>();
        auto clickAt = [&](const QString& before) {
            const QPoint at(date.fontMetrics().horizontalAdvance(before) + 3, date.height() / 2);
            QTest::mouseClick(text, Qt::LeftButton, {}, text->mapFrom(&date, at));
        };
        clickAt(QStringLiteral("2")); // inside the day part, between its two digits
        QCOMPARE(date.currentSection(), QDateTimeEdit::DaySection);
        QTest::keyClicks(&date, "01102026");
        QCOMPARE(date.Date(), QDate(2026, 10, 1));

        clickAt(QStringLiteral("01.10.20"));
        QCOMPARE(date.currentSection(), QDateTimeEdit::YearSection);
        QTest::keyClicks(&date, "2025");
        QCOMPARE(date.Date(), QDate(2025, 10, 1));
    }

    void changingTheKindKeepsTheValue()
    {
        TDateTimePicker picker(dtkDate);
        picker.SetDateTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
        picker.SetKind(dtkTime);
        QCOMPARE(shown(picker), QStringLiteral("4:05:06"));
        QCOMPARE(picker.DateTime(), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC));
        picker.SetKind(dtkDate);
        QCOMPARE(shown(picker), QStringLiteral("03.02.2001"));
        QCOMPARE(picker.Time(), QTime(4, 5, 6));
    }

    void changedForEitherPart()
    {
        TDateTimePicker picker(dtkDate);
        picker.SetDateTime(QDateTime(QDate(1999, 6, 29), QTime(0, 0)));
        QSignalSpy spy(&picker, &TDateTimePicker::changed);
        picker.SetDate(QDate(1999, 7, 1));
        QCOMPARE(spy.count(), 1);
        picker.SetTime(QTime(8, 0)); // hidden part, still a change of the value
        QCOMPARE(spy.count(), 2);
        picker.SetTime(QTime(8, 0));
        QCOMPARE(spy.count(), 2);
    }
};

QTEST_MAIN(TestDateTimePicker)
#include "tst_datetimepicker.moc"
