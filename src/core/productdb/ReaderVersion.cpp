#include "core/productdb/ReaderVersion.h"

#include <QStringList>

namespace ReaderVersion {

namespace {

qint64 componentValue(const QString &component)
{
    qint64 value = 0;
    for (const QChar c : component.trimmed()) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = value * 10 + (c.unicode() - '0');
        if (value > (qint64(1) << 40))
            break;
    }
    return value;
}

} // namespace

int compare(const QString &a, const QString &b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 l = i < left.size() ? componentValue(left.at(i)) : 0;
        const qint64 r = i < right.size() ? componentValue(right.at(i)) : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

} // namespace ReaderVersion
