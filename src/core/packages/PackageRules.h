#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// What the runtime-package checks accept from a server before they fetch or
// write anything: the addresses packages may come from and the names that
// become parts of paths.
namespace PackageRules {

// https, or plain http to a loopback host under the start-up switch.
bool isFetchableScheme(const QUrl &url);
// The tenant server's address (scheme, host and port), invalid when not set.
QUrl tenantServer();
// A package address on the tenant server (same scheme, host and port) or on a
// storage host of the start-up configuration ("StorageHosts"), with a scheme
// that isFetchableScheme allows.
bool isOnTenantOrStorageHost(const QUrl &url);
// The hosts a package transfer may reach, redirects included: the tenant's
// and the storage hosts.
QStringList packageHosts();

// One path component: not empty, not "." or "..", no "/", "\\" or control
// character, at most 255 characters.
bool isSafeComponent(const QString &name);
// One or more safe components joined by "/" (no leading or trailing "/").
bool isSafeRelativePath(const QString &path);
// True when no part of base/relative that exists is a link, base included.
bool hasNoLinkOnPath(const QString &base, const QString &relative);

} // namespace PackageRules
