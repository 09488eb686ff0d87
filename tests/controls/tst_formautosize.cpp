#include "controls/FormAutoSize.h"
#include "controls/MessageReceivers.h"

#include <QtTest>
#include <stdexcept>

namespace {

// A form with a show handler of its own, recording what runs on each show.
class ShowForm : public QWidget
{
public:
    QStringList* log = nullptr;

protected:
    void showEvent(QShowEvent* event) override
    {
        *log << QStringLiteral("form");
        QWidget::showEvent(event);
    }
};

// Records the steps it runs; the screen-size step can be made to fail.
class RecordingAutoSize : public TFormAutoSize
{
public:
    RecordingAutoSize(QObject* owner, QStringList* log) : TFormAutoSize(owner), m_log(log) {}
    int failures = 0; // how many of the next screen-size steps throw

protected:
    void clientSizeStep() override { *m_log << QStringLiteral("client"); }
    void screenSizeStep() override
    {
        *m_log << QStringLiteral("screen");
        if (failures > 0) {
            --failures;
            throw std::runtime_error("screen too small");
        }
    }

private:
    QStringList* m_log;
};

// Shows the form and hides it again; false when it never came on screen.
[[nodiscard]] bool showAndHide(QWidget& form)
{
    form.show();
    const bool exposed = QTest::qWaitForWindowExposed(&form);
    form.hide();
    return exposed;
}

} // namespace

class TestFormAutoSize : public QObject
{
    Q_OBJECT

private slots:
    void constructorDefaults()
    {
        QWidget form;
        TFormAutoSize autoSize(&form);
        QVERIFY(autoSize.Active());
        QVERIFY(autoSize.AllowAutoSize());
        QVERIFY(!autoSize.ClientAutoSize());
        QVERIFY(autoSize.CheckPixelsPerInch());
        QVERIFY(autoSize.DesignTimeSize() != nullptr);
    }

    void designTimeSizeIsCopiedIn()
    {
        QWidget form;
        TFormAutoSize autoSize(&form);
        TDesignTimeSize design;
        design.SetWidth(800);
        design.SetHeight(600);
        design.SetClientHeight(74);
        design.SetPixelsPerInch(96);
        TDesignTimeSize* owned = autoSize.DesignTimeSize();
        autoSize.SetDesignTimeSize(design);
        design.SetWidth(1024);
        QCOMPARE(autoSize.DesignTimeSize(), owned);
        QCOMPARE(owned->Width(), 800);
        QCOMPARE(owned->Height(), 600);
        QCOMPARE(owned->ClientHeight(), 74);
        QCOMPARE(owned->PixelsPerInch(), 96);
    }

    void sizeSwitchesExcludeEachOther_data()
    {
        QTest::addColumn<bool>("clientFirst"); // which switch is set last
        QTest::addColumn<bool>("value");
        QTest::addColumn<bool>("client");
        QTest::addColumn<bool>("allow");
        QTest::newRow("client on clears allow") << false << true << true << false;
        QTest::newRow("allow on clears client") << true << true << false << true;
        QTest::newRow("client off keeps allow off") << false << false << false << false;
        QTest::newRow("allow off keeps client on") << true << false << true << false;
    }

    void sizeSwitchesExcludeEachOther()
    {
        QFETCH(bool, clientFirst);
        QFETCH(bool, value);
        QFETCH(bool, client);
        QFETCH(bool, allow);
        QWidget form;
        TFormAutoSize autoSize(&form);
        // Start from the other switch on, then set the one under test.
        if (clientFirst) {
            autoSize.SetClientAutoSize(true);
            autoSize.SetAllowAutoSize(value);
        } else {
            autoSize.SetAllowAutoSize(false);
            autoSize.SetClientAutoSize(value);
        }
        QCOMPARE(autoSize.ClientAutoSize(), client);
        QCOMPARE(autoSize.AllowAutoSize(), allow);
    }

    void stepsRunOnceBeforeTheFormsOwnHandler()
    {
        QStringList log;
        ShowForm form;
        form.log = &log;
        auto* autoSize = new RecordingAutoSize(&form, &log);
        autoSize->Loaded();

        QVERIFY(showAndHide(form));
        QCOMPARE(log, QStringList({"screen", "form"}));
        QVERIFY(!autoSize->Active());

        QVERIFY(showAndHide(form));
        QCOMPARE(log, QStringList({"screen", "form", "form"}));
    }

