/*
 * Checks that FormatSettings::formatTime writes exactly the text QLocale::c() writes for each of
 * many time formats. The formats include AM/PM, milliseconds, quoted text, a tripled hour letter,
 * a zone letter and an empty format. The times cover midnight, single digits, noon and the last
 * millisecond of a day.
 */
#include "support/FormatSettings.h"

#include <QLocale>
#include <QtTest>

// FormatSettings writes times itself for the common formats: whatever the
// format, the text must be the one QLocale writes.
class TestFormatSettings : public QObject
{
    Q_OBJECT

private slots:
    void formatTimeWritesWhatQLocaleWrites_data()
    {
        QTest::addColumn<QString>("format");
        for (const char* format :
             {"H:mm:ss", "HH:mm:ss", "H.mm.ss", "H:m:s", "HH-mm", "h:mm:ss AP", "hh:mm:ss ap",
              "HH 'ч' mm", "HHH:mm", "H:mm:ss.zzz", "mm:ss", "H:mm:ss t", "'H'H", ""})
            QTest::newRow(format) << QString::fromUtf8(format);
    }
    void formatTimeWritesWhatQLocaleWrites()
    {
        QFETCH(QString, format);
        FormatSettings settings = russianFormatSettings();
        settings.longTimeFormat = format;
        for (const QTime& time : {QTime(0, 0, 0), QTime(9, 5, 7), QTime(12, 30, 0),
                                  QTime(23, 59, 59, 999), QTime(10, 10, 10)})
            QCOMPARE(settings.formatTime(time), QLocale::c().toString(time, format));
        // An invalid QTime gives an empty string whatever the format.
        QCOMPARE(settings.formatTime(QTime()), QString());
    }
};

QTEST_GUILESS_MAIN(TestFormatSettings)
#include "tst_formatsettings.moc"
