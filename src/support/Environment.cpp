#include "support/Environment.h"

#include <ctime>
#include <utility>

namespace {
Environment*& installed()
{
    static Environment* env = nullptr;
    return env;
}
} // namespace

Environment::~Environment() = default;

void* Environment::findPart(const std::type_info&) const
{
    return nullptr;
}

Environment& Environment::current()
{
    if (Environment* env = installed())
        return *env;
    static SystemEnvironment fallback;
    return fallback;
}

Environment* Environment::exchange(Environment* env)
{
    Environment* previous = installed();
    installed() = env;
    return previous;
}

SystemEnvironment::SystemEnvironment(FormatSettings settings)
    : m_formatSettings(std::move(settings))
{
}

QDateTime SystemEnvironment::now() const
{
    return QDateTime::currentDateTime();
}

qint64 SystemEnvironment::secondsSinceEpoch() const
{
    return qint64(std::time(nullptr));
}

const FormatSettings& SystemEnvironment::formatSettings() const
{
    return m_formatSettings;
}

ScopedEnvironment::ScopedEnvironment(Environment& env) : m_previous(Environment::exchange(&env)) {}

ScopedEnvironment::~ScopedEnvironment()
{
    Environment::exchange(m_previous);
}
