// The product catalogue fetched in batches from the demo tenant.
#include "ServicesFixture.h"

#include "DemoCatalogue.h"
#include "core/bookshelf/ProductCatalogueServices.h"
#include "core/services/ServiceResponseCode.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "core/util/LocalizedStrings.h"
#include "support/RefusingPort.h"

#include <atomic>
#include <mutex>

namespace {

// Runs the catalogue fetch against the demo server and checks both what the caller gets back and
// which requests were sent, in which order. A test signs a user in, may change the server's size,
// faults or addresses, and then calls the fixture's run(), which starts the fetch, waits for its
// callback and returns the result as an Outcome. The server's request log, emptied at the start of
// a run, then shows how the ids were split into batches and whether the user's own resources were
// asked for.
struct Outcome
{
    bool success = false;
    int code = 0;
    QVariantList entries;
};

class CatalogueService : public ServicesFixture
{
protected:
    void signedInAs(const QString &userName, bool myResources)
    {
        TestSupport::signedInAtDemo(demo.server(), userName, myResources);
    }

    // Consecutive ids from the demo catalogue's first one, so a count alone decides how many
    // batches a run needs.
    static QStringList ids(int count)
    {
        QStringList list;
        for (int i = 0; i < count; ++i)
            list.append(QString::number(DemoCatalogue::kFirstId + i));
        return list;
    }

    // Sign in before calling this: the log is cleared here, so it holds only requests made from
    // this point on. If no callback comes within 20 seconds the expectation fails and a default
    // Outcome is returned, with no success, code 0 and no entries.
    Outcome run(const QStringList &productIds)
    {
        WebServices::singletonInstance()->arrUserProductIDs().set(productIds);
        DemoCatalogue::clearRequestLog(demo.server());
        std::mutex mutex;
        std::optional<Outcome> outcome;
        std::atomic<int> calls{0};
        ProductCatalogueServices::manageCatalogueServiceRequestForAction(
            1, [&](bool success, int code, const std::optional<QVariantMap> &reply) {
                // The counter goes up before the outcome is written, so the waiting side can see a
                // call while the outcome is still unset. Holding the lock across both steps makes
                // the later read wait until the outcome is complete.
                std::lock_guard lock(mutex);
                ++calls;
                outcome = Outcome{success, code,
                                  reply ? reply->value(QStringLiteral("productdetail")).toList() : QVariantList()};
            });
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return calls.load() > 0; }, 20000));
        // Draining comes before the count is checked, so that a second callback from work still in
        // this queue would be noticed.
        Queues::shared().databaseQueue().drain();
        EXPECT_EQ(calls.load(), 1);
        std::lock_guard lock(mutex);
        return outcome.value_or(Outcome{});
    }

    QStringList log() { return DemoCatalogue::requestLog(demo.server()); }
};

// Builds the log entry expected for one batch: details(151, 2) gives "details:151,152".
QString details(int first, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QString::number(first + i));
    return QStringLiteral("details:") + list.join(QLatin1Char(','));
}

} // namespace

TEST_F(CatalogueService, NoIdsAnswersAtOnceWithoutARequest)
{
    // Own resources are switched on here, so the empty log also shows that an empty id list stops
    // that request, not just the batches.
    signedInAs(QStringLiteral("pupil"), true);
    const Outcome outcome = run({});
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.code, ServiceResponseCodeNoProductIds);
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(CatalogueService, BatchesOfFiftyInOrderThenOwnResourcesLast)
{
    DemoCatalogue::setSize(demo.server(), 120);
    // The counts sit around the batch limit of fifty: 50 fills one batch exactly, 51 spills a
    // single id into a second, and 120 gives 50, 50 and 20.
    const struct
    {
        int count;
        bool myResources;
        QStringList expected;
    } cases[] = {
        {50, false, {details(101, 50)}},
        {51, true, {details(101, 50), details(151, 1), QStringLiteral("myresources")}},
        {120, true, {details(101, 50), details(151, 50), details(201, 20), QStringLiteral("myresources")}},
    };
    for (const auto &c : cases) {
        signedInAs(QStringLiteral("teacher"), c.myResources);
        const Outcome outcome = run(ids(c.count));
        EXPECT_TRUE(outcome.success) << c.count;
        EXPECT_EQ(outcome.code, ServiceResponseCodeSuccess) << c.count;
        EXPECT_EQ(log(), c.expected) << c.count;
        // The teacher's own folder and its two resources come after the batches.
        ASSERT_EQ(outcome.entries.size(), c.count + (c.myResources ? 3 : 0)) << c.count;
        EXPECT_EQ(outcome.entries.first().toMap().value(QStringLiteral("productId")).toInt(), 101);
        if (c.myResources) {
            // The own entries follow the catalogue ones, so the index equals the number of ids:
            // with 51 ids, entries 0 to 50 are products and entry 51 is the folder, 9001.
            EXPECT_EQ(outcome.entries.at(c.count).toMap().value(QStringLiteral("productId")).toInt(), 9001);
        }
    }
}

