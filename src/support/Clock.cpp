#include "support/Clock.h"

#include "support/Environment.h"

QDateTime Clock::now()
{
    return Environment::current().now();
}

qint64 Clock::secondsSinceEpoch()
{
    return Environment::current().secondsSinceEpoch();
}
