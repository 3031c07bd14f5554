/*
 * Builds the address that opens a local reader page with its launch parameters. url() collects the
 * parameters into one query text, encoding each value as it is added, and sets that text as the
 * fragment of the page's file address. The user type and the links menu are first turned into text
 * by their own helpers. Nothing is stored between calls.
 */
#include "core/launch/ReaderLaunchURL.h"

#include "core/util/ValueText.h"

#include <QJsonDocument>

namespace {

QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Strips only spaces and tabs. A line break stops the trimming, so the newline that ends indented
// JSON stays, before the closing quote in externalLinksText.
QString trimmedOfBlanks(QString text)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0;
    while (start < text.size() && blank(text.at(start)))
        ++start;
    qsizetype end = text.size();
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

namespace ReaderLaunchURL {

QString encodedUserType(const QString &userType)
{
    const QByteArray base64 = userType.toUtf8().toBase64();
    QByteArray lines;
    // The break goes before each later line, so none trails. 48 bytes give 64 characters on one
    // line; 49 give 68, split as 64 and 4. "ab" becomes "YWI=" and leaves as "YWI".
    for (qsizetype at = 0; at < base64.size(); at += 64) {
        if (at > 0)
            lines += "\r\n";
        lines += base64.mid(at, 64);
    }
    return QString::fromLatin1(lines).remove(QLatin1Char('='));
}

QString externalLinksText(const QVariant &links)
{
    const int type = links.typeId();
    // Text is refused even when it holds JSON; only real maps, lists and JSON values pass.
    if (type != QMetaType::QVariantMap && type != QMetaType::QVariantList && type != QMetaType::QJsonObject &&
        type != QMetaType::QJsonArray)
        return {};
    const QJsonDocument document = QJsonDocument::fromVariant(links);
    if (document.isNull())
        return {};
    return QLatin1Char('"') + trimmedOfBlanks(QString::fromUtf8(document.toJson(QJsonDocument::Indented))) +
           QLatin1Char('"');
}

QUrl url(const Parameters &p)
{
    QString query;
    const auto add = [&query](const char *name, const QString &value) {
        query += (query.isEmpty() ? QLatin1Char('?') : QLatin1Char('&')) + QLatin1String(name) + QLatin1Char('=') +
                 encoded(value);
    };
    add("id", p.productId);
    add("username", p.userName);
    add("tenant", p.tenantId);
    if (p.enginePage)
        add("token", p.token);
    QString domain = p.serverUrl;
    if (!p.domainProtocol.isEmpty())
        domain.remove(p.domainProtocol);
    add("domain", domain + QLatin1Char('/'));
    add("isBackApp", QStringLiteral("true"));
    add("isReaderOfflineEnable", QStringLiteral("true"));
    add("productType", p.productType.toLower());
    if (!p.corvelPath.isEmpty())
        add("corvelPath", QString(QStringLiteral("file://") + p.corvelPath + QLatin1Char('/')));
    add("lang", p.language);
    add("productAbsPath", p.productsFolder);
    add("userType", encodedUserType(p.userType));
    if (ValueText::isValidText(p.objectId))
        add("objectId", ValueText::textForm(p.objectId));
    const QString links = externalLinksText(p.externalLinks);
    if (!links.isEmpty())
        add("externalLink", links);
    add("themeUrl", p.themePath);
    add("readerConfigPath", p.readerConfigPath);

    QUrl address = QUrl::fromLocalFile(p.pagePath);
    // The query is already encoded, and this mode keeps it so: "%26" stays "%26", where
    // DecodedMode would make it "%2526".
    address.setFragment(QString(QStringLiteral("/reader") + query), QUrl::StrictMode);
    return address;
}

} // namespace ReaderLaunchURL
