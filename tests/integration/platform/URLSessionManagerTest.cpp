/*
 * Sends requests through a session to a local demo server and checks what each completion is
 * handed: the parsed reply or an error, the status, and the thread it runs on. A test that wants a
 * bad or slow reply adds a fault to the server first, then starts the task and runs the main queue
 * until the completion has come, because completions are delivered there. What a completion saw is
 * usually kept in an Outcome, which must outlive the handler it gave out.
 */
#include "platform/URLSessionManager.h"

#include "DemoProfiles.h"
#include "DemoServer.h"
#include "platform/MainQueue.h"
#include "support/DemoServicePaths.h"
#include "support/RefusingPort.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <optional>

namespace {

using DemoServicePaths::kConfigPath;
const QString kUploadPath = QStringLiteral("/upload/uploadprofileimage.htm");

// What a completion saw, and on which thread.
struct Outcome
{
    // Empty until the completion has run, so a reply that carries an error counts as arrived too.
    std::optional<URLSessionTaskResult> result;
    bool onMainThread = false;
    // Kept apart from the result: a second completion would overwrite the result unnoticed, but
    // not this count.
    int calls = 0;

    URLSessionManager::Completion handler()
    {
        // The closure holds a bare pointer to this Outcome, so the Outcome must not be moved or
        // destroyed while a request may still complete.
        return [this](const URLSessionTaskResult &r) {
            result = r;
            onMainThread = MainQueue::isMainThread();
            ++calls;
        };
    }
    bool arrived() const { return result.has_value(); }
};

class URLSessionManagerTest : public ::testing::Test
{
protected:
    QUrl address(const QString &path, const QString &query = {})
    {
        QUrl url(demo->baseUrl() + path);
        // Without a query the address stays exactly the base URL plus the path.
        if (!query.isEmpty())
            url.setQuery(query);
        return url;
    }
    // Declared before the session, so the session is destroyed first, while the server still
    // exists.
    DemoServerScope demo;
    URLSessionManager session;
};

} // namespace

TEST_F(URLSessionManagerTest, GetDeliversTheJsonReplyOnTheMainThread)
{
    Outcome outcome;
    const URLSessionTaskPtr task = session.GET(
        address(kConfigPath), {{QStringLiteral("appId"), QStringLiteral("dodizi demo")}}, outcome.handler());
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return outcome.arrived(); }));
    const URLSessionTaskResult &result = *outcome.result;
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_FALSE(result.error) << result.error->message.toStdString();
    EXPECT_EQ(result.statusCode, 200);
    // This code comes from the JSON body and is separate from the HTTP status checked above.
    EXPECT_EQ(result.responseObject.toMap().value(QStringLiteral("object")).toMap().value(QStringLiteral("code")), 200);
    // The parameter went into the query, encoded.
    EXPECT_EQ(demo->lastQuery(kConfigPath).value(QStringLiteral("appId")), QStringLiteral("dodizi demo"));
    EXPECT_EQ(task->state(), URLSessionTask::State::Completed);
    EXPECT_TRUE(session.tasks().isEmpty());
    // Lets a second completion that is still queued run before the count is checked.
    TestSupport::processMainQueue();
    EXPECT_EQ(outcome.calls, 1);
}

