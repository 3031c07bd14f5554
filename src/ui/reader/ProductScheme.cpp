/*
 * Serves a product's files to its web pages through a scheme of their own and limits the schemes
 * those pages may request. urlFor() builds an address; the handler turns it back into a path,
 * after comparing its host with the one hostFor() gave. The interceptor is a separate check that
 * looks at the scheme alone, not at hosts or paths.
 */
#include "ui/reader/ProductScheme.h"

#include "core/ui/UiLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace ProductScheme {

void registerScheme()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Same-origin requests of a page (XHR, fetch) are answered; no flag gives
    // the scheme's pages access to local files.
    scheme.setFlags(QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl urlFor(const QString &productId, const QString &relativePath)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(kScheme));
    if (!productId.isEmpty())
        url.setHost(QLatin1Char('p') + productId, QUrl::StrictMode);
    url.setPath(QLatin1Char('/') + relativePath);
    return url;
}

QString hostFor(const QString &productId)
{
    return urlFor(productId, {}).host();
}

} // namespace ProductScheme

// The folder is resolved once, here; one that does not exist resolves to an empty path, and
// fileFor() then finds nothing.
ProductSchemeHandler::ProductSchemeHandler(const QString &productId, const QString &folder, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), m_productHost(ProductScheme::hostFor(productId)),
      m_canonicalFolder(QFileInfo(folder).canonicalFilePath())
{
}

QString ProductSchemeHandler::fileFor(const QUrl &url) const
{
    if (m_canonicalFolder.isEmpty() || url.scheme() != QLatin1String(ProductScheme::kScheme) ||
        m_productHost.isEmpty() || url.host().compare(m_productHost, Qt::CaseInsensitive) != 0)
        return {};
    // Decoding goes first, so that dots or slashes written as percent codes are cleaned up as
    // well.
    const QString relative = QDir::cleanPath(url.path(QUrl::FullyDecoded));
    if (relative.contains(QChar(0)))
        return {};
    const QFileInfo info(m_canonicalFolder + QLatin1Char('/') + relative);
    const QString canonical = info.canonicalFilePath();
    // The added slash keeps neighbours out: with the folder /b/101, the file /b/1012/x shares the
    // beginning but not the slash.
    if (canonical.isEmpty() || !canonical.startsWith(m_canonicalFolder + QLatin1Char('/')))
        return {};
    const QFileInfo target(canonical);
    return target.isFile() ? canonical : QString();
}

void ProductSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QString path = fileFor(job->requestUrl());
    // The job owns the file, which must stay open while the engine reads the reply.
    auto *file = path.isEmpty() ? nullptr : new QFile(path, job);
    if (!file || !file->open(QIODevice::ReadOnly)) {
        qCInfo(lcUi) << "Product page asked for a file it may not read:" << job->requestUrl().path();
        delete file;
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    static const QMimeDatabase mimeTypes;
    job->reply(mimeTypes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toUtf8(), file);
}

bool ProductRequestInterceptor::mayLoad(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String(ProductScheme::kScheme) || scheme == QLatin1String("http") ||
           scheme == QLatin1String("https") || scheme == QLatin1String("data") || scheme == QLatin1String("blob");
}

void ProductRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (mayLoad(info.requestUrl()))
        return;
    qCInfo(lcUi) << "Product page request blocked, scheme" << info.requestUrl().scheme();
    info.block(true);
}
