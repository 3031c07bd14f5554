#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// What the runtime-package checks accept from a server before they fetch or
// write anything: the scheme of an address and the names that become parts of
// paths. Where packages may come from is TenantHosts' (core/services).
namespace PackageRules {

// https, or plain http to a loopback host under the start-up switch.
bool isFetchableScheme(const QUrl &url);

// One path component: not empty, not "." or "..", no "/", "\\" or control
// character, at most 255 characters.
bool isSafeComponent(const QString &name);
// One or more safe components joined by "/" (no leading or trailing "/").
bool isSafeRelativePath(const QString &path);
// True when no part of base/relative that exists is a link, base included.
bool hasNoLinkOnPath(const QString &base, const QString &relative);

} // namespace PackageRules
