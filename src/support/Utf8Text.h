#pragma once

#include <cstddef>

// Whether `bytes` are UTF-8 that QString::fromUtf8 reads and toUtf8 gives
// back byte for byte: well formed (no overlong forms, no surrogates,
// nothing past U+10FFFF, no cut sequence) and not begun by a byte order
// mark, which fromUtf8 drops. Such text can be kept as it is instead of
// through a QString.
bool isRoundTripUtf8(const char* bytes, size_t size);
