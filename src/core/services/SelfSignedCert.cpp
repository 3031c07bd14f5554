/*
 * Decides from the configured list of storage hosts whether a TLS connection may go on, and copies
 * that list onto requests. The instance holds no state: trustedHosts() reads the configuration on
 * each call, so a change shows in the next decision, while a request keeps the list it was given.
 */
#include "core/services/SelfSignedCert.h"

#include "core/services/ServicesLog.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"

#include <QRegularExpression>

namespace {
std::shared_ptr<SelfSignedCert> selfSignedCertSingletonInstance;
} // namespace

std::shared_ptr<SelfSignedCert> SelfSignedCert::singletonInstance()
{
    if (!selfSignedCertSingletonInstance)
        selfSignedCertSingletonInstance.reset(new SelfSignedCert);
    return selfSignedCertSingletonInstance;
}

void SelfSignedCert::releaseSingletonInstance()
{
    // Callers that still hold the pointer keep the old instance alive.
    selfSignedCertSingletonInstance.reset();
}

QStringList SelfSignedCert::trustedHosts()
{
    const QVariant value =
        SettingsStore::shared().dicParseXMLElements().value(QLatin1String(PathConfigKeys::kStorageHosts));
    // The setting may be a list or one text; "alpha, beta" splits at the comma and space together
    // into two names.
    const QStringList names = value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList
                                  ? value.toStringList()
                                  : value.toString().split(QRegularExpression(QStringLiteral("[,\\s]+")));
    QStringList hosts;
    for (const QString &name : names) {
        // A separator at either end leaves an empty piece, which must not become a host name.
        if (!name.trimmed().isEmpty())
            hosts.append(name.trimmed());
    }
    return hosts;
}

SelfSignedCert::Disposition SelfSignedCert::dispositionForHost(const QString &host) const
{
    return !host.isEmpty() && trustedHosts().contains(host, Qt::CaseSensitive)
               ? Disposition::UseVerifiedTrust
               : Disposition::CancelAuthenticationChallenge;
}

HttpRequest SelfSignedCert::requestWithPolicy(HttpRequest request) const
{
    request.tlsHosts = trustedHosts();
    return request;
}

void SelfSignedCert::URLSessionDidBecomeInvalidWithError(const QString &error) const
{
    qCInfo(lcServices).noquote() << "Storage session ended:" << error;
}
