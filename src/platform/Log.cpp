#include "platform/Log.h"

#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcPlatform, "dodizi.platform")
Q_LOGGING_CATEGORY(lcHttp, "dodizi.http")
Q_LOGGING_CATEGORY(lcApp, "dodizi.app")
Q_LOGGING_CATEGORY(lcSettings, "dodizi.settings")
Q_LOGGING_CATEGORY(lcUtil, "dodizi.util")
Q_LOGGING_CATEGORY(lcProductDb, "dodizi.productdb")
Q_LOGGING_CATEGORY(lcServices, "dodizi.services")
Q_LOGGING_CATEGORY(lcBookshelf, "dodizi.bookshelf")
Q_LOGGING_CATEGORY(lcDownload, "dodizi.download")
Q_LOGGING_CATEGORY(lcLaunch, "dodizi.launch")
Q_LOGGING_CATEGORY(lcReaderDb, "dodizi.readerdb")
Q_LOGGING_CATEGORY(lcPackages, "dodizi.packages")
Q_LOGGING_CATEGORY(lcReader, "dodizi.reader")
Q_LOGGING_CATEGORY(lcNotifications, "dodizi.notifications")
Q_LOGGING_CATEGORY(lcMedia, "dodizi.media")
Q_LOGGING_CATEGORY(lcUi, "dodizi.ui")

QString redactedUrl(const QString &url)
{
    // A URL is logged without its query at all: the token travels there.
    const qsizetype query = url.indexOf(QLatin1Char('?'));
    if (query < 0)
        return url;
    return url.left(query) + QStringLiteral("?<redacted>");
}