    void clientAutoSizeRunsTheClientStep()
    {
        QStringList log;
        ShowForm form;
        form.log = &log;
        auto* autoSize = new RecordingAutoSize(&form, &log);
        autoSize->SetClientAutoSize(true);
        autoSize->Loaded();
        QVERIFY(showAndHide(form));
        QCOMPARE(log, QStringList({"client", "form"}));
    }

    void formWithoutShowHandlerShowsAsDesigned()
    {
        QStringList log;
        QWidget form;
        form.setGeometry(202, 137, 570, 89);
        QFont font(QStringLiteral("MS Sans Serif"));
        font.setPixelSize(11);
        form.setFont(font);
        auto* autoSize = new RecordingAutoSize(&form, &log);
        // A design machine unlike this screen changes nothing either.
        TDesignTimeSize design;
        design.SetWidth(640);
        design.SetHeight(480);
        design.SetClientHeight(40);
        design.SetPixelsPerInch(120);
        autoSize->SetDesignTimeSize(design);
        autoSize->Loaded();

        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.isVisible());
        QCOMPARE(log, QStringList({"screen"}));
        QCOMPARE(form.size(), QSize(570, 89));
        QCOMPARE(form.font(), font);
    }

    void noHookWithoutLoadedOrWhenInactive_data()
    {
        QTest::addColumn<bool>("callLoaded");
        QTest::addColumn<bool>("activeAtLoad");
        QTest::newRow("never loaded") << false << true;
        QTest::newRow("inactive when loaded") << true << false;
    }

    void noHookWithoutLoadedOrWhenInactive()
    {
        QFETCH(bool, callLoaded);
        QFETCH(bool, activeAtLoad);
        QStringList log;
        ShowForm form;
        form.log = &log;
        auto* autoSize = new RecordingAutoSize(&form, &log);
        autoSize->SetActive(activeAtLoad);
        if (callLoaded)
            autoSize->Loaded();
        autoSize->SetActive(true);
        QVERIFY(showAndHide(form));
        QCOMPARE(log, QStringList({"form"}));
        QVERIFY(autoSize->Active());
    }

    void ownerThatIsNoFormIsNotHooked()
    {
        QStringList log;
        QObject owner;
        RecordingAutoSize autoSize(&owner, &log);
        autoSize.Loaded();
        QVERIFY(autoSize.Active());
        QVERIFY(log.isEmpty());
    }

    void loadedTwiceHooksOnce()
    {
        QStringList log;
        ShowForm form;
        form.log = &log;
        auto* autoSize = new RecordingAutoSize(&form, &log);
        autoSize->Loaded();
        autoSize->Loaded();
        autoSize->failures = 1; // keeps the steps due for the second show
        QStringList errors;
        ScopedErrorReporter reporter([&](QWidget*, const QString& m) { errors << m; });
        QVERIFY(showAndHide(form));
        QVERIFY(showAndHide(form));
        QCOMPARE(log, QStringList({"screen", "form", "screen", "form"}));
    }

    void failingStepIsReportedAndRetried()
    {
        QStringList log;
        QStringList errors;
        QWidget* errorParent = nullptr;
        ScopedErrorReporter reporter([&](QWidget* parent, const QString& message) {
            errors << message;
            errorParent = parent;
        });
        ShowForm form;
        form.log = &log;
        auto* autoSize = new RecordingAutoSize(&form, &log);
        autoSize->failures = 1;
        autoSize->Loaded();

        QVERIFY(showAndHide(form));
        QCOMPARE(errors, QStringList({"screen too small"}));
        QCOMPARE(errorParent, &form);
        QVERIFY(autoSize->Active());
        QCOMPARE(log, QStringList({"screen", "form"}));

        QVERIFY(showAndHide(form));
        QCOMPARE(errors.size(), 1);
        QVERIFY(!autoSize->Active());
        QCOMPARE(log, QStringList({"screen", "form", "screen", "form"}));

        QVERIFY(showAndHide(form));
        QCOMPARE(log, QStringList({"screen", "form", "screen", "form", "form"}));
    }
};

QTEST_MAIN(TestFormAutoSize)
#include "tst_formautosize.moc"
