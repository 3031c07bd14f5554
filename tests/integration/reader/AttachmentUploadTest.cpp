// Collaboration attachments against the demo tenant's Corvel storage (the
// second port): the size limit, the copy and its name, the upload and its
// replies, and the answer to the page.
#include "CorvelFixture.h"
#include "DemoCorvelUploads.h"
#include "core/reader/CollaborationAttachment.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/Clock.h"
#include "core/util/LocalizedStrings.h"
#include "support/FakeClock.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

using CollaborationAttachment::Started;

// The alert for a file over the limit and also for a file that cannot be found.
const QString kSizeAlert = u"File upload size cannot exceed 10 MB. Please try again."_s;
// What the page is told for every failed upload, whatever the server sent. The code is text, not a
// number.
const QJsonObject kFailure{{u"object"_s, QJsonObject{{u"code"_s, u"404"_s}, {u"diagMessage"_s, u"Failure"_s}}}};

// One call to the page. An argument that is not a JSON object is kept as an empty object.
struct Answer
{
    QString function;
    QJsonObject json;
};

class AttachmentUpload : public CorvelFixture
{
protected:
    void SetUp() override
    {
        CorvelFixture::SetUp();
        // Stands in for the reader's screen: an upload's answer is tied to this object, and
        // deleting it plays the reader being closed.
        screen = std::make_unique<QObject>();
    }

    Started attach(const QString &path, const QString &user = u"student1"_s)
    {
        // The id 4711 and the user both come back in the name of the copy, as in
        // COLLAB-4711_student1_250131_142507.JPG. The callback writes to the fixture, so the
        // fixture must outlive the upload.
        return CollaborationAttachment::attach(
            screen.get(), {path, u"onAttached"_s, u"4711"_s, user},
            [this](const QString &function, const QString &argument) {
                answers.push_back({function, QJsonDocument::fromJson(argument.toUtf8()).object()});
            });
    }

    // The answer comes before the loader's stop and a failure's alert have
    // had their turn on the main queue: wait for those too. An upload of the
    // largest file allowed (10 MB) takes seconds on a loaded machine.
    bool waitForAnswers(size_t count)
    {
        return TestSupport::runMainUntil(
            [&] { return answers.size() >= count && Utility::allHSLoadersForView(&content).isEmpty(); }, 30000);
    }

    std::unique_ptr<QObject> screen;
    std::vector<Answer> answers;
};

// The chosen file grows by a byte when the copy's name is picked, after its
// size was read: another program still writing it.
class GrowingFileClock final : public Clock
{
public:
    // Takes the place of the installed clock for as long as this object lives; the destructor puts
    // the earlier one back.
    explicit GrowingFileClock(QString path) : m_path(std::move(path)) { m_previous = Clock::install(this); }
    ~GrowingFileClock() override { Clock::install(m_previous); }
    // A copy would put the earlier clock back a second time when it was destroyed.
    GrowingFileClock(const GrowingFileClock &) = delete;
    GrowingFileClock &operator=(const GrowingFileClock &) = delete;

    // Asking for the time has a side effect here: each call adds one byte to the chosen file if it
    // can be opened. The time itself is the system's.
    QDateTime now() const override
    {
        QFile file(m_path);
        if (file.open(QIODevice::Append))
            file.write("x");
        return m_system.now();
    }
    // Leaves the file alone, so only asking for the date makes it grow.
    SteadyTime steadyNow() const override { return m_system.steadyNow(); }

private:
    QString m_path;
    SystemClock m_system;
    const Clock *m_previous = nullptr;
};