TEST_F(CatalogueService, OneFailedBatchFailsTheRunButTheRestIsSent)
{
    DemoCatalogue::setSize(demo.server(), 120);
    signedInAs(QStringLiteral("pupil"), true);
    // Only the middle batch, 151 to 200, contains this id; the batches 101 to 150 and 201 to 220
    // are answered normally.
    DemoCatalogue::failDetailsContaining(demo.server(), QStringLiteral("151"), 500);
    const Outcome outcome = run(ids(120));
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.code, 500);
    // The entries of the two good batches are not handed over: a failed run gives no partial list.
    EXPECT_TRUE(outcome.entries.isEmpty());
    // Three batches plus the own resources request, so the failure in the second did not stop the
    // later ones.
    EXPECT_EQ(log().size(), 4);
}

TEST_F(CatalogueService, UnansweredRequestsGiveNoResponse)
{
    signedInAs(QStringLiteral("pupil"), true);
    // Addresses on a port where nothing listens.
    const RefusingPort closed;
    ASSERT_NE(closed.port(), 0);
    const QString address = closed.baseUrl();
    // Both addresses are replaced, so neither the batch nor the own resources request can get an
    // answer. The ids follow "productids=", which is why the address ends there.
    WebServices::singletonInstance()->strProductURL().set(
        address + QStringLiteral("/services/catalog/productdetaillist.json?productids="));
    WebServices::singletonInstance()->strGetMyResourcesService().set(
        address + QStringLiteral("/services/catalog/getMyResources.json"));
    const Outcome outcome = run(ids(3));
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.code, ServiceResponseCodeNoResponse);
}

TEST_F(CatalogueService, UserNameAndTokenArriveIntact)
{
    signedInAs(QStringLiteral("pupil"), true);
    // Never percent-decoded on the way: "%2F" stays three characters.
    SessionState::shared().setStrToken(QStringLiteral("a+b%2Fc d"));
    // An unescaped "&" would end the name at "Pia Example" and turn "x=1" into a parameter of its
    // own.
    SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_USER_NAME"),
                                                      QStringLiteral("Pia Example&x=1"));
    const Outcome outcome = run(ids(2));
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(outcome.entries.size(), 2);
    const auto query = demo->lastQuery(QStringLiteral("/services/catalog/productdetaillist.json"));
    EXPECT_EQ(query.value(QStringLiteral("username")), QStringLiteral("Pia Example&x=1"));
    EXPECT_EQ(query.value(QStringLiteral("productids")), QStringLiteral("101,102"));
    EXPECT_EQ(query.value(QStringLiteral("version")), QStringLiteral("1.0"));
    EXPECT_EQ(demo->lastQuery(QStringLiteral("/services/catalog/getMyResources.json")).value(QStringLiteral("token")),
              QStringLiteral("a+b%2Fc d"));
}

// Own resources are an extra: whatever their reply looks like, the run still succeeds with its two
// products. The teacher normally gets three own entries, so a count of 0 shows that the faulty
// reply was the one used.
TEST_F(CatalogueService, AnUnreadableOwnResourcesReplyLeavesOnlyTheBatches)
{
    signedInAs(QStringLiteral("teacher"), true);
    const QString path = QStringLiteral("/services/catalog/getMyResources.json");
    const QByteArray oneResource = R"({"productLibraryServResponse":{"products":[{"productId":9100}]}})";
    // Each fault starts with just the path and then gets its own deviation, so a failing case
    // points to one kind of reply.
    DemoFault malformed{path}, empty{path}, list{path}, rootNoObject{path}, noProducts{path}, failedStatus{path};
    malformed.malformed = true;
    empty.emptyBody = true;
    list.body = "[1,2]";
    rootNoObject.body = R"({"productLibraryServResponse":"none"})";
    noProducts.body = R"({"productLibraryServResponse":{"code":200}})";
    // The status is not looked at: the body is read.
    failedStatus.status = 500;
    failedStatus.body = oneResource;
    const struct
    {
        const char *name;
        DemoFault fault;
        int ownEntries;
    } cases[] = {
        {"not JSON", malformed, 0},
        {"empty body", empty, 0},
        {"a list", list, 0},
        {"root not an object", rootNoObject, 0},
        {"no products", noProducts, 0},
        {"HTTP 500 with a body", failedStatus, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        demo->addFault(c.fault);
        const Outcome outcome = run(ids(2));
        EXPECT_TRUE(outcome.success);
        // Two products plus the own entries: 2 for the unreadable replies, 3 for the HTTP 500
        // whose body lists product 9100. Asserting the size first keeps first() below from running
        // on an empty list.
        ASSERT_EQ(outcome.entries.size(), 2 + c.ownEntries);
        EXPECT_EQ(outcome.entries.first().toMap().value(QStringLiteral("productId")).toInt(), 101);
    }
}
