/*
 * Decides which addresses a transfer may use, from the tenant's server and the listed storage
 * hosts. Both are asked for at each call, so a change of tenant counts from the next question on.
 */
#include "core/services/TenantHosts.h"

#include "core/services/SelfSignedCert.h"
#include "core/services/ServiceAddress.h"
#include "core/services/WebServices.h"
#include "platform/ResumableDownload.h"

namespace {

int portOf(const QUrl &url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

} // namespace

namespace TenantHosts {

QUrl tenantServer()
{
    const QString server = WebServices::singletonInstance()->strServerURL().get();
    return server.isEmpty() ? QUrl() : QUrl(server, QUrl::StrictMode);
}

bool isTenantOrStorageAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") &&
        !(scheme == QLatin1String("http") && ServiceAddress::allowsPlainHttp(url.authority())))
        return false;
    const QUrl server = tenantServer();
    const bool onTenant =
        server.isValid() && server.scheme().compare(scheme, Qt::CaseInsensitive) == 0 &&
        server.host(QUrl::FullyEncoded).compare(url.host(QUrl::FullyEncoded), Qt::CaseInsensitive) == 0 &&
        portOf(server) == portOf(url);
    return onTenant || ResumableDownload::isHostListed(url, SelfSignedCert::trustedHosts());
}

QStringList packageHosts()
{
    QStringList hosts = SelfSignedCert::trustedHosts();
    const QString tenant = tenantServer().host(QUrl::FullyEncoded);
    // Without a tenant, no empty name gets into the list.
    if (!tenant.isEmpty())
        hosts.prepend(tenant);
    return hosts;
}

} // namespace TenantHosts
