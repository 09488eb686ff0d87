#include "data/DatabaseError.h"

EDatabaseError::EDatabaseError(const QString& message)
    : std::runtime_error(message.toUtf8().toStdString())
{
}

namespace {
QString substitute(QString pattern, std::initializer_list<QString> args)
{
    QString out;
    auto it = args.begin();
    for (int i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == QLatin1Char('%') && i + 1 < pattern.size() &&
            pattern[i + 1] == QLatin1Char('s') && it != args.end()) {
            out += *it++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}
} // namespace

QString formatMessage(const char* pattern, const QString& a1)
{
    return substitute(QString::fromUtf8(pattern), {a1});
}

QString formatMessage(const char* pattern, const QString& a1, const QString& a2)
{
    return substitute(QString::fromUtf8(pattern), {a1, a2});
}
