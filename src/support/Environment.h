#pragma once

#include "support/FormatSettings.h"

#include <QDateTime>
#include <typeinfo>

// What the program takes from its surroundings, behind one object that tests
// replace: the clock, the regional format settings, and the parts the higher
// layers declare (file opening in data, the message boxes in controls, the
// grid's command menu and dialogs in grid).
//
// main() installs the program's environment (SystemEnvironment) once; tests
// install a TestEnvironment, which restores the previous environment when it
// is destroyed. Until something is installed, a SystemEnvironment serves.
//
// A layer below cannot name the parts of a layer above, so a part is found
// by its type: Environment::current().part<GridCommands>(). An environment
// that has no part of that type gives the layer's standard part
// (Part::standard(), the program's real behaviour).
//
// Not thread-safe: the environment is installed and read on the UI thread.
class Environment
{
public:
    Environment() = default;
    virtual ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // The local date and time.
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
    // Seconds since 1970 (UTC) of now(); cheap on the system clock, for
    // checks made on every record written.
    virtual qint64 secondsSinceEpoch() const { return now().toSecsSinceEpoch(); }

    // The regional format settings in force.
    virtual const FormatSettings& formatSettings() const = 0;

    // The part of type Part: this environment's own, else the standard one.
    template <class Part> Part& part() const
    {
        if (void* own = findPart(typeid(Part)))
            return *static_cast<Part*>(own);
        return Part::standard();
    }

    // The environment in force.
    static Environment& current();

protected:
    // This environment's part of the type, or null (none of its own).
    virtual void* findPart(const std::type_info& type) const;

private:
    friend class ScopedEnvironment;
    // Makes env the current environment (null: the default one); returns
    // the one that was installed before (null: none).
    static Environment* exchange(Environment* env);
};

// The program's environment: the system clock, the format settings it is
// given (by default the system locale's, read when it is made), the
// standard parts.
class SystemEnvironment : public Environment
{
public:
    explicit SystemEnvironment(FormatSettings settings = systemFormatSettings());

    QDateTime now() const override;
    qint64 secondsSinceEpoch() const override;
    const FormatSettings& formatSettings() const override;

private:
    FormatSettings m_formatSettings;
};

// Installs an environment (not owned; it must outlive the guard) for the
// guard's lifetime, then restores the one that was in force. Guards nest
// and are destroyed in the reverse order of their making.
class ScopedEnvironment
{
public:
    explicit ScopedEnvironment(Environment& env);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    Environment* m_previous;
};
