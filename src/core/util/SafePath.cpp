/*
 * Tests names character by character against ASCII allow-lists before they become parts of paths.
 * Nothing is repaired or escaped: a name passes unchanged or is refused, with false or an empty
 * string.
 */
#include "core/util/SafePath.h"

#include <QDir>

namespace SafePath {

namespace {

bool isDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        // The range is compared directly because QChar::isDigit() would also accept the digits of
        // other scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

QString safePathComponent(const QString &folder, const QString &component)
{
    if (folder.isEmpty() || !isDigits(component))
        return {};
    const QString base = QDir::cleanPath(folder);
    // "/data//books/" with "42" gives "/data/books/42". A folder of "." is refused, because "./42"
    // cleans to "42" and no longer equals the plain join.
    const QString joined = QDir::cleanPath(base + QLatin1Char('/') + component);
    // A clean folder joined with digits stays in it; the check keeps that true whatever the folder text holds.
    if (joined != base + QLatin1Char('/') + component)
        return {};
    return joined;
}

bool isSafeExtension(const QString &extension)
{
    if (extension.size() > 16)
        return false;
    // An empty extension skips the loop and passes; "tar.gz" fails on its dot.
    for (const QChar c : extension) {
        const bool letterOrDigit = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                                   (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                                   (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (!letterOrDigit)
            return false;
    }
    return true;
}

bool isSafeThemeId(const QString &themeId)
{
    // "." and ".." consist of allowed characters, so the loop alone would accept them; "a..b"
    // passes.
    if (themeId.isEmpty() || themeId == QLatin1String(".") || themeId == QLatin1String(".."))
        return false;
    for (const QChar c : themeId) {
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                             (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                             (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                             c == QLatin1Char('_') || c == QLatin1Char('-');
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace SafePath
