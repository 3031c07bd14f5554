/*
 * Chooses between http and https for server addresses. allowsPlainHttp() makes the decision from
 * the start-up switch and the host, and the other functions rely on it, whether they build an
 * address or judge a finished one.
 */
#include "core/services/ServiceAddress.h"

#include "core/services/ServicesLog.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/util/ValueText.h"
#include "platform/Log.h"
#include "platform/Reachability.h"

namespace {

const QString kHttp = QStringLiteral("http://");
const QString kHttps = QStringLiteral("https://");

bool startsWith(const QString &text, const QString &prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

QString withoutScheme(const QString &address)
{
    if (startsWith(address, kHttps))
        return address.mid(kHttps.size());
    if (startsWith(address, kHttp))
        return address.mid(kHttp.size());
    return address;
}

} // namespace

namespace ServiceAddress {

bool allowsPlainHttp(const QString &host)
{
    const QVariant allowed =
        SettingsStore::shared().dicParseXMLElements().value(QLatin1String(PathConfigKeys::kAllowLoopbackHttp));
    // Only outer spaces and the scheme are cut off; a port or path is left for isLoopbackHost() to
    // deal with.
    return ValueText::truth(allowed) && Reachability::isLoopbackHost(withoutScheme(host.trimmed()));
}

QString withScheme(const QString &host, const QString &scheme)
{
    if (startsWith(host, kHttps))
        return host;
    // The 7 characters of the prefix are replaced, in whatever case they were written.
    if (startsWith(host, kHttp))
        return allowsPlainHttp(host) ? host : kHttps + host.mid(kHttp.size());
    if (startsWith(scheme, kHttp) && !allowsPlainHttp(host))
        return kHttps + host;
    return scheme + host;
}

bool maySendSecrets(const QUrl &address)
{
    const QString scheme = address.scheme().toLower();
    // Reduced to scheme, host and port, so that a user name before the host cannot be mistaken for
    // it.
    const QString origin =
        address.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    const bool plainHttpAllowed = scheme == QLatin1String("http") && allowsPlainHttp(origin);
    // The scheme alone is not enough: an https address without a host is refused.
    const bool allowed =
        address.isValid() && !address.host().isEmpty() && (scheme == QLatin1String("https") || plainHttpAllowed);
    if (!allowed)
        qCWarning(lcServices).noquote() << "Not sent: a request carrying credentials or a token needs https"
                                        << redactedUrl(address.adjusted(QUrl::RemoveUserInfo).toString());
    return allowed;
}

QString configurationHostURL()
{
    const QString host =
        SettingsStore::shared().dicParseXMLElements().string(QLatin1String(PathConfigKeys::kConfigurationHost));
    // The scheme chosen here counts only for a host written without one; withScheme() judges a
    // prefix already there by itself.
    return withScheme(host, allowsPlainHttp(host) ? kHttp : kHttps);
}

} // namespace ServiceAddress
