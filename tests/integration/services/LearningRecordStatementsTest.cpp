// The learning-record statements' push against the demo tenant: one row per
// statement, deleted only when the receiver takes its own id.
#include "ServicesFixture.h"
#include "support/TestText.h"

#include "DemoReaderSync.h"

#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/services/TinCanWebServices.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "platform/Reachability.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

class LearningRecordStatements : public ServicesFixture
{
protected:
    void SetUp() override
    {
        // The user name is set in the settings and in the session after the base set-up, so both
        // places name the same pupil.
        ServicesFixture::SetUp();
        SettingsStore::shared().dicAppSettings().setValue(s(SettingsKeys::kUserName), s("pupil"));
        SessionState::shared().setStrUserName(s("pupil"));
    }
    void TearDown() override
    {
        // The offline switch is static and outlives the test, so it is reset here too, in case a
        // failed assertion left the test early.
        Reachability::setForcedOffline(false);
        // Work still waiting on either queue is finished before the base fixture takes its
        // surroundings down.
        Queues::shared().readerDatabaseQueue().drain();
        Queues::shared().statementsQueue().drain();
        ServicesFixture::TearDown();
    }
    static void onReaderQueue(const std::function<void()> &task)
    {
        TestSupport::runOnQueue(Queues::shared().readerDatabaseQueue(), task);
    }
};

// The non-ASCII pair is there for the check on the sent body: a wrong text encoding would change
// its bytes.
QString statement(const QString &id)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{s("id"), id}, {s("verb"), s("attempted")}, {s("é"), s("ü")}})
                                 .toJson(QJsonDocument::Compact));
}

// Reads the rows on the reader database queue, behind the work already put there, and reduces each
// statement to its id.
QStringList storedStatements()
{
    QStringList texts;
    TestSupport::runOnQueue(Queues::shared().readerDatabaseQueue(),
                            [&] { texts = DatabaseReaderConnect::getDataFromProductTinCanInformationTable(); });
    QStringList ids;
    for (const QString &text : texts)
        ids << QJsonDocument::fromJson(text.toUtf8()).object().value(s("id")).toString();
    return ids;
}

} // namespace