TEST_F(AttachmentUpload, SizeLimitIsReadFromTheFile)
{
    // The limit is 10 * 1024 * 1024 = 10485760 bytes and is itself allowed; one byte more is
    // refused. In the third case the file starts at the limit and has at least 10485761 bytes once
    // the copy is being named, so one check of the size at the start would not be enough.
    const struct
    {
        qint64 size;
        bool growsDuringTheCopy;
        Started started;
    } cases[] = {{10485760, false, Started::Uploading},
                 {10485761, false, Started::TooLarge},
                 {10485760, true, Started::TooLarge}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << (c.growsDuringTheCopy ? " growing" : ""));
        // The cases share one fixture, so what the last case left is cleared before the counts are
        // checked again.
        answers.clear();
        ui.alertRequests.clear();
        demo->resetRequestCounts();
        const QString chosen = chosenFile(u"PHOTO.JPG"_s, c.size);
        // Empty unless the case needs it, so the other cases keep the fixture's fixed clock.
        std::optional<GrowingFileClock> growing;
        if (c.growsDuringTheCopy)
            growing.emplace(chosen);
        EXPECT_EQ(attach(chosen), c.started);
        // Puts the fixture's clock back before the main queue runs, so nothing later makes the
        // file grow.
        growing.reset();
        if (c.started == Started::Uploading) {
            ASSERT_TRUE(waitForAnswers(1));
            EXPECT_EQ(answers[0].json.value(u"object"_s).toObject().value(u"code"_s), u"200"_s);
            // The server's list can hold earlier uploads too; the newest is this case's.
            const QVariantMap upload = DemoCorvelUploads::uploads(demo.server()).last().toMap();
            EXPECT_EQ(upload.value(u"size"_s).toLongLong(), c.size);
            EXPECT_TRUE(ui.alertRequests.isEmpty());
        } else {
            ASSERT_TRUE(TestSupport::runMainUntil([&] { return !ui.alertRequests.isEmpty(); }));
            EXPECT_EQ(ui.alertMessages(), QStringList{kSizeAlert});
            // Gives an unwanted answer the chance to arrive before its absence is checked.
            TestSupport::processMainQueue();
            EXPECT_TRUE(answers.empty());
            // The file is refused before any request is made.
            EXPECT_EQ(demo->requestCount(DemoCorvelUploads::kUploadPath), 0);
        }
        // Holds for both outcomes: a finished upload and a refused file leave no copy behind.
        EXPECT_TRUE(userDataFiles().isEmpty()) << userDataFiles().join(u' ').toStdString();
        EXPECT_TRUE(Utility::allHSLoadersForView(&content).isEmpty());
    }
}

TEST_F(AttachmentUpload, MissingFileGetsTheSizeAlert)
{
    // filePath only builds a path, so no file of this name exists. The user sees the same alert as
    // for a file that is too large.
    EXPECT_EQ(attach(picked.filePath(u"gone.png"_s)), Started::TooLarge);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !ui.alertRequests.isEmpty(); }));
    EXPECT_EQ(ui.alertMessages(), QStringList{kSizeAlert});
}

TEST_F(AttachmentUpload, CopiesNamedByTheClockAndBothArrive)
{
    const QString first = chosenFile(u"PHOTO.JPG"_s, 1000);
    const QString second = chosenFile(u"clip.mp3"_s, 2000);
    ASSERT_EQ(attach(first), Started::Uploading);
    // The same file again within the same second, which forces a second name: the fixed clock
    // gives 142507, that JPG is taken, so this copy becomes 142508. The mp3 can keep 142507
    // because its extension differs.
    ASSERT_EQ(attach(first), Started::Uploading);
    ASSERT_EQ(attach(second), Started::Uploading);
    // The copies wait in the user's folder, named by the (fixed) clock; a
    // taken second moves the name on.
    EXPECT_EQ(userDataFiles().join(u' ').toStdString(), "student1/COLLAB-4711_student1_250131_142507.JPG "
                                                        "student1/COLLAB-4711_student1_250131_142507.mp3 "
                                                        "student1/COLLAB-4711_student1_250131_142508.JPG");
    ASSERT_TRUE(waitForAnswers(3));
    QStringList names;
    for (const QVariant &upload : DemoCorvelUploads::uploads(demo.server()))
        names << upload.toMap().value(u"fileName"_s).toString() + u':' + upload.toMap().value(u"size"_s).toString();
    // The uploads run side by side and may arrive in any order.
    names.sort();
    EXPECT_EQ(names, (QStringList{u"COLLAB-4711_student1_250131_142507.JPG:1000"_s,
                                  u"COLLAB-4711_student1_250131_142507.mp3:2000"_s,
                                  u"COLLAB-4711_student1_250131_142508.JPG:1000"_s}));
    for (const Answer &answer : answers) {
        EXPECT_EQ(answer.function, u"onAttached"_s);
        // The answers may come in any order too, so only the common start of the name is checked.
        EXPECT_TRUE(
            answer.json.value(u"object"_s).toObject().value(u"url"_s).toString().contains(u"/files/COLLAB-4711_"_s));
    }
    EXPECT_EQ(demo->lastQuery(DemoCorvelUploads::kUploadPath).value(u"bucket"_s), u"b1"_s);
    EXPECT_TRUE(userDataFiles().isEmpty());
    EXPECT_TRUE(Utility::allHSLoadersForView(&content).isEmpty());
    EXPECT_TRUE(ui.alertRequests.isEmpty());
}

