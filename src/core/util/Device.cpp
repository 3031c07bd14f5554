#include "core/util/Device.h"

#include "core/util/DateFormatter.h"
#include "core/util/UtilLog.h"
#include "platform/NetworkInterfaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

QString Device::formatHardwareAddress(const QString &address)
{
    static const QRegularExpression sixBytes(
        QStringLiteral("^([0-9A-Fa-f]{1,2})[:-]([0-9A-Fa-f]{1,2})[:-]([0-9A-Fa-f]{1,2})[:-]"
                       "([0-9A-Fa-f]{1,2})[:-]([0-9A-Fa-f]{1,2})[:-]([0-9A-Fa-f]{1,2})$"));
    const QRegularExpressionMatch match = sixBytes.match(address);
    if (!match.hasMatch())
        return {};
    QStringList bytes;
    for (int i = 1; i <= 6; ++i)
        bytes.append(
            QStringLiteral("%1").arg(match.captured(i).toUInt(nullptr, 16), 2, 16, QLatin1Char('0')).toUpper());
    return bytes.join(QLatin1Char(':'));
}

QString Device::getMacAddress()
{
    // The interface is looked up once per process (a failure included), so a
    // machine without one is not scanned again on every request.
    const QString raw = NetworkInterfaces::hardwareAddress();
    const QString address = formatHardwareAddress(raw);
    if (address.isEmpty())
        qCWarning(lcUtil).noquote() << "Error:"
                                    << (raw.isEmpty() ? QStringLiteral("no network interface with a hardware address")
                                                      : QStringLiteral("unreadable hardware address"));
    return address;
}

bool Device::freeMemoryStatusError(qint64 requiredBytes, std::optional<qint64> freeBytes)
{
    if (!freeBytes)
        return false;
    // Compared as whole bytes: single precision would blur sizes of a few
    // hundred kilobytes on large disks.
    return requiredBytes > *freeBytes;
}

QString Device::getUniqueFilenameInFolder(const QString &folder, const QString &prefix, const QString &extension)
{
    return getUniqueFilenameInFolder(folder, prefix, extension, QDateTime::currentDateTime());
}

QString Device::getUniqueFilenameInFolder(const QString &folder, const QString &prefix, const QString &extension,
                                          const QDateTime &now)
{
    // A machine text: digits of the POSIX locale and the Gregorian year, in the
    // user's time zone.
    const auto stamp = DateFormatter::machine(QStringLiteral("yyMMdd_HHmmss"));
    const QStringList listed = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    const bool nameIsSafe = !prefix.contains(QLatin1Char('/')) && !extension.contains(QLatin1Char('/'));
    if (!nameIsSafe) {
        qCWarning(lcUtil) << "file name parts must not hold a folder separator";
        return {};
    }
    // A day of seconds is far more than any folder of attachments holds.
    constexpr int kMaxTries = 86400;
    QDateTime when = now;
    for (int i = 0; i < kMaxTries; ++i, when = when.addSecs(1)) {
        const QString name = prefix + stamp->format(when) + QLatin1Char('.') + extension;
        if (listed.contains(name))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            return path;
        }
        if (QFileInfo::exists(path))
            continue; // taken since the folder was listed
        // The folder cannot be written: name the file all the same; whoever
        // writes it meets the error.
        return path;
    }
    qCWarning(lcUtil) << "no free time-stamped file name in" << folder;
    return {};
}