// What the JSON reading gives for replies that are not what it accepts.
TEST_F(URLSessionManagerTest, RepliesOutsideTheJsonRulesEndInAnError)
{
    // The error and the status are expected separately, because a dropped connection ends in an
    // error and still reports status 200.
    struct Case
    {
        const char *name;
        DemoFault fault;
        int errorCode; // 0: no error
        int status;
    };
    DemoFault status500;
    status500.status = 500;
    DemoFault malformed;
    malformed.malformed = true;
    DemoFault empty;
    empty.emptyBody = true;
    DemoFault array;
    array.body = "[1,2]";
    DemoFault dropped;
    dropped.drop = true;
    const Case cases[] = {
        {"status 500", status500, URLSessionErrorCode::BadServerResponse, 500},
        {"body not JSON", malformed, URLSessionErrorCode::CannotDecodeContentData, 200},
        {"empty body", empty, 0, 200},
        {"JSON array", array, 0, 200},
        {"dropped connection", dropped, URLSessionErrorCode::NetworkConnectionLost, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the path is filled in here and the cases are const.
        DemoFault fault = c.fault;
        fault.path = kConfigPath;
        demo->addFault(fault);
        Outcome outcome;
        session.GET(address(kConfigPath), {}, outcome.handler());
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return outcome.arrived(); }));
        const URLSessionTaskResult &result = *outcome.result;
        EXPECT_EQ(result.error ? result.error->code : 0, c.errorCode);
        EXPECT_EQ(result.statusCode, c.status);
        // The QByteArray makes this a comparison of text; two plain char pointers would be
        // compared by address.
        if (QByteArray(c.name) == "JSON array") {
            EXPECT_EQ(result.responseObject.toList().size(), 2);
        }
        // An empty body is no error, but it gives an invalid QVariant and not an empty map.
        if (QByteArray(c.name) == "empty body") {
            EXPECT_FALSE(result.responseObject.isValid());
        }
    }
}

TEST_F(URLSessionManagerTest, NoServerGivesAConnectionError)
{
    const RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    Outcome outcome;
    session.GET(QUrl(refusing.baseUrl() + kConfigPath), {}, outcome.handler());
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return outcome.arrived(); }));
    // Has to be an ASSERT: the next line dereferences the error.
    ASSERT_TRUE(outcome.result->error);
    EXPECT_EQ(outcome.result->error->code, URLSessionErrorCode::CannotConnectToHost);
    // With no connection there is no reply to read a status from, so it stays 0.
    EXPECT_FALSE(outcome.result->hasResponse);
    EXPECT_EQ(outcome.result->statusCode, 0);
}

TEST_F(URLSessionManagerTest, AStalledReplyTimesOut)
{
    DemoFault slow;
    slow.path = kConfigPath;
    slow.delayMs = 2000;
    demo->addFault(slow);
    HttpRequest request;
    request.url = address(kConfigPath);
    // Far below the server's 2000 ms delay, so the timeout ends the request about 1700 ms before a
    // reply could.
    request.timeoutMs = 300;
    Outcome outcome;
    session.dataTask(request, outcome.handler());
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return outcome.arrived(); }));
    ASSERT_TRUE(outcome.result->error);
    EXPECT_EQ(outcome.result->error->code, URLSessionErrorCode::TimedOut);
}

TEST_F(URLSessionManagerTest, ARunningTaskIsFoundByItsAddressAndCancelled)
{
    DemoFault slow;
    slow.path = kConfigPath;
    slow.delayMs = 3000;
    demo->addFault(slow);
    // The two addresses differ only in their query, so the lookup has to compare the query as well
    // as the path.
    const QUrl slowAddress = address(kConfigPath, QStringLiteral("appId=slow"));
    Outcome slowOutcome, otherOutcome;
    session.GET(slowAddress, {}, slowOutcome.handler());
    session.GET(address(kConfigPath, QStringLiteral("appId=other")), {}, otherOutcome.handler());

    // Asked before the main queue runs again, while both tasks are still listed.
    ASSERT_EQ(session.tasksWithAddress(slowAddress.toString()).size(), 1);
    EXPECT_EQ(session.tasks().size(), 2);
    EXPECT_EQ(session.cancelTasksWithAddress(slowAddress.toString()), 1);

    ASSERT_TRUE(TestSupport::runMainUntil([&] { return slowOutcome.arrived() && otherOutcome.arrived(); }));
    ASSERT_TRUE(slowOutcome.result->error);
    // Cancelling does not silence the completion: it still runs once, with this code.
    EXPECT_EQ(slowOutcome.result->error->code, -999);
    EXPECT_TRUE(slowOutcome.onMainThread);
    EXPECT_FALSE(otherOutcome.result->error);
    // A cancelled task ends once; cancelling it again changes nothing.
    EXPECT_EQ(session.cancelTasksWithAddress(slowAddress.toString()), 0);
    TestSupport::processMainQueue();
    EXPECT_EQ(slowOutcome.calls, 1);
}

