#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

class DemoServer;

// The demo tenant's product catalogue: products 101 to 100 + size, each
// entry made from its id alone, so every run serves the same catalogue.
// Ids cycle through ebooks, audio, video, HTML, documents ("PDF" and "word"
// in turn), the four link types and a folder followed by two children. The
// default size keeps the library of ids 101 to 104. Titles are "Demo product
// <id>"; 102 and 103 add "Mrs O'Brien's garden" and "100% of a circle"
// (search terms with a quote and a percent sign).
namespace DemoCatalogue {

inline constexpr int kDefaultSize = 4;
inline constexpr int kFirstId = 101;
inline constexpr int kMaxIdsPerRequest = 50;

// Sets the catalogue's size; with a user name, also assigns that user every
// product of the catalogue.
void setSize(DemoServer &demo, int size, const QString &assignTo = {});
int size(DemoServer &demo);
// The entry of a product of the catalogue; none for an unknown id.
std::optional<QJsonObject> entry(DemoServer &demo, const QString &productId);
// That entry as compact JSON text. An entry without overrides is made once
// per process and then served as made, like a server's stored catalogue.
std::optional<QByteArray> entryJson(DemoServer &demo, const QString &productId);
// Makes the text of every entry of the catalogue, so that the first client
// to ask does not wait for the making.
void prepare(DemoServer &demo);
// The "title" of that entry, without making the whole entry.
std::optional<QString> title(DemoServer &demo, const QString &productId);
// Sets one field of a product's entry (e.g. "contentVersion",
// "readerThemeId", "forceUpdate"), overriding what its id gives; an invalid
// value removes the override.
void setEntryValue(DemoServer &demo, const QString &productId, const QString &key, const QJsonValue &value);
// The entry the id gives, whatever the size (addresses under baseUrl).
QJsonObject makeEntry(int productId, const QString &baseUrl);
// The user's own resources: a folder with two resources for "teacher",
// none for anyone else.
QJsonArray myResources(DemoServer &demo, const QString &userName);

// The catalogue requests in the order they came: "details:<ids>" or
// "myresources".
QStringList requestLog(DemoServer &demo);
void clearRequestLog(DemoServer &demo);
void logRequest(DemoServer &demo, const QString &line);

// Answers the details request whose ids include this one with the status
// (count times), so one batch of a run can fail.
void failDetailsContaining(DemoServer &demo, const QString &productId, int status, int count = 1);
// The status to answer a details request for these ids with, consuming it; 0 for none.
int takeDetailsFailure(DemoServer &demo, const QStringList &productIds);

} // namespace DemoCatalogue
