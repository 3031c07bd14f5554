#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

// How an HTML product's pages, and a book's own page in the reader, reach
// their files: through a scheme of ours whose handler serves only the regular
// files of the product's own folder, so a page can read nothing else on this
// machine. Each media screen and each reader opening has its own profile and
// handler.
namespace ProductScheme {

inline constexpr char kScheme[] = "dodizi-product";

// Registers the scheme with the web engine; once, before the engine starts.
void registerScheme();
// The address of a file of the product's folder ("<scheme>://p<id>/<path>").
QUrl urlFor(const QString &productId, const QString &relativePath);
// The product's host as a URL carries it: the id behind a letter, so that no
// id reads as a numeric address (as a bare "101", "0x65" and "0145" would, all
// three "0.0.0.101"); compare hosts with this, never with the id. Empty for an
// id that makes no host.
QString hostFor(const QString &productId);

} // namespace ProductScheme

// Serves "<scheme>://<id>/<path>" from the folder: only a regular file whose
// canonical path lies inside the folder (links resolved), else not found.
class ProductSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    ProductSchemeHandler(const QString &productId, const QString &folder, QObject *parent);
    void requestStarted(QWebEngineUrlRequestJob *job) override;
    // The file a request would be answered with; empty for none.
    QString fileFor(const QUrl &url) const;

private:
    QString m_productHost;
    QString m_canonicalFolder;
};

// Lets a product's pages load from our scheme, http(s), data: and blob:
// only; file: and every other scheme are blocked.
class ProductRequestInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
    static bool mayLoad(const QUrl &url);
};