TEST_F(URLSessionManagerTest, DroppingTheSessionCancelsItsTasks)
{
    DemoFault slow;
    slow.path = kConfigPath;
    slow.delayMs = 3000;
    demo->addFault(slow);
    // Lives outside the inner block, because the completion comes after the session has gone.
    Outcome outcome;
    {
        // Destroyed at the end of this block with its request still running, which must end that
        // request as cancelled.
        URLSessionManager shortLived(10);
        EXPECT_EQ(shortLived.eventWorkers(), 10);
        shortLived.GET(address(kConfigPath), {}, outcome.handler());
    }
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return outcome.arrived(); }));
    ASSERT_TRUE(outcome.result->error);
    EXPECT_TRUE(outcome.result->error->isCancelled());
}

TEST_F(URLSessionManagerTest, ACompletionMayHoldTheLastReferenceToItsSession)
{
    // As a bookshelf dropped at sign-out whose request ends later: the session
    // goes with the completion, on the main queue, not on one of its own threads.
    bool ended = false;
    {
        auto owner = std::make_shared<URLSessionManager>(10);
        // The closure's copy of the pointer is the last one once the block ends. It is mutable so
        // that it can reset that copy, which destroys the session inside its own completion.
        owner->GET(address(kConfigPath), {}, [&ended, owner](const URLSessionTaskResult &) mutable {
            ended = true;
            owner.reset();
        });
    }
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return ended; }));
}

TEST_F(URLSessionManagerTest, UploadStreamsTheFilePartWithItsMimeTypeAndReportsProgress)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ProfileImage_Upload.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A PNG signature and enough bytes to be sent in several pieces.
    file.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(600 * 1024, 'x'));
    // Closed first so that all 614408 bytes (8 + 600 * 1024) are on disk when the upload reads the
    // file.
    file.close();

    HttpRequest request;
    request.url = address(kUploadPath, QStringLiteral("userName=pupil&tenant=demoschool"));
    Outcome outcome;
    qint64 lastSent = 0, lastTotal = 0;
    bool progressOnMain = true;
    const QString name = QStringLiteral("ProfileImage_Upload.png");
    // The same name serves as the part's field name and as its file name. The progress callback
    // writes to locals by reference, so it must not run after the test returns.
    session.uploadTask(request, {}, name.toUtf8(), path, name, outcome.handler(), [&](qint64 sent, qint64 total) {
        lastSent = sent;
        lastTotal = total;
        // Once false it stays false, so one call on another thread is not hidden by later ones.
        progressOnMain = progressOnMain && MainQueue::isMainThread();
    });
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return outcome.arrived(); }));
    ASSERT_FALSE(outcome.result->error) << outcome.result->error->message.toStdString();
    EXPECT_EQ(outcome.result->responseObject.toMap().value(QStringLiteral("code")), 200);

    const DemoProfiles::Upload upload = DemoProfiles::lastUpload(demo.server());
    EXPECT_EQ(upload.partCount, 1);
    EXPECT_EQ(upload.fieldName, name);
    EXPECT_EQ(upload.fileName, name);
    EXPECT_EQ(upload.contentType, QStringLiteral("image/png"));
    EXPECT_EQ(upload.size, file.size());
    // The total counts the whole multipart body, with its boundaries and part headers, so it is
    // larger than the file.
    EXPECT_GT(lastTotal, file.size());
    EXPECT_EQ(lastSent, lastTotal);
    EXPECT_TRUE(progressOnMain);
}

TEST(MultipartPart, MimeTypeComesFromTheExtension)
{
    EXPECT_EQ(MultipartPart::mimeTypeForFile(QStringLiteral("/x/a.png")), "image/png");
    // The case of the extension does not matter.
    EXPECT_EQ(MultipartPart::mimeTypeForFile(QStringLiteral("/x/a.JPG")), "image/jpeg");
    // Without an extension the general binary type is used.
    EXPECT_EQ(MultipartPart::mimeTypeForFile(QStringLiteral("/x/noextension")), "application/octet-stream");
}
