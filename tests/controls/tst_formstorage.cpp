#include "controls/DateTimePicker.h"
#include "controls/FormStorage.h"
#include "controls/MessageReceivers.h"
#include "controls/SpinEdit.h"
#include "settings/StoredValueText.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>
#include <stdexcept>

// The report controls of the main window that keep their values.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    TForm1()
    {
        auto make = [this](auto* w, const char* name) {
            w->setObjectName(QLatin1String(name));
            return w;
        };
        DateTimePicker1 = make(new TDateTimePicker(dtkDate, this), "DateTimePicker1");
        DateTimePicker2 = make(new TDateTimePicker(dtkDate, this), "DateTimePicker2");
        DateTimePicker3 = make(new TDateTimePicker(dtkTime, this), "DateTimePicker3");
        DateTimePicker4 = make(new TDateTimePicker(dtkTime, this), "DateTimePicker4");
        CheckBox2 = make(new QCheckBox(this), "CheckBox2");
        CheckBox3 = make(new QCheckBox(this), "CheckBox3");
        SpinEdit1 = make(new TSpinEdit(this), "SpinEdit1");
        SpinEdit4 = make(new TSpinEdit(this), "SpinEdit4");
        DateTimePicker1->SetDateTime(QDateTime(QDate(1999, 6, 29), QTime(0, 0)));
        DateTimePicker2->SetDateTime(QDateTime(QDate(1999, 6, 29), QTime(0, 0)));
        DateTimePicker3->SetDateTime(QDateTime(QDate(1999, 6, 29), QTime(0, 0, 0)));
        DateTimePicker4->SetDateTime(QDateTime(QDate(1999, 6, 29), QTime(23, 59, 59)));
        DateTimePicker3->setEnabled(false);
        DateTimePicker4->setEnabled(false);
        SpinEdit1->SetValue(1000);
        SpinEdit4->SetValue(300);

        FormStorage1 = new TFormStorage(this);
        FormStorage1->SetUseRegistry(false);
        FormStorage1->addStoredProperty(DateTimePicker1);
        FormStorage1->addStoredProperty(DateTimePicker2);
        FormStorage1->addStoredProperty(DateTimePicker3);
        FormStorage1->addStoredProperty(DateTimePicker4);
        FormStorage1->addStoredProperty(CheckBox2);
        FormStorage1->addStoredProperty(CheckBox3);
        FormStorage1->addStoredProperty(SpinEdit1);
        FormStorage1->addStoredProperty(SpinEdit4);

        // The threshold switches' click handler reads the thresholds in force.
        for (QCheckBox* box : {CheckBox2, CheckBox3}) {
            connect(box, &QCheckBox::clicked, this, [this, box] {
                clicks << QStringLiteral("%1 %2 %3 %4")
                              .arg(box->objectName())
                              .arg(box->isChecked())
                              .arg(SpinEdit1->Value())
                              .arg(SpinEdit4->Value());
            });
        }
    }

    TDateTimePicker* DateTimePicker1;
    TDateTimePicker* DateTimePicker2;
    TDateTimePicker* DateTimePicker3;
    TDateTimePicker* DateTimePicker4;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    TSpinEdit* SpinEdit1;
    TSpinEdit* SpinEdit4;
    TFormStorage* FormStorage1;
    QStringList clicks;
};

class TestFormStorage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_ini;
    int m_files = 0;

    void attach(TForm1& form) { form.FormStorage1->SetIniFileName(m_ini); }

    QString stored(const QString& name)
    {
        QSettings s(m_ini, QSettings::IniFormat);
        return s.value(QStringLiteral("TForm1/") + name).toString();
    }
    bool isStored(const QString& name)
    {
        QSettings s(m_ini, QSettings::IniFormat);
        return s.contains(QStringLiteral("TForm1/") + name);
    }
    void store(const QList<QPair<QString, QString>>& values)
    {
        QSettings s(m_ini, QSettings::IniFormat);
        for (const auto& v : values)
            s.setValue(QStringLiteral("TForm1/") + v.first, v.second);
    }