// The waiting copy has the same id and user in its name, so a clean-up by name pattern would
// delete it as well. Its time, 142500, is not the fixed clock's 142507, so the two names do not
// clash.
TEST_F(AttachmentUpload, OnlyThisUploadsCopyIsDeleted)
{
    // A copy still waiting for its own upload shares the folder.
    const QString waiting =
        DataFolders::shared().userDataPath() + u"/student1/COLLAB-4711_student1_250131_142500.png"_s;
    // Opening a file for writing does not create the folders above it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(waiting).path()));
    QFile file(waiting);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_EQ(attach(chosenFile(u"PHOTO.JPG"_s, 10)), Started::Uploading);
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(userDataFiles(), QStringList{u"student1/COLLAB-4711_student1_250131_142500.png"_s});
}

TEST_F(AttachmentUpload, HostileUserNameStaysUnderUserData)
{
    ASSERT_EQ(attach(chosenFile(u"PHOTO.JPG"_s, 10), u"../../u"_s), Started::Uploading);
    // The first dot and both slashes are escaped, so the name can neither climb out of the folder
    // nor add a level to it: "../../u" becomes "%2E.%2F..%2Fu". The folder and the file name use
    // the same text.
    EXPECT_EQ(userDataFiles(), QStringList{u"%2E.%2F..%2Fu/COLLAB-4711_%2E.%2F..%2Fu_250131_142507.JPG"_s});
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(answers[0].json.value(u"object"_s).toObject().value(u"code"_s), u"200"_s);
}

