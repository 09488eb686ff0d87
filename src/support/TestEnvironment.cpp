/*
 * Getters use what was set on this environment, else ask the enclosing test environment; only the
 * outermost falls back to fixed defaults.
 */
#include "support/TestEnvironment.h"

namespace {
const TestEnvironment* enclosingTestEnvironment()
{
    return dynamic_cast<const TestEnvironment*>(&Environment::current());
}
} // namespace

// m_outer reads current() before m_installed, declared last, installs this, so it names the
// enclosing environment and not itself.
TestEnvironment::TestEnvironment() : m_outer(enclosingTestEnvironment()), m_installed(*this) {}

TestEnvironment::~TestEnvironment() = default;

QDateTime TestEnvironment::fixedNow()
{
    return QDateTime(QDate(2024, 6, 15), QTime(12, 0));
}

QDateTime TestEnvironment::now() const
{
    if (m_now)
        return *m_now;
    return m_outer ? m_outer->now() : fixedNow();
}

const FormatSettings& TestEnvironment::formatSettings() const
{
    if (m_formatSettings)
        return *m_formatSettings;
    if (m_outer)
        return m_outer->formatSettings();
    static const FormatSettings russian = russianFormatSettings();
    return russian;
}

void* TestEnvironment::findPart(const std::type_info& type) const
{
    const auto own = m_parts.find(std::type_index(type));
    // A part set to null counts as none of its own and falls through to the outer one.
    if (own != m_parts.end() && own->second)
        return own->second;
    return m_outer ? m_outer->findPart(type) : nullptr;
}
