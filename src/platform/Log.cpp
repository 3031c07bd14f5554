#include "platform/Log.h"

#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcPlatform, "dodizi.platform")
Q_LOGGING_CATEGORY(lcHttp, "dodizi.http")

QString redactedUrl(const QString &url)
{
    // A URL is logged without its query at all: the token travels there.
    const qsizetype query = url.indexOf(QLatin1Char('?'));
    if (query < 0)
        return url;
    return url.left(query) + QStringLiteral("?<redacted>");
}
