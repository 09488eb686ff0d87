/*
 * Tests the environment stack that Clock, formatSettings() and part lookups read through
 * Environment::current(). A TestEnvironment installs itself for its lifetime, and a
 * ScopedEnvironment installs any Environment subclass. When either leaves scope, the previous
 * environment is current again. An inner TestEnvironment takes from the outer one the clock,
 * formats and parts it is not given. Setting a part on it leaves the outer one unchanged.
 */
#include "support/Clock.h"
#include "support/Environment.h"
#include "support/FormatSettings.h"
#include "support/TestEnvironment.h"

#include <QtTest>

namespace {

// A part of a higher layer, as the layers declare theirs.
struct Greeting
{
    virtual ~Greeting() = default;
    virtual QString text() const { return QStringLiteral("standard"); }
    // A function-local static, so every call returns the same instance, created on first use.
    static Greeting& standard()
    {
        static Greeting greeting;
        return greeting;
    }
};

struct NamedGreeting : Greeting
{
    explicit NamedGreeting(QString name) : name(std::move(name)) {}
    QString text() const override { return name; }
    QString name;
};

// An environment of its own: a clock that stands still, the C locale's forms.
class StillEnvironment : public Environment
{
public:
    explicit StillEnvironment(QDateTime now) : m_now(std::move(now)) {}
    QDateTime now() const override { return m_now; }
    const FormatSettings& formatSettings() const override { return m_formatSettings; }

private:
    QDateTime m_now;
    // Taken from the C locale when the object is built, so the formats do not depend on the system
    // locale.
    FormatSettings m_formatSettings = formatSettingsOf(QLocale::c());
};

QString greeting()
{
    // Looks up the environment current at the time of the call, so the answer follows environments
    // as they are installed and removed.
    return Environment::current().part<Greeting>().text();
}

} // namespace

class EnvironmentTest : public QObject
{
    Q_OBJECT

private slots:
    void testEnvironmentStartsFixedAndRussian()
    {
        TestEnvironment env;
        // A fresh TestEnvironment starts at fixedNow() with the Russian short date "dd.MM.yyyy"
        // and no Greeting part.
        QCOMPARE(Clock::now(), TestEnvironment::fixedNow());
        QCOMPARE(formatSettings().shortDateFormat, QStringLiteral("dd.MM.yyyy"));
        QCOMPARE(greeting(), QStringLiteral("standard"));
    }

    void scopedEnvironmentRestoresThePrevious()
    {
        TestEnvironment outer;
        outer.setNow(QDateTime(QDate(2030, 1, 2), QTime(3, 4)));
        {
            StillEnvironment still(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)));
            // Declared after `still`, so it is destroyed first and puts `outer` back before
            // `still` goes away.
            ScopedEnvironment installed(still);
            QCOMPARE(&Environment::current(), &still);
            QCOMPARE(Clock::today(), QDate(1999, 12, 31));
            QCOMPARE(formatSettings().shortDateFormat,
                     formatSettingsOf(QLocale::c()).shortDateFormat);
        }
        // Compared by address: the same `outer` object is current again, not a copy.
        QCOMPARE(&Environment::current(), &outer);
        QCOMPARE(Clock::today(), QDate(2030, 1, 2));
    }

    // An inner test environment takes from the outer one what it is not
    // given, and the outer one is back, unchanged, when the inner one goes.
    void innerTestEnvironmentTakesWhatItIsNotGiven()
    {
        NamedGreeting outerPart(QStringLiteral("outer")), innerPart(QStringLiteral("inner"));
        TestEnvironment outer;
        outer.setNow(QDateTime(QDate(2030, 1, 2), QTime(3, 4)));
        outer.setPart<Greeting>(&outerPart);
        // A copy of the Russian settings with only the short date format changed.
        FormatSettings iso = russianFormatSettings();
        iso.shortDateFormat = QStringLiteral("yyyy-MM-dd");
        {
            TestEnvironment inner;
            inner.setFormatSettings(iso);
            // `inner` was given no clock, so today comes from the outer 2030-01-02.
            QCOMPARE(Clock::today(), QDate(2030, 1, 2));
            QCOMPARE(formatSettings().shortDateFormat, QStringLiteral("yyyy-MM-dd"));
            QCOMPARE(greeting(), QStringLiteral("outer"));
            // Setting a part or a time on `inner` leaves `outer` unchanged, as checked once
            // `inner` is gone.
            inner.setPart<Greeting>(&innerPart);
            inner.setNow(QDateTime(QDate(2040, 5, 6), QTime(7, 8)));
            QCOMPARE(greeting(), QStringLiteral("inner"));
            QCOMPARE(Clock::today(), QDate(2040, 5, 6));
        }
        QCOMPARE(Clock::today(), QDate(2030, 1, 2));
        QCOMPARE(formatSettings().shortDateFormat, QStringLiteral("dd.MM.yyyy"));
        QCOMPARE(greeting(), QStringLiteral("outer"));
        // A null part removes `outer`'s Greeting, so the lookup falls back to the one answering
        // "standard".
        outer.setPart<Greeting>(nullptr);
        QCOMPARE(greeting(), QStringLiteral("standard"));
    }
};

QTEST_GUILESS_MAIN(EnvironmentTest)
#include "tst_environment.moc"
