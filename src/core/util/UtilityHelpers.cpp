#include "core/util/UtilityHelpers.h"

#include "core/app/DodiziManager.h"
#include "core/ui/UiServices.h"
#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QRegularExpression>

namespace {

const QString kTempHiddenDir = QStringLiteral("/content/.launchedProduct");
// Qt lays text out in fixed point, so "unlimited" is large but finite.
constexpr double kUnlimited = 1 << 22;

// The data folder, or a null text when it is not a usable absolute path.
QString dataFolder()
{
    const QString data = DodiziManager::singletonInstance()->dataDownloadPath();
    if (data.isEmpty() || QDir::isRelativePath(data))
        return {};
    return QDir::cleanPath(data);
}

bool isInsideDataFolder(const QString &path)
{
    const QString data = dataFolder();
    if (data.isEmpty() || path.isEmpty() || QDir::isRelativePath(path))
        return false;
    return QDir::cleanPath(path).startsWith(data + QLatin1Char('/'));
}

QString tempHiddenDirPath()
{
    const QString data = dataFolder();
    return data.isEmpty() ? QString() : data + kTempHiddenDir;
}

bool removeEntry(const QString &path)
{
    const QFileInfo info(path);
    // A link is removed itself; what it points to is never touched.
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

} // namespace

namespace Utility {

double heightOfText(const QString &text, const QFont &font, const QSizeF &constraintSize)
{
    double measured = 0;
    if (!text.isEmpty()) {
        const QFontMetricsF metrics(font);
        const QRectF box(0, 0, constraintSize.width(), kUnlimited);
        measured = metrics.boundingRect(box, Qt::TextWordWrap, text).height();
    }
    if (measured > constraintSize.height())
        return constraintSize.height();
    return measured + 2;
}

QSizeF returnLabelSizeForText(const QString &text, const QFont &font, int sizeConstraintFor, double constraintValue)
{
    if (text.isNull())
        return {0, 0};
    const QFontMetricsF metrics(font);
    if (sizeConstraintFor == 1)
        return metrics.boundingRect(QRectF(0, 0, kUnlimited, constraintValue), 0, text).size();
    if (sizeConstraintFor == 2)
        return metrics.boundingRect(QRectF(0, 0, constraintValue, kUnlimited), Qt::TextWordWrap, text).size();
    // Nothing can be laid out in a zero-size proposal.
    return {0, 0};
}

QString createTempHiddenDir()
{
    const QString path = tempHiddenDirPath();
    if (path.isEmpty()) {
        qCWarning(lcUtil) << "No data folder: the launch folder is not made";
        return {};
    }
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        removeTempHiddenDir();
        if (!QDir().mkpath(path)) {
            qCWarning(lcUtil) << "Could not make the launch folder" << path;
            return {};
        }
    } else if (!QDir().mkpath(path)) {
        return {};
    }
    return path;
}

void removeTempHiddenDir()
{
    const QString path = tempHiddenDirPath();
    if (!path.isEmpty())
        removeEntry(path);
}

void removeAllFilesFromDirectoryAtPath(const QString &dirPath)
{
    if (!isInsideDataFolder(dirPath)) {
        qCWarning(lcUtil) << "Refused to empty a folder outside the data folder:" << dirPath;
        return;
    }
    const QDir dir(dirPath);
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : names)
        removeEntry(dir.filePath(name));
}

bool isHostedPath(const QString &path)
{
    const QString lower = path.toLower();
    return lower.startsWith(QLatin1String("http")) || lower.startsWith(QLatin1String("ftp"));
}

bool isUserNameAsValidEmailAddresss(const QString &userName)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("^.+@([A-Za-z0-9-]+\\.)+[A-Za-z]{2}[A-Za-z]*$")));
    if (userName.isNull())
        return false;
    return pattern.match(userName).hasMatch();
}

void removeCacheDataFromWebView()
{
    WebDataPlatform *web = UiServices::webData();
    if (!web)
        return;
    web->useMinimalCache();
    web->clearCachedReplies();
    web->deleteAllCookies();
}

void clearWebviewCacheWithCookies(bool withCookies)
{
    WebDataPlatform *web = UiServices::webData();
    if (!web)
        return;
    web->clearCachedReplies();
    if (withCookies)
        web->deleteAllCookies();
}

} // namespace Utility
