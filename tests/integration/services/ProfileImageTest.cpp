// The profile picture against the demo tenant: the download after a sign-in
// and the upload of a new picture, with what each leaves in the data folder.
#include "ServicesFixture.h"

#include "DemoProfiles.h"
#include "core/services/ProfileImageServices.h"
#include "core/state/Queues.h"
#include "core/state/SettingsStore.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/ProfileImageHeader.h"
#include "core/ui/ScreenInterfaces.h"
#include "core/ui/UiServices.h"
#include "core/util/LocalizedStrings.h"
#include "platform/Reachability.h"
#include "support/RecordingAlerts.h"
#include "support/RefusingPort.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <atomic>

namespace {

// These two paths pick the picture requests out of the demo server's records; the upload path also
// builds the refused address in the last test.
const QString kGetPath = QStringLiteral("/upload/getprofileimage.htm");
const QString kUploadPath = QStringLiteral("/upload/uploadprofileimage.htm");

// The library screen as far as the picture service sees it.
// It answers qobject_cast for its two interfaces by hand, as moc would, so
// that this test needs no moc run (automoc misses a source added to a tree
// that was already built).
class LibraryWithHeader : public QObject, public IdentifiedScreen, public ProfileImageHeader
{
public:
    void *qt_metacast(const char *name) override
    {
        // The cast must happen before the pointer becomes void*. With several base classes an
        // interface may lie at another address than the QObject, and a plain this would then point
        // to the wrong part.
        if (name && !qstrcmp(name, qobject_interface_iid<IdentifiedScreen *>()))
            return static_cast<IdentifiedScreen *>(this);
        if (name && !qstrcmp(name, qobject_interface_iid<ProfileImageHeader *>()))
            return static_cast<ProfileImageHeader *>(this);
        // Other names go on to QObject, so ordinary casts keep working.
        return QObject::qt_metacast(name);
    }
    ScreenKind screenKind() const override { return ScreenKind::Library; }
    // The tests' signal that a request has ended. It comes after a failure too, so a refresh alone
    // does not mean that the picture changed.
    void showProfileImage() override { ++refreshes; }
    int refreshes = 0;
};

// Encodes a one-colour square, 16 pixels wide unless told otherwise. The tests compare encoded
// bytes, not pixels, so a picture that was decoded and saved again on its way would be noticed.
QByteArray pictureBytes(const char *format, QColor color, int size = 16)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

using TestSupport::readFile;

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Closed, and so flushed, when the function returns; the service can read the whole content
    // afterwards.
    QFile file(path);
    // ASSERT_TRUE returns from the function it stands in, so a failure ends this helper, not the
    // calling test. It also requires the helper to return void.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class ProfileImage : public ServicesFixture
{
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        UiServices::setAlerts(&alerts);
        // The service reaches the screen through this stack, so without the entry no refresh would
        // be counted and the waits would run out.
        PresentationStack::shared().append(&library);
        setUserName(QStringLiteral("pupil"));
        // Turns picture requests on; with this switch off and its alternative unset, no download
        // is asked for, as a test below checks.
        SettingsStore::shared().dicBookshelfConfigParamInfo().setValue(
            QStringLiteral("NameAndProfilePicVisibility"), QVariantMap{{QStringLiteral("visibilty"), true}});
        oldPicture = pictureBytes("PNG", Qt::red);
        writeFile(ProfileImageServices::profileImagePath(), oldPicture);
    }
    void TearDown() override
    {
        // The offline flag is static and outlives the fixture, so it is put back for the tests
        // that follow.
        Reachability::setForcedOffline(false);
        // The stack and UiServices hold pointers to members of this fixture. Both must be cleared
        // before the members are destroyed.
        PresentationStack::shared().remove(&library);
        UiServices::setAlerts(nullptr);
        ServicesFixture::TearDown();
        // Its session keeps the connection to the server open; the server would wait for it at its stop.
        WebServices::releaseSharedInstance();
    }