TEST_F(LearningRecordStatements, AStatementRowGoesOnlyWhenTheReceiverTakesItsOwnId)
{
    struct Case
    {
        const char *name;
        DemoReaderSync::Settings settings;
        bool storedBefore; // the receiver knows the id already (1305)
        bool deleted;
    };
    DemoReaderSync::Settings fail, numeric, noId, otherId, injected;
    fail.statementFailIds = {s("s1")};
    numeric.numericCodes = true;
    noId.statementNoId = true;
    otherId.statementOtherId = s("s2");
    // If this id were pasted into the SQL text, the condition would hold for every row and s2
    // would vanish as well; treated as a plain value it matches nothing.
    injected.statementOtherId = s("s1' OR '1'='1");
    const Case cases[] = {
        {"200 as text", {}, false, true},
        {"200 as a number", numeric, false, true},
        {"1305 as text", {}, true, true},
        {"1305 as a number", numeric, true, true},
        {"500", fail, false, false},
        {"500 as a number",
         [&] {
             auto f = fail;
             f.numericCodes = true;
             return f;
         }(),
         false, false},
        {"no id", noId, false, false},
        {"another id", otherId, false, false},
        {"an id made to match all", injected, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DemoReaderSync::reset(demo.server());
        // Sending s1 once beforehand, after the reset and before the case's settings, makes the
        // receiver know it, so the later push is answered with 1305.
        if (c.storedBefore)
            TinCanWebServices::sharedInstance()->callToTinCanSyncService({statement(s("s1"))});
        DemoReaderSync::configure(demo.server(), c.settings);
        // Rows left by the previous case are deleted first, then both are inserted afresh. s2 is
        // not pushed: it is the row that must survive in every case.
        onReaderQueue([] {
            DataObjectReaderVO all;
            for (const char *id : {"s1", "s2"}) {
                all.transactionId = s(id);
                DatabaseReaderConnect::deleteDataToProductTinCanInformationTable(all);
            }
            DatabaseReaderConnect::insertDataToProductTinCanInformationTable({s("s1"), statement(s("s1")), {}});
            DatabaseReaderConnect::insertDataToProductTinCanInformationTable({s("s2"), statement(s("s2")), {}});
        });
        TinCanWebServices::sharedInstance()->callToTinCanSyncService({statement(s("s1"))});
        // With "200 as text" s1 goes and s2 remains; with "another id" the receiver names s2 in
        // its answer to s1, and neither row may go.
        EXPECT_EQ(storedStatements(), c.deleted ? QStringList{s("s2")} : (QStringList{s("s1"), s("s2")}));
        EXPECT_EQ(DemoReaderSync::statementBodies(demo.server()).last(), statement(s("s1")).toUtf8())
            << "the text as stored, UTF-8";
    }
}

TEST_F(LearningRecordStatements, APassLongerThanOneDeletionBatchKeepsExactlyTheRefusedRows)
{
    // Taken rows are deleted in batches: refused ones in the first batch and
    // in the last, partial one stay; every other row goes by the pass's end.
    DemoReaderSync::Settings settings;
    // The ids run from s0 to s204, so these are a row near the start and the very last one.
    settings.statementFailIds = {s("s3"), s("s204")};
    DemoReaderSync::configure(demo.server(), settings);
    QStringList texts;
    for (int index = 0; index < 205; ++index)
        texts << statement(QStringLiteral("s%1").arg(index));
    onReaderQueue([&] {
        for (int index = 0; index < 205; ++index)
            DatabaseReaderConnect::insertDataToProductTinCanInformationTable(
                {QStringLiteral("s%1").arg(index), texts.at(index), {}});
    });
    TinCanWebServices::sharedInstance()->callToTinCanSyncService(texts);
    EXPECT_EQ(storedStatements(), (QStringList{s("s3"), s("s204")}));
    // Of 205 statements two are refused, which leaves 203 at the receiver. The count shows that a
    // refusal does not end the pass.
    EXPECT_EQ(DemoReaderSync::statementIds(demo.server()).size(), 203);
}

TEST_F(LearningRecordStatements, StatementsAfterTheNetworkWentAreKeptForTheNextPass)
{
    // The delay holds the first answer back, which leaves time to switch the network off while
    // that request is under way.
    demo->addFault({.path = s("/services/tincanreceiver/insertstatement.json"), .delayMs = 300});
    onReaderQueue([] {
        for (const char *id : {"s1", "s2", "s3"})
            DatabaseReaderConnect::insertDataToProductTinCanInformationTable({s(id), statement(s(id)), {}});
    });
    // The pass runs on its own queue so that the test can go on and change the network state
    // during it.
    Queues::shared().statementsQueue().async([] {
        TinCanWebServices::sharedInstance()->callToTinCanSyncService(
            {statement(s("s1")), statement(s("s2")), statement(s("s3"))});
    });
    // A count of 1 means that s1 has reached the server and s2 has not been sent. Going offline
    // earlier could stop s1 as well.
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return demo->requestCount(s("/services/tincanreceiver/insertstatement.json")) == 1; }));
    Reachability::setForcedOffline(true);
    // The pass has to end while still offline; turning the network on first would let s2 and s3
    // through.
    Queues::shared().statementsQueue().drain();
    Reachability::setForcedOffline(false);
    EXPECT_EQ(demo->requestCount(s("/services/tincanreceiver/insertstatement.json")), 1);
    // s1 was answered after the network went and its row is deleted all the same; s2 and s3 were
    // not sent, so their rows wait for another pass.
    EXPECT_EQ(storedStatements(), (QStringList{s("s2"), s("s3")}));
}
