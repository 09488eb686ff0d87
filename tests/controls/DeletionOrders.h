#pragma once

// The orders in which a test deletes the parts of a widget set: every
// permutation of the parts' letters, in sorted order.

#include <QString>
#include <QStringList>
#include <algorithm>

inline QStringList deletionOrders(QString parts)
{
    QStringList orders;
    std::sort(parts.begin(), parts.end());
    do {
        orders << parts;
    } while (std::next_permutation(parts.begin(), parts.end()));
    return orders;
}
