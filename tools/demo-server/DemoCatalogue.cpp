/*
 * Makes the demo products from arithmetic on their ids and keeps what a caller changes in the
 * server's state: size, field overrides, failures to give and the request log. An id's place in a
 * cycle of twelve picks a row of the kind table, and makeEntry then adjusts fields by that place
 * and by the number of the cycle. entry lays the overrides over the result; entryJson serves a
 * cached text when there are none. A failure added by failDetailsContaining is handed out by
 * takeDetailsFailure until its count runs out.
 */
#include "DemoCatalogue.h"

#include "DemoServer.h"
#include "DemoUsers.h"

#include <QHash>
#include <QJsonDocument>

#include <iterator>
#include <mutex>

namespace {

const QString kSize = QStringLiteral("catalogue.size");
const QString kLog = QStringLiteral("catalogue.log");
// A list of maps with "id", "status" and "count", in the order they were added.
const QString kFailures = QStringLiteral("catalogue.failures");
// A map from product id to a map from field name to value; both levels are copied out, changed and
// stored back.
const QString kOverrides = QStringLiteral("catalogue.overrides");

// The starting values of "productType" and "renderMetadata"; makeEntry replaces them for several
// positions.
struct Kind
{
    const char *type;
    const char *render;
};

// One product kind per position in a cycle of twelve; positions 9 to 11 are
// a folder and its two children.
constexpr Kind kKinds[] = {
    {"ebook", "ostrel|2.5"}, {"audio", "audio"},  {"video", "video"}, {"html", "html5"},          {"document", "pdf"},
    {"EXT_RESOURCE", ""},    {"link", ""},        {"LTI_TOOL", ""},   {"External Resources", ""}, {"folder", ""},
    {"ebook", "ostrel|2.5"}, {"document", "pdf"},
};
// Follows the table's length, but makeEntry tests positions by number, so a row added or moved in
// the table needs those tests changed too.
constexpr int kCycle = int(std::size(kKinds));

// The title an id gives: "Demo product <id>", longer for the kind drawn
// with a wrapped title, and two titles with characters that mean something to
// SQL, for searching the shelf (both class resources the pupil has from the
// start).
QString titleFor(int id)
{
    if (id == 102)
        return QStringLiteral("Demo product 102: Mrs O'Brien's garden");
    if (id == 103)
        return QStringLiteral("Demo product 103: 100% of a circle");
    // Position 4, so ids 105, 117 and so on.
    if ((id - DemoCatalogue::kFirstId) % kCycle == 4)
        return QStringLiteral("Demo product %1, a title long enough to wrap onto a second line").arg(id);
    return QStringLiteral("Demo product %1").arg(id);
}

// Picked by remainders of the id: 102 gets the grades "1,2" (102 % 6 = 0) and the subject
// "History" (102 % 4 = 2).
const char *const kGrades[] = {"1", "2", "3", "4", "5", "6"};
const char *const kSubjects[] = {"Math", "Science", "History", "Art"};

} // namespace

