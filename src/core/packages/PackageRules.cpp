/*
 * Stateless yes-or-no checks: the path rule applies the component rule to each piece of text,
 * while the link rule looks at the disk, so its answer holds for that moment only.
 */
#include "core/packages/PackageRules.h"

#include "core/services/ServiceAddress.h"

#include <QFileInfo>

namespace PackageRules {

bool isFetchableScheme(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") ||
           (scheme == QLatin1String("http") && ServiceAddress::allowsPlainHttp(url.authority()));
}

bool isSafeComponent(const QString &name)
{
    if (name.isEmpty() || name.size() > 255 || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool isSafeRelativePath(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Empty parts are kept, so "a//b" gives "a", "", "b" and fails on the middle one.
    const QStringList parts = path.split(u'/');
    return std::all_of(parts.begin(), parts.end(), isSafeComponent);
}

bool hasNoLinkOnPath(const QString &base, const QString &relative)
{
    QString path = base;
    if (QFileInfo(path).isSymLink())
        return false;
    // For "/d" and "a/b" this tests "/d/a", then "/d/a/b"; a missing part passes.
    for (const QString &part : relative.split(u'/', Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        if (QFileInfo(path).isSymLink())
            return false;
    }
    return true;
}

} // namespace PackageRules
