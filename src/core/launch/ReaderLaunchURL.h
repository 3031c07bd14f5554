#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

// The reader launch address: the local page, then "#/reader?" and the launch
// parameters the reader engine's page reads, in their fixed order. Each value
// is percent-encoded on its own (so "&", "#", "+" and spaces in a value never
// change the address's shape); the fragment starts only after the page path.
namespace ReaderLaunchURL {

struct Parameters
{
    QString pagePath;       // a local file path, taken as it is
    bool enginePage = true; // the reader engine's page: only it gets the token
    QString productId;
    QString userName;
    QString tenantId;
    QString token;
    QString serverUrl;      // with its scheme; the domain protocol is removed from it
    QString domainProtocol; // e.g. "https://"
    QString productType;    // lower-cased here
    QString corvelPath;     // empty: no "corvelPath" (the feature is off)
    QString language;
    QString productsFolder; // with its trailing "/"
    QString userType;       // sent Base64-encoded, "=" removed
    QVariant objectId;      // sent only when a valid text
    QVariant externalLinks; // the links menu; sent as JSON when it is an object or a list
    QString themePath;
    QString readerConfigPath; // empty when the file does not exist
};

// The user type as the reader takes it: UTF-8, Base64 in lines of at most 64
// characters joined by CR LF, every "=" removed.
QString encodedUserType(const QString &userType);
// The links menu as pretty-printed JSON enclosed in double quotes, trimmed of
// spaces and tabs inside the quotes; empty when it is no object or list.
QString externalLinksText(const QVariant &links);
QUrl url(const Parameters &parameters);

} // namespace ReaderLaunchURL