    static void setUserName(const QString &name)
    {
        // The settings key is itself a localized text, so writer and reader must look it up under
        // the same message key.
        SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_USER_NAME"), name);
    }
    QByteArray storedPicture() const { return readFile(ProfileImageServices::profileImagePath()); }

    // Writes the picture to upload as the header does, uploads it and waits for the outcome.
    void upload(const QByteArray &bytes)
    {
        writeFile(ProfileImageServices::uploadImagePath(), bytes);
        // Taken before the upload starts so that a quick refresh is not missed, and compared
        // relatively so that one test can upload several times.
        const int before = library.refreshes;
        ProfileImageServices::create()->uploadProfileImage(ProfileImageServices::uploadImagePath());
        // Waits for success and refusal alike. An alert may still follow the refresh, which is why
        // the tests that expect one wait for it themselves.
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return library.refreshes > before; }, 10000));
        TestSupport::processMainQueue();
    }

    RecordingAlerts alerts;
    LibraryWithHeader library;
    QByteArray oldPicture;
};

} // namespace

TEST_F(ProfileImage, ADownloadedPictureIsStoredAsReceived)
{
    // A JPEG, while the old picture is a PNG: equal bytes afterwards show that the service neither
    // converts nor encodes the picture again.
    const QByteArray jpeg = pictureBytes("JPEG", Qt::blue);
    DemoProfiles::setProfileImage(demo.server(), QStringLiteral("pupil"), jpeg);
    // The test keeps no handle on the service and learns of the end through the screen's refresh.
    ProfileImageServices::create()->getProfileImage();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return library.refreshes == 1; }, 10000));
    EXPECT_EQ(storedPicture(), jpeg);
    const auto query = demo->lastQuery(kGetPath);
    EXPECT_EQ(query.value(QStringLiteral("userName")), QStringLiteral("pupil"));
    EXPECT_EQ(query.value(QStringLiteral("tenant")), QStringLiteral("demoschool"));
    // The request asks for 200 by 200, yet the 16 pixel picture the server holds is stored as it
    // came, without scaling.
    EXPECT_EQ(query.value(QStringLiteral("wd")), QStringLiteral("200"));
    EXPECT_EQ(query.value(QStringLiteral("ht")), QStringLiteral("200"));
}

TEST_F(ProfileImage, AnErrorPageKeepsTheOldPicture)
{
    // No picture on the server for this user: a 404 HTML page. The name's
    // "&", "=" and blank arrive as one value.
    const QString oddName = QStringLiteral("new pupil&x=1");
    setUserName(oddName);
    ProfileImageServices::create()->getProfileImage();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return library.refreshes == 1; }, 10000));
    // The screen is refreshed although nothing was stored. The error page must not overwrite the
    // picture file.
    EXPECT_EQ(storedPicture(), oldPicture);
    const auto query = demo->lastQuery(kGetPath);
    EXPECT_EQ(query.value(QStringLiteral("userName")), oddName);
    EXPECT_FALSE(query.contains(QStringLiteral("x")));
}

TEST_F(ProfileImage, NothingIsAskedWithoutTheSwitchesOrAValidUserName)
{
    // First case: a valid user name, but the one switch the fixture had turned on is off and the
    // other is not set.
    SettingsStore::shared().dicBookshelfConfigParamInfo().setValue(QStringLiteral("NameAndProfilePicVisibility"),
                                                                   QVariantMap{{QStringLiteral("visibilty"), false}});
    ProfileImageServices::create()->getProfileImage();
    // Either switch will do.
    SettingsStore::shared().dicBookshelfConfigParamInfo().setValue(QStringLiteral("HeaderUserProfileImageVisibilty"),
                                                                   QVariantMap{{QStringLiteral("visibilty"), true}});
    // Second case: a switch is on, but the name is the text "(null)", which stands for a missing
    // name and must not be sent as one.
    setUserName(QStringLiteral("(null)"));
    ProfileImageServices::create()->getProfileImage();
    // A request still waiting in a queue would not be counted yet, so the queues are emptied
    // before zero is taken as proof for both cases.
    Queues::shared().operationsQueue().drain();
    TestSupport::processMainQueue();
    EXPECT_EQ(demo->requestCount(kGetPath), 0);

    setUserName(QStringLiteral("pupil"));
    ProfileImageServices::create()->getProfileImage();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return library.refreshes == 1; }, 10000));
    // The first switch is still off, so this request is owed to the second. A count of one also
    // shows that the two earlier calls left nothing behind to be sent late.
    EXPECT_EQ(demo->requestCount(kGetPath), 1);
}

