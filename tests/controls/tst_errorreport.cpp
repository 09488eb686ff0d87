#include "controls/ErrorReport.h"
#include "controls/MessageReceivers.h"
#include "data/DatabaseError.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

class TestErrorReport : public QObject
{
    Q_OBJECT

private slots:
    void guardedReportsWhatIsThrown_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("database error") << 0 << "Поле 'Name' не найдено";
        QTest::newRow("standard exception") << 1 << "Невозможно записать на /x/y.ini";
        QTest::newRow("anything else") << 2 << "Неизвестная ошибка";
    }
    void guardedReportsWhatIsThrown()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QStringList reported;
        QList<QWidget*> parents;
        ScopedErrorReporter scope([&](QWidget* parent, const QString& text) {
            parents << parent;
            reported << text;
        });
        QWidget owner;
        bool after = false;
        const bool ran = guarded(&owner, [&] {
            if (kind == 0)
                throw EDatabaseError(message);
            if (kind == 1)
                throw std::runtime_error(message.toStdString());
            throw 42;
            after = true;
        });
        QVERIFY(!ran);
        QVERIFY(!after);
        QCOMPARE(reported, QStringList{message});
        QCOMPARE(parents.size(), 1);
        QCOMPARE(parents.first(), &owner);
    }

    void guardedRunsToTheEndWithoutReport()
    {
        int reports = 0;
        ScopedErrorReporter scope([&](QWidget*, const QString&) { ++reports; });
        int calls = 0;
        QVERIFY(guarded(nullptr, [&] { ++calls; }));
        QCOMPARE(calls, 1);
        QCOMPARE(reports, 0);
    }

    void scopedReporterRestoresThePrevious()
    {
        QStringList outer, inner;
        ScopedErrorReporter first([&](QWidget*, const QString& t) { outer << t; });
        {
            ScopedErrorReporter second([&](QWidget*, const QString& t) { inner << t; });
            reportErrorText(nullptr, QStringLiteral("внутри"));
        }
        reportErrorText(nullptr, QStringLiteral("снаружи"));
        QCOMPARE(inner, QStringList{QStringLiteral("внутри")});
        QCOMPARE(outer, QStringList{QStringLiteral("снаружи")});
    }

    void aThrowingReporterDoesNotEscape()
    {
        ScopedErrorReporter scope([](QWidget*, const QString&) { throw std::logic_error("x"); });
        QVERIFY(!guarded(nullptr, [] { throw std::runtime_error("y"); }));
    }

    void errorMessageOfOurErrorsIsTheirText()
    {
        const QString text = QStringLiteral("Не могу выполнить эту операцию");
        QCOMPARE(errorMessage(EDatabaseError(text)), text);
        QCOMPARE(errorMessage(std::runtime_error(text.toStdString())), text);
    }

    // Without a reporter the error shows in a modal message box titled with
    // the application name; the program goes on when it is closed.
    void defaultReportIsAMessageBox()
    {
        QCoreApplication::setApplicationName(QStringLiteral("trafficacct"));
        QWidget window;
        window.show();
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->accept();
        });
        const bool ran =
            guarded(&window, [] { throw EDatabaseError(QStringLiteral("Ошибка открытия")); });
        QVERIFY(!ran);
        QCOMPARE(title, QStringLiteral("trafficacct"));
        QCOMPARE(text, QStringLiteral("Ошибка открытия"));
        QCOMPARE(icon, QMessageBox::Critical);
    }
};

QTEST_MAIN(TestErrorReport)
#include "tst_errorreport.moc"
