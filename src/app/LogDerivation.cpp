#include "app/LogDerivation.h"

#include <cmath>

namespace LogDerivation {

LocalTime localTime(const QVariant& startTime)
{
    const double raw = startTime.isValid() ? startTime.toDouble() : 0.0;
    // nearbyint rounds halves to even in the default rounding mode.
    const double rounded = std::isfinite(raw) ? std::nearbyint(raw) : 0.0;
    const qint64 s = qint64(std::fmax(std::fmin(rounded, 9.0e15), -9.0e15));
    const qint64 l = s + kLocalOffsetSeconds;
    qint64 day = l / 86400;
    qint64 seconds = l % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --day;
    }
    LocalTime out;
    out.date = QDate(1970, 1, 1).addDays(day);
    out.time = QTime::fromMSecsSinceStartOfDay(int(seconds * 1000));
    return out;
}

QString word(const QString& text, int n)
{
    const int len = int(text.size());
    int i = 0;
    int count = 0;
    while (i < len) {
        while (i < len && text[i] == QLatin1Char(' '))
            ++i;
        if (i >= len)
            break;
        const int start = i;
        while (i < len && text[i] != QLatin1Char(' '))
            ++i;
        if (++count == n)
            return text.mid(start, i - start);
    }
    return QString();
}

QString serverAddress(int type, const QString& desc)
{
    QString site;
    switch (type) {
    case 4:
        site = QStringLiteral("Map://") + word(desc, 4);
        break;
    case 5: {
        int slashes = 0;
        for (int i = 0; i < desc.size(); ++i) {
            if (desc[i] == QLatin1Char('/') && ++slashes == 3) {
                site = desc.left(i);
                break;
            }
        }
        break;
    }
    case 14:
        site = QStringLiteral("Socks://") + word(desc, 3);
        break;
    default:
        break;
    }
    return site.left(kSiteWidth);
}

} // namespace LogDerivation
