#include "ReportedErrors.h"
#include "controls/DateTimePicker.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

class TestDateTimePicker : public QObject
{
    Q_OBJECT

    static QString shown(const TDateTimePicker& p) { return p.text(); }

    // Russian format settings (each test starts with them) and a fixed clock.
    TestEnvironment m_env;

    void useDateFormat(const QString& format)
    {
        FormatSettings fs = russianFormatSettings();
        fs.shortDateFormat = format;
        m_env.setFormatSettings(fs);
    }

    // A date picker in an active window, showing `date`, its first part
    // clicked (the cursor in front of the text), as a user starts typing.
    struct TypingWindow
    {
        QWidget window;
        TDateTimePicker picker{dtkDate, &window};

        explicit TypingWindow(const QDate& date)
        {
            picker.setGeometry(0, 0, 160, 24);
            picker.SetDate(date);
            window.show();
            QApplication::setActiveWindow(&window);
        }
        void clickFirstPart()
        {
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QLineEdit* text = picker.findChild<QLineEdit*>();
            QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(2, text->height() / 2));
        }
    };

private slots:
    void init() { m_env.setFormatSettings(russianFormatSettings()); }

    // A new picker shows the clock's today.
    void startsAtTheClocksToday()
    {
        TestEnvironment env;
        env.setNow(QDateTime(QDate(2031, 3, 9), QTime(23, 59, 59)));
        const TDateTimePicker picker{dtkDate};
        QCOMPARE(picker.Date(), QDate(2031, 3, 9));
    }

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
        m_env.setFormatSettings(fs);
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
        m_env.setFormatSettings(russianFormatSettings());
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

    // A whole date typed from its first part on, with or without the
    // separators, in the regional format, is that date and no other.
    void typedDateIsThatDate_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QDate>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date");
        const QDate june(1999, 6, 29);
        const QDate dec15(2025, 12, 15);
        QTest::newRow("Russian, separators") << "dd.MM.yyyy" << june << "15.12.2025" << dec15;
        QTest::newRow("Russian, digits only") << "dd.MM.yyyy" << june << "15122025" << dec15;
        QTest::newRow("Russian, one-digit parts")
            << "dd.MM.yyyy" << june << "5.3.2025" << QDate(2025, 3, 5);
        QTest::newRow("Russian, 31st typed over February")
            << "dd.MM.yyyy" << QDate(2025, 2, 28) << "31.03.2025" << QDate(2025, 3, 31);
        QTest::newRow("Russian, 31st typed over February, digits")
            << "dd.MM.yyyy" << QDate(2025, 2, 28) << "31032025" << QDate(2025, 3, 31);
        QTest::newRow("Russian, two-digit year") << "dd.MM.yyyy" << june << "15.12.25" << dec15;
        QTest::newRow("US, separators") << "M/d/yyyy" << june << "12/15/2025" << dec15;
        QTest::newRow("US, one-digit parts")
            << "M/d/yyyy" << june << "6/5/2025" << QDate(2025, 6, 5);
        QTest::newRow("US, digits only") << "M/d/yyyy" << june << "12152025" << dec15;
        QTest::newRow("ISO") << "yyyy-MM-dd" << june << "2025-12-15" << dec15;
        QTest::newRow("month name") << "d MMM yyyy" << june << "15 Dec 2025" << dec15;
        QTest::newRow("month name, 31st over June")
            << "d MMM yyyy" << june << "31 Jan 2025" << QDate(2025, 1, 31);
    }
    void typedDateIsThatDate()
    {
        QFETCH(QString, format);
        QFETCH(QDate, before);
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        useDateFormat(format);
        ReportedErrors errors;
        TypingWindow w(before);
        w.picker.setLocale(QLocale::c());
        w.clickFirstPart();
        QTest::keyClicks(&w.picker, typed);
        QTest::keyClick(&w.picker, Qt::Key_Return);
        QCOMPARE(w.picker.Date(), date);
        QCOMPARE(shown(w.picker), QLocale::c().toString(date, format));
        QCOMPARE(errors.texts, QStringList());
    }

    // A date that does not exist is refused where it is typed: the error
    // report names it and the picker keeps and shows its previous date.
    void impossibleDateIsRefused_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("end"); // the key that ends the typing, 0 for none
        QTest::newRow("31 February") << "dd.MM.yyyy"
                                     << "31.02.2025" << 0;
        QTest::newRow("31 February, digits") << "dd.MM.yyyy"
                                             << "31022025" << 0;
        QTest::newRow("29 February of a common year") << "dd.MM.yyyy"
                                                      << "29.02.2025" << 0;
        QTest::newRow("month 13") << "dd.MM.yyyy"
                                  << "15.13.2025" << 0;
        QTest::newRow("day 0, then Enter") << "dd.MM.yyyy"
                                           << "00.12" << int(Qt::Key_Return);
        QTest::newRow("US, 30 February") << "M/d/yyyy"
                                         << "2/30/2025" << 0;
        QTest::newRow("31 June, then Tab") << "d MMM yyyy"
                                           << "31 Jun 20" << int(Qt::Key_Tab);
    }
    void impossibleDateIsRefused()
    {
        QFETCH(QString, format);
        QFETCH(QString, typed);
        QFETCH(int, end);
        useDateFormat(format);
        ReportedErrors errors;
        const QDate before(1999, 6, 29);
        TypingWindow w(before);
        w.picker.setLocale(QLocale::c());
        QLineEdit other(&w.window); // takes the focus from the picker on Tab
        other.setGeometry(0, 30, 100, 20);
        other.show();
        w.clickFirstPart();
        QSignalSpy changed(&w.picker, &TDateTimePicker::changed);
        QTest::keyClicks(&w.picker, typed);
        if (end == Qt::Key_Tab)
            other.setFocus(Qt::TabFocusReason);
        else if (end != 0)
            QTest::keyClick(&w.picker, Qt::Key(end));
        QCOMPARE(w.picker.Date(), before);
        QCOMPARE(shown(w.picker), QLocale::c().toString(before, format));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(errors.texts.size(), 1);
        QVERIFY2(errors.texts[0].contains(typed.left(2)), qPrintable(errors.texts[0]));
    }

    // Escape drops the typed parts: the picker shows its date again.
    void escapeDropsTheTyping()
    {
        ReportedErrors errors;
        const QDate before(1999, 6, 29);
        TypingWindow w(before);
        w.clickFirstPart();
        QTest::keyClicks(&w.picker, "15.12");
        QCOMPARE(shown(w.picker), QStringLiteral("15.12.1999"));
        QTest::keyClick(&w.picker, Qt::Key_Escape);
        QCOMPARE(shown(w.picker), QStringLiteral("29.06.1999"));
        QCOMPARE(w.picker.Date(), before);
        QCOMPARE(errors.texts, QStringList());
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
