#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Where transfers that may carry the token or bring packages may go: the
// tenant's own server and the storage hosts of the start-up configuration
// ("StorageHosts"). The package checks, the reader engine update and the
// product downloads all ask here.
namespace TenantHosts {

// The tenant server's address as the tenant configuration set it (always
// with its scheme); invalid when none is set.
QUrl tenantServer();
// https, or plain http where ServiceAddress::allowsPlainHttp allows it; no
// user information; and either on the tenant server (same scheme, host in any
// case, same port once the scheme's default port fills in a missing one on
// either side) or on a listed storage host (any port).
bool isTenantOrStorageAddress(const QUrl &url);
// The hosts a transfer may reach, redirects included: the tenant's first,
// then the storage hosts, as ResumableDownload::isHostListed compares them.
QStringList packageHosts();

} // namespace TenantHosts
