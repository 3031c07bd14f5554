#pragma once

#include "platform/HttpClient.h"

#include <QString>
#include <QStringList>

#include <memory>

// The trust delegate for sessions that talk to the platform's storage hosts.
// TLS goes only to the storage hosts named in the start-up configuration
// ("StorageHosts"), and to those with the certificate chain and the name
// verified as for every other request: no certificate is ever trusted as
// presented. Any other host is refused over TLS, however good its
// certificate; plain http is not its business. No session uses the policy
// yet; the product downloads read the list (trustedHosts) for where packages
// and the token may go.
class SelfSignedCert
{
public:
    enum class Disposition {
        UseVerifiedTrust,              // go on, verifying peer and name
        CancelAuthenticationChallenge, // refuse the connection
    };

    // Made on the first call and on the first call after a release. Callers
    // keep both on one thread.
    static std::shared_ptr<SelfSignedCert> singletonInstance();
    static void releaseSingletonInstance();

    // The server-trust decision for a host, compared exactly (case-sensitive)
    // with the listed names.
    Disposition dispositionForHost(const QString &host) const;
    // Puts the policy on a request of such a session.
    HttpRequest requestWithPolicy(HttpRequest request) const;
    // The end of such a session: only logged.
    void URLSessionDidBecomeInvalidWithError(const QString &error) const;

    // The listed storage hosts, read from the start-up configuration.
    static QStringList trustedHosts();

private:
    SelfSignedCert() = default;
};
