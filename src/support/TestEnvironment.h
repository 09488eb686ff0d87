#pragma once

#include "support/Environment.h"

#include <map>
#include <optional>
#include <typeindex>

// The environment of tests. It installs itself when made and restores the
// environment it replaced when destroyed, so a test changes the clock, the
// format settings or a part only for its own scope.
//
// What it is not given it takes from the test environment it was made in:
// the clock, the format settings, the parts. The outermost one starts with
// the clock at fixedNow(), the Russian format settings and the standard
// parts.
class TestEnvironment : public Environment
{
    template <class T> struct Exactly
    {
        using type = T;
    };

public:
    TestEnvironment();
    ~TestEnvironment() override;

    // 15.06.2024 12:00: the clock of a test environment until set.
    static QDateTime fixedNow();

    QDateTime now() const override;
    const FormatSettings& formatSettings() const override;

    void setNow(const QDateTime& now) { m_now = now; }
    void setFormatSettings(const FormatSettings& settings) { m_formatSettings = settings; }

    // Uses part (not owned; it must outlive its use here) as the part of
    // type Part, which is named: setPart<UserMessages>(&receivers). Null
    // takes it back.
    template <class Part> void setPart(typename Exactly<Part>::type* part)
    {
        m_parts[std::type_index(typeid(Part))] = static_cast<void*>(part);
    }

protected:
    void* findPart(const std::type_info& type) const override;

private:
    const TestEnvironment* m_outer; // the test environment it was made in
    std::optional<QDateTime> m_now;
    std::optional<FormatSettings> m_formatSettings;
    std::map<std::type_index, void*> m_parts;
    ScopedEnvironment m_installed; // last: installed once the rest is ready
};