TEST_F(ProfileImage, AnAcceptedUploadBecomesTheStoredPicture)
{
    // Green differs from the red picture the fixture stored, so equal bytes below mean a real
    // replacement.
    const QByteArray picture = pictureBytes("PNG", Qt::green);
    upload(picture);
    EXPECT_TRUE(alerts.messages.isEmpty()) << alerts.messages.join(QLatin1Char('|')).toStdString();
    // After acceptance the upload file is gone and its bytes are both the stored picture and the
    // server's copy.
    EXPECT_FALSE(QFile::exists(ProfileImageServices::uploadImagePath()));
    EXPECT_EQ(storedPicture(), picture);
    EXPECT_EQ(DemoProfiles::profileImage(demo.server(), QStringLiteral("pupil")), picture);
    const DemoProfiles::Upload sent = DemoProfiles::lastUpload(demo.server());
    // The form part carries the upload's fixed file name twice, as field name and as file name;
    // the user name does not appear in either.
    EXPECT_EQ(sent.fileName, QStringLiteral("ProfileImage_Upload.png"));
    EXPECT_EQ(sent.fieldName, QStringLiteral("ProfileImage_Upload.png"));
    EXPECT_EQ(sent.contentType, QStringLiteral("image/png"));
    EXPECT_EQ(demo->lastQuery(kUploadPath).value(QStringLiteral("tenant")), QStringLiteral("demoschool"));
}

TEST_F(ProfileImage, RefusedUploadsShowTheirAlertAndRemoveTheUpload)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *messageKey;
    };
    // The first row is a real PNG followed by as many zero bytes as the limit allows, so it
    // exceeds the limit by the length of the PNG. It still begins like a PNG, which leaves its
    // size as the reason for the refusal.
    const Case cases[] = {
        {"over 1 MB", pictureBytes("PNG", Qt::green) + QByteArray(DemoProfiles::kMaxUploadBytes, '\0'),
         "ID_LARGE_PROFILE_IMAGE_MSG"},
        {"neither PNG nor JPEG", QByteArray("just text"), "ID_INCORRECT_FORMAT_PROFILE_IMAGE_MSG"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the wait for an alert would end at once on the previous row's message.
        alerts.messages.clear();
        upload(c.bytes);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return !alerts.messages.isEmpty(); }));
        // Compares the whole list, so a second alert for the same refusal would fail too.
        EXPECT_EQ(alerts.messages, QStringList{CustomLocalizedString(c.messageKey)});
        EXPECT_FALSE(QFile::exists(ProfileImageServices::uploadImagePath()));
        EXPECT_EQ(storedPicture(), oldPicture);
    }
}

TEST_F(ProfileImage, TheUploadAddressCarriesTheUserNameAsOneValue)
{
    const QString oddName = QStringLiteral("new pupil&x=1");
    setUserName(oddName);
    upload(pictureBytes("PNG", Qt::green));
    // The server knows no such user: its own code comes back as a service error.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !alerts.messages.isEmpty(); }));
    // Just the code is compared, since the text after it is not what this test is about.
    EXPECT_TRUE(alerts.messages.first().startsWith(QStringLiteral("COD 1003")))
        << alerts.messages.first().toStdString();
    const auto query = demo->lastQuery(kUploadPath);
    EXPECT_EQ(query.value(QStringLiteral("userName")), oddName);
    EXPECT_EQ(query.value(QStringLiteral("tenant")), QStringLiteral("demoschool"));
    // A parameter x would mean that the name had been split at its "&".
    EXPECT_FALSE(query.contains(QStringLiteral("x")));
    EXPECT_EQ(storedPicture(), oldPicture);
}

