#pragma once

#include "core/services/URLSession.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// Success flag and result code of the configuration services (200 success,
// an HTTP status, the server's own code or one of the internal codes).
using ServiceCompletionBlock = std::function<void(bool success, int code)>;

// What the tenant and user configuration services share: their requests, the
// one place their replies are checked, and the rule that they never block the
// main queue.
namespace ConfigurationRequest {

using Query = QList<QPair<QString, QString>>;

// A GET request with the default 30-second time-out. Each query value is
// percent-encoded as one component, so "&", "=" or "#" inside a value never
// split the query ("A&B School" arrives whole).
HttpRequest get(const QString &address, const Query &query);

// Sends on a new default session and waits for the whole exchange. An
// address that is neither https nor plain http allowed to loopback gets
// nothing sent and an envelope with only an error.
ServiceResponseInformation send(const HttpRequest &request);

// A reply as the services read it: the result code, and the body whenever it
// is a JSON object (also when the code is a failure: some services keep a
// rejected reply).
struct Reply
{
    int code = 0;
    std::optional<QVariantMap> body;
};

// Replies under "object", checked as every tenant-server reply is (the
// reply reader's check): HTTP status first, then data, JSON, envelope and
// the server's code.
Reply read(const ServiceResponseInformation &info);
// Replies under their own root key that are judged by the body alone (the
// filter and link services): the HTTP status is not looked at. 104 without
// data, 107 when the body is not JSON, 103 when it is not an object holding
// the root key's "code", else that code read as an integer.
Reply readBody(const ServiceResponseInformation &info, const QString &rootKey);

// Runs the work in place off the main queue. Called on the main queue, the
// work moves to the operations queue (a request may block for 30 seconds) and
// its completion is handed back on the main queue.
void runOffMainQueue(const std::function<void(const ServiceCompletionBlock &)> &work,
                     const ServiceCompletionBlock &completion);

// Writes a reply cache (a property list) through the settings writer: one
// writer per file, replaced atomically, never deleted first; a failed write
// keeps the old file. Values a property list can't hold (JSON null) are
// dropped. Nothing is written while there is no data folder.
void saveCache(const QString &fileName, const QVariantMap &contents);
// The path of a cache file in the data folder, empty while there is none.
QString cachePath(const QString &fileName);

} // namespace ConfigurationRequest
