#pragma once

#include <QString>

#include <limits>

// Reads the integer at the start of a text the way C's readers do: leading
// blanks, an optional sign, then digits up to the first other character;
// no digits read as 0. The result saturates at the given bounds instead of
// overflowing.
qint64 leadingInteger(const QString &text, qint64 minimum = std::numeric_limits<qint64>::min(),
                      qint64 maximum = std::numeric_limits<qint64>::max());
