/*
 * Judges the network from this machine's own state and sends nothing, so a true answer means a way
 * out exists, not that the server replies. The kernel's route tables give interface names, which
 * are then matched against the interfaces' current flags.
 */
#include "platform/Reachability.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSet>
#include <QUrl>

#include <atomic>

namespace {

std::atomic<bool> forcedOffline{false};

// Interfaces that carry a default route (IPv4 or IPv6).
QSet<QString> defaultRouteInterfaces()
{
    QSet<QString> names;
    QFile v4(QStringLiteral("/proc/net/route"));
    if (v4.open(QIODevice::ReadOnly | QIODevice::Text)) {
        v4.readLine(); // header
        while (!v4.atEnd()) {
            const QList<QByteArray> fields = v4.readLine().simplified().split(' ');
            if (fields.size() > 7 && fields.at(1) == "00000000" && fields.at(7) == "00000000")
                names.insert(QString::fromLatin1(fields.at(0)));
        }
    }
    QFile v6(QStringLiteral("/proc/net/ipv6_route"));
    if (v6.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!v6.atEnd()) {
            const QList<QByteArray> fields = v6.readLine().simplified().split(' ');
            // destination ::/0 on a named interface
            if (fields.size() >= 10 && fields.at(0) == QByteArray(32, '0') && fields.at(1) == "00" &&
                fields.at(9) != "lo")
                names.insert(QString::fromLatin1(fields.at(9)));
        }
    }
    return names;
}

} // namespace

namespace Reachability {

bool isLoopbackHost(const QString &configuredHost)
{
    // The leading slashes make QUrl read an authority, so "[::1]:8080" yields "::1"; without them
    // "localhost:80" would parse as scheme "localhost".
    const QString host = QUrl(QStringLiteral("//") + configuredHost.trimmed()).host();
    if (host.isEmpty())
        return false;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    // A name that is no address literal gives a null address and counts as not loopback.
    return !address.isNull() && address.isLoopback();
}

bool isReachable(const QString &configuredHost)
{
    // Tested before the loopback shortcut, so the switch also cuts off a local server.
    if (forcedOffline.load())
        return false;
    if (isLoopbackHost(configuredHost))
        return true;
    const QSet<QString> routed = defaultRouteInterfaces();
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        // An interface can be up without a carrier, so IsRunning is required too.
        if ((flags & QNetworkInterface::IsLoopBack) || !(flags & QNetworkInterface::IsUp) ||
            !(flags & QNetworkInterface::IsRunning))
            continue;
        if (routed.contains(iface.name()))
            return true;
    }
    return false;
}

void setForcedOffline(bool offline)
{
    forcedOffline.store(offline);
}

bool isForcedOffline()
{
    return forcedOffline.load();
}

} // namespace Reachability
