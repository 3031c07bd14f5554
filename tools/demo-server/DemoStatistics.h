#pragma once

#include <QJsonObject>
#include <QString>

class DemoServer;

// The demo tenant's reading statistics, per user and product, kept in the
// server's state so tests can change them between two requests. Figures are
// sent as given (numbers or texts). The pupil's book 113 is started: 120 of
// 300 pages, 45.678 percent, with 3 bookmarks, 4 highlights and 2 + 3 notes
// (the pupil has it with a catalogue of 13 products or more).
namespace DemoStatistics {

// How every statistics reply comes back.
enum class Reply {
    Figures,   // the stored figures (none stored: an empty "productInfo" list, or an empty "data" list)
    Status500, // HTTP 500 with an HTML page
    Html,      // HTTP 200 with an HTML page
    List,      // HTTP 200 with a JSON list
    EmptyData, // HTTP 200 with the status object and an empty "data"
};

// The book-completion record ("totalpages", "totalpagesread", "percentcompletion").
void setBookCompletion(DemoServer &demo, const QString &user, const QString &productId, const QJsonObject &record);
// The annotation counts ("bookmarkcount", "highlightcount", "stickynotecount", "tabnotecount").
void setAnnotationCounts(DemoServer &demo, const QString &user, const QString &productId, const QJsonObject &counts);
void setReply(DemoServer &demo, Reply reply);
// Replies about the product wait this long first (0: none).
void setDelayMs(DemoServer &demo, const QString &productId, int delayMs);
// The consumer key the services accept: the demo tenant's "consumerKey".
QString consumerKey(DemoServer &demo);

} // namespace DemoStatistics