namespace DemoCatalogue {

void setSize(DemoServer &demo, int size, const QString &assignTo)
{
    // A negative size counts as an empty catalogue.
    size = std::max(0, size);
    demo.state().setValue(kSize, size);
    // Without a user name the assignments stay as they are, even when the catalogue shrinks.
    if (assignTo.isEmpty())
        return;
    // A size of 2 assigns "101,102"; a size of 0 assigns an empty list.
    QStringList ids;
    for (int id = kFirstId; id < kFirstId + size; ++id)
        ids.append(QString::number(id));
    DemoUsers::setProductsIds(demo, assignTo,
                              QJsonObject{{QStringLiteral("listProductId"), ids.join(QLatin1Char(','))}});
}

int size(DemoServer &demo)
{
    const QVariant value = demo.state().value(kSize);
    // Tells a size never set from a stored 0, which must stay 0.
    return value.isValid() ? value.toInt() : kDefaultSize;
}

QJsonObject makeEntry(int id, const QString &baseUrl)
{
    // Needs an id of at least kFirstId: a lower one gives a negative remainder and an index before
    // the table. Id 113 is position 0 again.
    const int position = (id - kFirstId) % kCycle;
    const Kind &kind = kKinds[position];
    const QString idText = QString::number(id);
    // The values every kind starts from; the blocks below overwrite some of them, so they must
    // come after. The ISBN pads the id to four digits to reach thirteen: 101 gives 9780000000101.
    QJsonObject entry{
        {QStringLiteral("productId"), id},
        {QStringLiteral("productType"), QString::fromLatin1(kind.type)},
        {QStringLiteral("title"), titleFor(id)},
        {QStringLiteral("author"), QStringLiteral("Author %1").arg(id % 7)},
        {QStringLiteral("isbn13"), QStringLiteral("978000000%1").arg(id, 4, 10, QLatin1Char('0'))},
        {QStringLiteral("renderMetadata"), QString::fromLatin1(kind.render)},
        {QStringLiteral("readingLevel"), QStringLiteral("%1L").arg(200 + (id % 9) * 50)},
        {QStringLiteral("description"), QStringLiteral("A demo %1.").arg(QString::fromLatin1(kind.type))},
        {QStringLiteral("listTagName"), QJsonArray{QString::fromLatin1(kSubjects[id % 4]), QStringLiteral("Demo")}},
        {QStringLiteral("filterList"),
         QJsonArray{
             QJsonObject{
                 {QStringLiteral("name"), QStringLiteral("grade")},
                 {QStringLiteral("range"), QStringLiteral("%1,%2").arg(QString::fromLatin1(kGrades[id % 6]),
                                                                       QString::fromLatin1(kGrades[(id + 1) % 6]))}},
             QJsonObject{{QStringLiteral("name"), QStringLiteral("subjects")},
                         {QStringLiteral("range"), QString::fromLatin1(kSubjects[id % 4])}},
             QJsonObject{{QStringLiteral("name"), QStringLiteral("productmetalanguage")},
                         {QStringLiteral("range"), id % 5 == 0 ? QStringLiteral("French") : QStringLiteral("English")}},
         }},
        {QStringLiteral("contentVersion"), QString::number(1 + id % 3)},
        {QStringLiteral("forceUpdate"), id % 10 == 0 ? QStringLiteral("true") : QStringLiteral("false")},
        {QStringLiteral("thumbnailVersion"), QString::number(1 + id % 2)},
        {QStringLiteral("thumnailImage"), QString(baseUrl + QStringLiteral("/thumbnails/%1_grid.png").arg(idText))},
        {QStringLiteral("cartImage"), QString(baseUrl + QStringLiteral("/thumbnails/%1_list.png").arg(idText))},
        {QStringLiteral("downloadPath"), QString(baseUrl + QStringLiteral("/packages/%1.zip").arg(idText))},
        {QStringLiteral("totalContent"), 1 + id % 4},
        {QStringLiteral("productOrder"), id - kFirstId + 1},
        {QStringLiteral("readerThemeId"), QString()},
        // Every fourth product is a teacher resource (1); the rest, 101 to
        // 103 among them, are class resources that learners see (0).
        {QStringLiteral("isAvlToTeachers"), (id - kFirstId) % 4 == 3 ? 1 : 0},
        {QStringLiteral("assignmentModifiedDate"), QStringLiteral("2026-01-01 08:00:00")},
    };
    // Each kind of tile the library draws appears early in the catalogue:
    // set-up tiles of both external tools, a title too long for one line
    // (titleFor), an author the service sends as "null" and, from the second
    // cycle on, an ePub that needs a reader theme.
    const int cycle = (id - kFirstId) / kCycle;
    if (position == 6)
        entry.insert(QStringLiteral("author"), QStringLiteral("null"));
    // Id 106 gets "PSS" with "pss-106", id 118 "PSSX" with "pssx-118".
    if (position == 5) {
        entry.insert(QStringLiteral("launchToolType"), cycle % 2 == 0 ? QStringLiteral("PSS") : QStringLiteral("PSSX"));
        entry.insert(QStringLiteral("launchToolId"),
                     QString((cycle % 2 == 0 ? QStringLiteral("pss-") : QStringLiteral("pssx-")) + idText));
    }
    // Sets a tool id without a tool type, unlike the two other tool kinds.
    if (position == 8)
        entry.insert(QStringLiteral("launchToolId"), QStringLiteral("tool-%1").arg(id));
    // Documents: a "PDF" (its file "<id>.pdf"), then a "word" document (doc and docx).
    if (position == 4)
        entry.insert(QStringLiteral("productType"), cycle % 2 == 0 ? QStringLiteral("PDF") : QStringLiteral("word"));
    // Books: the reader theme "t1"; the first book of each cycle opens in the
    // reader engine ("ostrel", every second cycle "QUORL" with an object id),
    // the second its own page ("ostrel|2.5" names another engine version).
    if (QLatin1String(kind.type) == QLatin1String("ebook")) {
        entry.insert(QStringLiteral("readerThemeId"), QStringLiteral("t1"));
        if (position == 0 && cycle % 2 == 1) {
            entry.insert(QStringLiteral("renderMetadata"), QStringLiteral("QUORL"));
            entry.insert(QStringLiteral("EntityObjectID"), QStringLiteral("object-%1").arg(id));
        } else if (position == 0) {
            entry.insert(QStringLiteral("renderMetadata"), QStringLiteral("ostrel"));
        }
    }
    // Links: a page of ours, then addresses no browser may be handed.
    if (position == 6) {
        static const char *const hostile[] = {"file:///etc/hostname", "/etc/hostname", "smb://x/y"};
        // Cycles 1 to 3, ids 119, 131 and 143, take the three addresses in turn; the range test
        // also keeps the index inside the array. Id 107 and those from 155 on get the page.
        entry.insert(QStringLiteral("downloadPath"),
                     cycle >= 1 && cycle <= 3 ? QString::fromLatin1(hostile[cycle - 1])
                                              : QString(baseUrl + QStringLiteral("/links/%1.html").arg(idText)));
    }
    // HTML products: a simulation (its start page "index.htm"), then a game ("index.html").
    if (position == 3 && cycle % 2 == 0)
        entry.insert(QStringLiteral("productType"),
                     cycle % 4 == 0 ? QStringLiteral("simulation") : QStringLiteral("game"));
    if (position == 3 && cycle % 2 == 1) {
        entry.insert(QStringLiteral("productType"), QStringLiteral("ePub"));
        entry.insert(QStringLiteral("renderMetadata"), QStringLiteral("epub"));
        entry.insert(QStringLiteral("readerThemeId"), QStringLiteral("theme-%1").arg(id));
        // The description was built from the table's "html", so it has to change along with the
        // type.
        entry.insert(QStringLiteral("description"), QStringLiteral("A demo ePub."));
    }
    if (QLatin1String(kind.type) == QLatin1String("LTI_TOOL")) {
        entry.insert(QStringLiteral("launchToolId"), QStringLiteral("tool-%1").arg(id));
        entry.insert(QStringLiteral("launchToolType"), QStringLiteral("LTI"));
    }
    if (position == 9) {
        // A folder at the top of the shelf names the empty parent, as the
        // service sends it; without one the folder would sit in no folder.
        entry.insert(QStringLiteral("folder"), true);
        entry.insert(QStringLiteral("productType"), QStringLiteral("folder"));
        entry.insert(QStringLiteral("parent"), QString());
    } else if (position > 9) {
        entry.insert(QStringLiteral("folder"), false);
        // Both children point back to position 9: 111 - 1 and 112 - 2 give 110. The folder has the
        // lower id, so a size that includes a child also includes its folder.
        entry.insert(QStringLiteral("parent"), QJsonObject{{QStringLiteral("parentId"), id - (position - 9)}});
    }
    return entry;
}

std::optional<QJsonObject> entry(DemoServer &demo, const QString &productId)
{
    bool ok = false;
    const int id = productId.toInt(&ok);
    // With the default size of 4 the ids 101 to 104 pass; text that is no number is refused like
    // an unknown id.
    if (!ok || id < kFirstId || id >= kFirstId + size(demo))
        return std::nullopt;
    QJsonObject made = makeEntry(id, demo.baseUrl());
    // Laid on last, so an override wins over anything the id gives, and it may add a field the
    // entry lacks.
    const QVariantMap overrides = demo.state().value(kOverrides).toMap().value(productId).toMap();
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        made.insert(it.key(), QJsonValue::fromVariant(it.value()));
    return made;
}

std::optional<QByteArray> entryJson(DemoServer &demo, const QString &productId)
{
    bool ok = false;
    const int id = productId.toInt(&ok);
    if (!ok || id < kFirstId || id >= kFirstId + size(demo))
        return std::nullopt;
    // Overrides belong to one server while the cache below is shared, so such an entry is made
    // anew each time and never cached. The range check above is the same as in entry, which is why
    // its result can be read without a test.
    if (!demo.state().value(kOverrides).toMap().value(productId).toMap().isEmpty())
        return QJsonDocument(*entry(demo, productId)).toJson(QJsonDocument::Compact);
    // An entry depends on nothing but its id and the server's address, which
    // every server of the process (each test's own) puts in at serving time.
    static const QString kAnyServer = QStringLiteral("http://demo-server.invalid");
    static std::mutex mutex;
    static QHash<int, QByteArray> made;
    QByteArray text;
    {
        // Held for the look-up and the insert but not while the text is made. Two threads may
        // therefore make the same entry; the second insert replaces the first with equal text.
        std::lock_guard lock(mutex);
        text = made.value(id);
    }
    // A missing id reads as a null array, which a finished text never is.
    if (text.isNull()) {
        text = QJsonDocument(makeEntry(id, kAnyServer)).toJson(QJsonDocument::Compact);
        std::lock_guard lock(mutex);
        made.insert(id, text);
    }
    return text.replace(kAnyServer.toUtf8(), demo.baseUrl().toUtf8());
}

void prepare(DemoServer &demo)
{
    for (int id = kFirstId; id < kFirstId + size(demo); ++id)
        entryJson(demo, QString::number(id));
}

std::optional<QString> title(DemoServer &demo, const QString &productId)
{
    bool ok = false;
    const int id = productId.toInt(&ok);
    if (!ok || id < kFirstId || id >= kFirstId + size(demo))
        return std::nullopt;
    // Falls back on titleFor, which makeEntry uses too, so the title agrees with the full entry.
    // An override that is not text reads as an empty title.
    const QVariant own = demo.state().value(kOverrides).toMap().value(productId).toMap().value(QStringLiteral("title"));
    return own.isValid() ? QJsonValue::fromVariant(own).toString() : titleFor(id);
}

void setEntryValue(DemoServer &demo, const QString &productId, const QString &key, const QJsonValue &value)
{
    demo.state().with([&](QVariantMap &values) {
        QVariantMap all = values.value(kOverrides).toMap();
        QVariantMap own = all.value(productId).toMap();
        // A JSON null also clears the override, so a field cannot be set to null this way. Once
        // the last one is gone the product's map is empty, which entryJson takes as no overrides.
        if (value.isUndefined() || value.isNull())
            own.remove(key);
        else
            own.insert(key, value.toVariant());
        // The id is not checked: an override for a product beyond the size waits in the state
        // until the catalogue grows to include it.
        all.insert(productId, own);
        values.insert(kOverrides, all);
        return 0;
    });
}

QJsonArray myResources(DemoServer &demo, const QString &userName)
{
    // Letter case does not matter, so "Teacher" gets the resources too.
    if (userName.toLower() != QLatin1String("teacher"))
        return {};
    const QString base = demo.baseUrl();
    // By its id 9001 falls on position 8 (8900 % 12), an external resource, so the type and the
    // folder fields have to be set here.
    QJsonObject folder = makeEntry(9001, base);
    folder.insert(QStringLiteral("productId"), 9001);
    folder.insert(QStringLiteral("productType"), QStringLiteral("folder"));
    folder.insert(QStringLiteral("title"), QStringLiteral("My resources"));
    folder.insert(QStringLiteral("folder"), true);
    folder.insert(QStringLiteral("parent"), QString());
    QJsonArray products{folder};
    for (int id : {9002, 9003}) {
        // Id 9002 falls on position 9 and 9003 on position 10, so makeEntry gives them a folder's
        // and a child's fields. "folder" and "parent" are overwritten to put both inside 9001.
        QJsonObject resource = makeEntry(id, base);
        resource.insert(QStringLiteral("productId"), id);
        resource.insert(QStringLiteral("productType"),
                        id == 9002 ? QStringLiteral("link") : QStringLiteral("document"));
        resource.insert(QStringLiteral("title"), QStringLiteral("My resource %1").arg(id - 9001));
        resource.insert(QStringLiteral("folder"), false);
        resource.insert(QStringLiteral("parent"), QJsonObject{{QStringLiteral("parentId"), 9001}});
        products.append(resource);
    }
    return products;
}

QStringList requestLog(DemoServer &demo)
{
    return demo.state().value(kLog).toStringList();
}

void clearRequestLog(DemoServer &demo)
{
    demo.state().setValue(kLog, QStringList());
}

void logRequest(DemoServer &demo, const QString &line)
{
    // Reading, appending and storing happen in one with call, which keeps the lines in the order
    // of the calls.
    demo.state().with([&](QVariantMap &values) {
        QStringList log = values.value(kLog).toStringList();
        log.append(line);
        values.insert(kLog, log);
        return 0;
    });
}

void failDetailsContaining(DemoServer &demo, const QString &productId, int status, int count)
{
    demo.state().with([&](QVariantMap &values) {
        QVariantList failures = values.value(kFailures).toList();
        // Added at the end, so two failures for the same product are used one after the other.
        failures.append(QVariantMap{
            {QStringLiteral("id"), productId}, {QStringLiteral("status"), status}, {QStringLiteral("count"), count}});
        values.insert(kFailures, failures);
        return 0;
    });
}

int takeDetailsFailure(DemoServer &demo, const QStringList &productIds)
{
    // The callback's result becomes the status returned. One call uses up one count of the first
    // match, even if several ids of the batch have failures waiting.
    return demo.state().with([&](QVariantMap &values) {
        QVariantList failures = values.value(kFailures).toList();
        for (qsizetype i = 0; i < failures.size(); ++i) {
            QVariantMap failure = failures.at(i).toMap();
            if (!productIds.contains(failure.value(QStringLiteral("id")).toString()))
                continue;
            const int status = failure.value(QStringLiteral("status")).toInt();
            // A count of 2 is stored back as 1 after the first call and removed after the second.
            // A count of 0 or less still fails one request before it is removed.
            const int left = failure.value(QStringLiteral("count")).toInt() - 1;
            if (left > 0) {
                failure.insert(QStringLiteral("count"), left);
                failures[i] = failure;
            } else {
                failures.removeAt(i);
            }
            values.insert(kFailures, failures);
            return status;
        }
        return 0;
    });
}

} // namespace DemoCatalogue
