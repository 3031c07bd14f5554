#pragma once

#include <QString>
#include <QUrl>

// Which scheme an address to a server gets. Everything goes over https; plain
// http goes only to this machine (a loopback host), and only when the start-up
// configuration says "AllowLoopbackHttp" (the demo bundle does).
namespace ServiceAddress {

// True when plain http may go to the host ("host", "host:port", with or
// without a scheme or path).
bool allowsPlainHttp(const QString &host);
// The address of a host: one that starts with "https://" (any case) is kept;
// one that starts with "http://" is kept when plain http may go to it and
// otherwise gets "https://" instead; any other gets the scheme before it,
// "https://" when the scheme is "http://" and plain http may not go there.
QString withScheme(const QString &host, const QString &scheme);
// True when a request that carries a secret (the credentials, the token) may
// go to the address: https (verified), or plain http where allowsPlainHttp
// says so. Otherwise logs why (the address without its query) and returns
// false: the caller sends nothing.
bool maySendSecrets(const QUrl &address);
// The base address of the fixed configuration host of the start-up
// configuration: https, or http to a loopback host under the switch.
QString configurationHostURL();

} // namespace ServiceAddress