TEST_F(AttachmentUpload, ReplyOutcomes)
{
    const QString failureMessage = CustomLocalizedString(u"ID_ATTACHMENT_UPLOAD_FAILURE_MESSAGE"_s);
    // A text that was not found would come back as its key, and the alert check below would then
    // compare two keys.
    ASSERT_NE(failureMessage, u"ID_ATTACHMENT_UPLOAD_FAILURE_MESSAGE"_s);
    const struct
    {
        const char *name;
        std::function<void(DemoServer &)> serverSide;
        bool failed;
        std::optional<QJsonObject> answer; // none: the server's own reply
    } cases[] = {
        {"404",
         [](DemoServer &s) {
             s.addFault({DemoCorvelUploads::kUploadPath, 404});
         },
         true, kFailure},
        {"201",
         [](DemoServer &s) {
             // Only HTTP status 200 counts as success: this reply fails although its body says
             // code "200".
             DemoFault fault{DemoCorvelUploads::kUploadPath, 201};
             fault.body = R"({"object":{"code":"200"}})";
             s.addFault(fault);
         },
         true, kFailure},
        {"HTML", [](DemoServer &s) { DemoCorvelUploads::setHtmlReply(s, true); }, true, kFailure},
        {"200 empty",
         [](DemoServer &s) {
             // A 200 with nothing in it is still a success. The page gets an empty object and no
             // alert is shown.
             DemoFault fault{DemoCorvelUploads::kUploadPath};
             fault.emptyBody = true;
             s.addFault(fault);
         },
         false, QJsonObject{}},
        {"slow 200",
         [](DemoServer &s) {
             DemoFault fault{DemoCorvelUploads::kUploadPath};
             // A late reply is passed on like a prompt one.
             fault.delayMs = 300;
             s.addFault(fault);
         },
         false, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        answers.clear();
        ui.alertRequests.clear();
        // Faults and the HTML switch stay on the server between cases, so both are cleared before
        // the case sets up its own.
        demo->clearFaults();
        DemoCorvelUploads::setHtmlReply(demo.server(), false);
        c.serverSide(demo.server());
        ASSERT_EQ(attach(chosenFile(u"PHOTO.JPG"_s, 100)), Started::Uploading);
        ASSERT_TRUE(waitForAnswers(1));
        EXPECT_EQ(answers[0].function, u"onAttached"_s);
        if (c.answer)
            EXPECT_EQ(answers[0].json, *c.answer);
        else
            EXPECT_EQ(answers[0].json.value(u"object"_s).toObject().value(u"code"_s), u"200"_s);
        EXPECT_EQ(ui.alertMessages(), c.failed ? QStringList{failureMessage} : QStringList{});
        EXPECT_TRUE(userDataFiles().isEmpty());
        EXPECT_TRUE(Utility::allHSLoadersForView(&content).isEmpty());
    }
}

TEST_F(AttachmentUpload, NoRequestWithoutUsableCorvelSettings)
{
    // In the second case the domain is this machine and only the bucket text is bad; in the third
    // the bucket is good and only the domain is refused.
    const struct
    {
        const char *name;
        QString domain;
        QString bucketData;
    } cases[] = {
        {"no Corvel settings", QString(), QString()},
        {"bucket text not an object", u"http://127.0.0.1:1"_s, u"bucket=b1"_s},
        {"plain http to another host", QStringLiteral("http://corvel.example"), QStringLiteral(R"({"bucket":"b1"})")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        answers.clear();
        ui.alertRequests.clear();
        WebServices::singletonInstance()->strCorvelDomain().set(c.domain.isNull() ? QString() : c.domain);
        WebServices::singletonInstance()->strCorvelBucketData().set(c.bucketData);
        // Even with unusable settings attach reports Uploading. The failure comes later, as the
        // answer to the page and an alert.
        ASSERT_EQ(attach(chosenFile(u"PHOTO.JPG"_s, 100)), Started::Uploading);
        ASSERT_TRUE(waitForAnswers(1));
        EXPECT_EQ(answers[0].json, kFailure);
        EXPECT_EQ(ui.alertMessages(), QStringList{CustomLocalizedString(u"ID_ATTACHMENT_UPLOAD_FAILURE_MESSAGE"_s)});
        // Counts requests on every path, not just the upload's.
        EXPECT_EQ(demo->requestCount(), 0);
        EXPECT_TRUE(userDataFiles().isEmpty());
    }
}

TEST_F(AttachmentUpload, AnswerIsDroppedWhenTheReaderHasGone)
{
    DemoFault slow{DemoCorvelUploads::kUploadPath};
    slow.delayMs = 300;
    demo->addFault(slow);
    ASSERT_EQ(attach(chosenFile(u"PHOTO.JPG"_s, 100)), Started::Uploading);
    // The loader shows that the upload has begun, so the screen goes in the middle of it and not
    // before.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return Utility::allHSLoadersForView(&content).size() == 1; }));
    EXPECT_EQ(Utility::allHSLoadersForView(&content).first()->property("message").toString(),
              CustomLocalizedString("ID_CORVEL_ATTACHMENT_UPLOAD_MESSAGE"));
    screen.reset();
    // Closing the reader does not stop the upload: the file still reaches the server.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return DemoCorvelUploads::uploads(demo.server()).size() == 1; }));
    // The loader and the copy must be cleaned up even though nobody is left to take the answer.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return Utility::allHSLoadersForView(&content).isEmpty(); }));
    TestSupport::processMainQueue();
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(userDataFiles().isEmpty());
}

} // namespace
