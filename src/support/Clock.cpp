#include "support/Clock.h"

#include "support/Environment.h"

QDateTime Clock::now()
{
    return Environment::current().now();
}
