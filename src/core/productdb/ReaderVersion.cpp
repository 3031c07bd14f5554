#include "core/productdb/ReaderVersion.h"

namespace ReaderVersion {

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The whole part without leading zeros and the fraction without trailing
// zeros, as digit texts, so that any length compares exactly.
struct Decimal
{
    QString whole;
    QString fraction;
};

Decimal read(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype at = 0;
    Decimal value;
    while (at < trimmed.size() && isDigit(trimmed[at]))
        value.whole += trimmed[at++];
    if (at < trimmed.size() && trimmed[at] == QLatin1Char('.')) {
        ++at;
        while (at < trimmed.size() && isDigit(trimmed[at]))
            value.fraction += trimmed[at++];
    }
    while (value.whole.startsWith(QLatin1Char('0')))
        value.whole.remove(0, 1);
    while (value.fraction.endsWith(QLatin1Char('0')))
        value.fraction.chop(1);
    return value;
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

int compare(const QString &a, const QString &b)
{
    const Decimal left = read(a);
    const Decimal right = read(b);
    if (left.whole.size() != right.whole.size())
        return left.whole.size() < right.whole.size() ? -1 : 1;
    if (const int whole = sign(left.whole.compare(right.whole)))
        return whole;
    // Digit texts without trailing zeros order as their fractions do.
    return sign(left.fraction.compare(right.fraction));
}

} // namespace ReaderVersion