// The upload's reply handler over replies the demo server does not give.
TEST_F(ProfileImage, UploadRepliesAreJudgedInOrder)
{
    // One reply as the handler receives it: the HTTP status, the parsed JSON, where an invalid
    // QVariant means none, and what must follow, the alert and whether the upload file stays.
    struct Case
    {
        const char *name;
        int status;
        QVariant reply;
        QString alert;
        bool uploadKept;
    };
    const QString noInformation = CustomLocalizedString("ID_NO_INFO_RECEIVE_FROM_SERVER_MSG");
    // For example cod(42) gives "COD 42: " and the text. The stated return type makes it a QString
    // even where Qt's + yields an unfinished expression that refers to temporaries.
    auto cod = [&](int code) -> QString { return QStringLiteral("COD %1: ").arg(code) + noInformation; };
    // A status other than 200 wins over a good code in the body, as the 201 row shows. A missing
    // reply gives 104, a reply without a readable code 103. When the server's own code could be
    // read the upload is removed, in the other rows it is kept. A code may be text: "1004" counts
    // as the number.
    const Case cases[] = {
        {"code 1004 as text", 200, QVariantMap{{QStringLiteral("code"), QStringLiteral("1004")}},
         CustomLocalizedString("ID_LARGE_PROFILE_IMAGE_MSG"), false},
        {"another code", 200, QVariantMap{{QStringLiteral("code"), 42}}, cod(42), false},
        {"status 201", 201, QVariantMap{{QStringLiteral("code"), 200}}, cod(201), true},
        {"no reply object", 200, QVariant(), cod(104), true},
        {"a JSON array", 200, QVariantList{1, 2}, cod(103), true},
        {"no code", 200, QVariantMap{{QStringLiteral("object"), 1}}, cod(103), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alerts.messages.clear();
        // Written anew for each row, because a row before may have removed it and the last check
        // asks whether this row did.
        writeFile(ProfileImageServices::uploadImagePath(), pictureBytes("PNG", Qt::green));
        URLSessionTaskResult response;
        response.hasResponse = true;
        response.statusCode = c.status;
        // Calls the handler directly, with no request sent, so the status and reply can be
        // combined freely.
        ProfileImageServices::create()->requestFinished(response, c.reply);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return !alerts.messages.isEmpty(); }));
        EXPECT_EQ(alerts.messages.first(), c.alert);
        EXPECT_EQ(QFile::exists(ProfileImageServices::uploadImagePath()), c.uploadKept);
        EXPECT_EQ(storedPicture(), oldPicture);
    }
}

TEST_F(ProfileImage, AnUploadWithoutAConnectionShowsCodeZero)
{
    const RefusingPort refusing;
    // Port 0 would mean that no port was reserved, and the test would then prove nothing.
    ASSERT_NE(refusing.port(), 0);
    // The address is replaced before the upload starts and has a port that turns connections away,
    // so no HTTP reply exists.
    WebServices::singletonInstance()->strUploadProfileImage().set(refusing.baseUrl() + kUploadPath);
    upload(pictureBytes("PNG", Qt::green));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !alerts.messages.isEmpty(); }));
    EXPECT_TRUE(alerts.messages.first().startsWith(QStringLiteral("COD 0"))) << alerts.messages.first().toStdString();
    // The upload is removed here, unlike after a reply that could not be understood, where the
    // handler keeps it.
    EXPECT_FALSE(QFile::exists(ProfileImageServices::uploadImagePath()));
    EXPECT_EQ(storedPicture(), oldPicture);
}
