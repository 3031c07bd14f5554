/*
 * Reads a leading integer digit by digit and brings it within the caller's bounds, checking for
 * overflow before a digit is added.
 */
#include "core/util/NumberText.h"

#include <algorithm>

qint64 leadingInteger(const QString &text, qint64 minimum, qint64 maximum)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Accumulate as a negative number so the minimum of qint64 fits too.
    qint64 value = 0;
    bool saturated = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        const int digit = c - u'0';
        // Division rounds toward zero, so this tests exactly whether value * 10 - digit still
        // fits: from -922337203685477580 the digit 8 reaches the minimum, while 9 saturates.
        if (saturated || value < (std::numeric_limits<qint64>::min() + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (saturated)
        return negative ? minimum : maximum;
    // The minimum has no positive counterpart, so it becomes the maximum.
    if (!negative)
        value = value == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -value;
    return std::clamp(value, minimum, maximum);
}
