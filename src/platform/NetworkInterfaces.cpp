/*
 * Picks the network interface in use and reads its addresses. primaryInterface asks the kernel's
 * routing table first and falls back to the interface names; both address lookups start from its
 * answer. The hardware address is read on the first request and then kept under a mutex, while the
 * IPv4 address is looked up on each call.
 */
#include "platform/NetworkInterfaces.h"

#include <QFile>
#include <QNetworkInterface>

#include <algorithm>
#include <mutex>
#include <optional>

namespace {

QString defaultRouteInterface()
{
    QFile routes(QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    routes.readLine(); // header
    while (!routes.atEnd()) {
        // Padding and tabs shrink to single spaces, so field 0 is the interface name and field 1
        // the destination in hex.
        const QList<QByteArray> fields = routes.readLine().simplified().split(' ');
        // Destination 00000000 is the default route.
        if (fields.size() > 2 && fields.at(1) == "00000000")
            return QString::fromLatin1(fields.at(0));
    }
    return {};
}

} // namespace

namespace NetworkInterfaces {

QString primaryInterface()
{
    const QString route = defaultRouteInterface();
    if (!route.isEmpty())
        return route;
    QStringList names;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        if (!(iface.flags() & QNetworkInterface::IsLoopBack))
            names.append(iface.name());
    }
    // Sorting makes the choice repeatable: with wlan0 and enp3s0 it is enp3s0.
    std::sort(names.begin(), names.end());
    return names.value(0);
}

namespace {
std::mutex hardwareMutex;
// Unset means not asked yet; a set but empty string is a kept failure.
std::optional<QString> keptHardwareAddress;

QString readHardwareAddress()
{
    const QString name = primaryInterface();
    if (name.isEmpty())
        return {};
    return QNetworkInterface::interfaceFromName(name).hardwareAddress();
}
} // namespace

QString hardwareAddress()
{
    // Held during the read too, so concurrent first callers get one answer.
    std::lock_guard lock(hardwareMutex);
    if (!keptHardwareAddress)
        keptHardwareAddress = readHardwareAddress();
    return *keptHardwareAddress;
}

void forgetHardwareAddress()
{
    std::lock_guard lock(hardwareMutex);
    keptHardwareAddress.reset();
}

QString ipv4Address()
{
    const QString name = primaryInterface();
    if (name.isEmpty())
        return {};
    QString result;
    for (const QNetworkAddressEntry &entry : QNetworkInterface::interfaceFromName(name).addressEntries()) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            result = entry.ip().toString();
    }
    return result;
}

} // namespace NetworkInterfaces