private:
    // Russian format settings and a fixed clock while the test object lives.
    TestEnvironment m_env;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void init() { m_ini = m_dir.filePath(QStringLiteral("store%1.ini").arg(++m_files)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void entriesKeepTheirOrderAndNames()
    {
        TForm1 form;
        const QStringList entries{"DateTimePicker1.Date", "DateTimePicker2.Date",
                                  "DateTimePicker3.Time", "DateTimePicker4.Time",
                                  "CheckBox2.Checked",    "CheckBox3.Checked",
                                  "SpinEdit1.Value",      "SpinEdit4.Value"};
        QCOMPARE(form.FormStorage1->storedProperties(), entries);
        QCOMPARE(TFormStorage::valueName(QStringLiteral("DateTimePicker1.Date")),
                 QStringLiteral("DateTimePicker1_Date"));
    }

    // Written under a locale whose decimal separator is ",": numbers still
    // use ".".
    void closeWritesTheTextForms()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        FormatSettings fs = russianFormatSettings();
        fs.decimalSeparator = QLatin1Char(',');
        std::optional<TestEnvironment> comma(std::in_place);
        comma->setFormatSettings(fs);
        {
            TForm1 form;
            attach(form);
            form.show();
            form.DateTimePicker2->SetDateTime(QDateTime(QDate(1999, 6, 29), QTime(12, 0)));
            form.CheckBox3->setChecked(true);
            form.SpinEdit4->SetValue(-5);
            form.close();
        }
        comma.reset();
        QCOMPARE(stored("DateTimePicker1_Date"), QStringLiteral("36340"));
        QCOMPARE(stored("DateTimePicker2_Date"), QStringLiteral("36340.5"));
        QCOMPARE(stored("DateTimePicker3_Time"), QStringLiteral("36340"));
        QCOMPARE(stored("DateTimePicker4_Time"), QStringLiteral("36340.9999884259"));
        QCOMPARE(stored("CheckBox2_Checked"), QStringLiteral("False"));
        QCOMPARE(stored("CheckBox3_Checked"), QStringLiteral("True"));
        QCOMPARE(stored("SpinEdit1_Value"), QStringLiteral("1000"));
        QCOMPARE(stored("SpinEdit4_Value"), QStringLiteral("-5"));
    }

    // The check boxes come before the thresholds: their click handler runs
    // with the thresholds in force, the design values.
    void restoredCheckBoxesClickBeforeThresholds()
    {
        store({{"CheckBox2_Checked", "True"},
               {"CheckBox3_Checked", "true"},
               {"SpinEdit1_Value", "500"},
               {"SpinEdit4_Value", "60"}});
        TForm1 form;
        attach(form);
        form.show();
        QCOMPARE(form.clicks, (QStringList{"CheckBox2 1 1000 300", "CheckBox3 1 1000 300"}));
        QVERIFY(form.CheckBox2->isChecked());
        QVERIFY(form.CheckBox3->isChecked());
        QCOMPARE(form.SpinEdit1->Value(), 500);
        QCOMPARE(form.SpinEdit4->Value(), 60);
    }

    void unchangedStateIsNoClick()
    {
        store({{"CheckBox2_Checked", "False"}, {"CheckBox3_Checked", "FALSE"}});
        TForm1 form;
        attach(form);
        form.show();
        QVERIFY(form.clicks.isEmpty());
        QVERIFY(!form.CheckBox2->isChecked());
    }

    // Placement first, then the entries in the order they were added.
    void restoreOrder()
    {
        store({{"NormPos", "5,6,405,306"}, {"A", "1"}, {"B", "2"}, {"C", "3"}});
        QWidget form;
        form.setGeometry(100, 100, 200, 200);
        auto* storage = new TFormStorage(&form);
        storage->SetUseRegistry(false);
        storage->SetIniFileName(m_ini);
        storage->SetIniSection(QStringLiteral("TForm1"));
        QStringList calls;
        for (const char* name : {"C", "A", "B"}) {
            storage->addStoredProperty(
                QString::fromLatin1(name), [] { return std::optional<QString>(); },
                [&, name](const QString& text) {
                    calls << QStringLiteral("%1=%2 at %3,%4")
                                 .arg(QLatin1String(name), text)
                                 .arg(form.geometry().x())
                                 .arg(form.geometry().y());
                });
        }
        form.show();
        QCOMPARE(calls, (QStringList{"C=3 at 5,6", "A=1 at 5,6", "B=2 at 5,6"}));
    }

    void storedValueRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("state");
        QTest::newRow("spin edit: integer") << "SpinEdit1_Value"
                                            << " 42"
                                            << "42";
        QTest::newRow("spin edit: fraction sets 0") << "SpinEdit1_Value"
                                                    << "12.5"
                                                    << "0";
        QTest::newRow("spin edit: words set 0") << "SpinEdit1_Value"
                                                << "много"
                                                << "0";
        QTest::newRow("spin edit: empty sets 0") << "SpinEdit1_Value"
                                                 << ""
                                                 << "0";
        QTest::newRow("date: number") << "DateTimePicker1_Date"
                                      << "36341.25"
                                      << "36341.25";
        QTest::newRow("date: date text is no number") << "DateTimePicker1_Date"
                                                      << "30.06.1999"
                                                      << "36340";
        QTest::newRow("date: decimal comma is no number") << "DateTimePicker1_Date"
                                                          << "36341,5"
                                                          << "36340";
        QTest::newRow("date: empty") << "DateTimePicker1_Date"
                                     << ""
                                     << "36340";
        QTest::newRow("time: number") << "DateTimePicker3_Time"
                                      << "36340.75"
                                      << "36340.75";
        QTest::newRow("time: words") << "DateTimePicker3_Time"
                                     << "полночь"
                                     << "36340";
        QTest::newRow("check box: letter case ignored") << "CheckBox2_Checked"
                                                        << "tRuE"
                                                        << "True";
        QTest::newRow("check box: 1 is no Boolean") << "CheckBox2_Checked"
                                                    << "1"
                                                    << "False";
        QTest::newRow("check box: blanks") << "CheckBox2_Checked"
                                           << " True"
                                           << "False";
    }
    void storedValueRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, state);
        store({{name, text}});
        TForm1 form;
        attach(form);
        form.show();
        const QString control = name.section(QLatin1Char('_'), 0, 0);
        QString shown;
        if (auto* spin = form.findChild<TSpinEdit*>(control))
            shown = QString::number(spin->Value());
        else if (auto* picker = form.findChild<TDateTimePicker*>(control))
            shown = StoredValueText::formatFloat(picker->DateTimeNumber());
        else if (auto* box = form.findChild<QCheckBox*>(control))
            shown = StoredValueText::formatBool(box->isChecked());
        QCOMPARE(shown, state);
    }

    void missingValuesKeepTheDesign()
    {
        store({{"Unrelated", "1"}});
        TForm1 form;
        attach(form);
        form.show();
        QCOMPARE(form.DateTimePicker1->Date(), QDate(1999, 6, 29));
        QCOMPARE(form.DateTimePicker4->Time(), QTime(23, 59, 59));
        QVERIFY(!form.CheckBox2->isChecked());
        QCOMPARE(form.SpinEdit1->Value(), 1000);
        QCOMPARE(form.SpinEdit4->Value(), 300);
    }

    void dateReadsBackUnderAnyDecimalSeparator()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        FormatSettings fs = russianFormatSettings();
        fs.decimalSeparator = QLatin1Char(',');
        std::optional<TestEnvironment> comma(std::in_place);
        comma->setFormatSettings(fs);
        store({{"DateTimePicker1_Date", "36340.5"}});
        TForm1 form;
        attach(form);
        form.show();
        comma.reset();
        QCOMPARE(form.DateTimePicker1->DateTime(),
                 QDateTime(QDate(1999, 6, 29), QTime(12, 0), Qt::UTC));
    }

    void destroyedControlKeepsItsStoredValue()
    {
        store({{"SpinEdit4_Value", "77"}});
        TForm1 form;
        attach(form);
        form.show();
        form.SpinEdit1->SetValue(5);
        delete form.SpinEdit4;
        form.close();
        QCOMPARE(stored("SpinEdit4_Value"), QStringLiteral("77"));
        QCOMPARE(stored("SpinEdit1_Value"), QStringLiteral("5"));
    }

    // A window destroyed while shown writes while its controls still live.
    void destructionWritesTheControls()
    {
        {
            TForm1 form;
            attach(form);
            form.show();
            form.SpinEdit1->SetValue(2048);
            form.CheckBox2->setChecked(true);
        }
        QCOMPARE(stored("Visible"), QStringLiteral("1"));
        QCOMPARE(stored("SpinEdit1_Value"), QStringLiteral("2048"));
        QCOMPARE(stored("CheckBox2_Checked"), QStringLiteral("True"));
    }

    void nothingIsWrittenBeforeTheFirstShow()
    {
        {
            TForm1 form;
            attach(form);
            form.close();
        }
        QVERIFY(!isStored(QStringLiteral("SpinEdit1_Value")));
    }

    void anEntryThatFailsIsReportedAndTheOthersRestore()
    {
        store({{"Broken", "x"}, {"After", "y"}, {"SpinEdit1_Value", "7"}});
        QStringList reported;
        ScopedErrorReporter reporter([&](QWidget*, const QString& m) { reported << m; });
        TForm1 form;
        attach(form);
        QString after;
        form.FormStorage1->addStoredProperty(
            QStringLiteral("Broken"), [] { return std::optional<QString>(); },
            [](const QString&) { throw std::runtime_error("значение отвергнуто"); });
        form.FormStorage1->addStoredProperty(
            QStringLiteral("After"), [] { return std::optional<QString>(); },
            [&](const QString& text) { after = text; });
        form.show();
        QCOMPARE(reported, QStringList{QStringLiteral("значение отвергнуто")});
        QCOMPARE(after, QStringLiteral("y"));
        QCOMPARE(form.SpinEdit1->Value(), 7);
    }
};

QTEST_MAIN(TestFormStorage)
#include "tst_formstorage.moc"
