/*
 * Downloads the signed-in user's picture into the data folder, uploads a newly chosen one, and
 * asks the header to refresh afterwards. A download passes the feature, user name and network
 * checks, then runs on a background queue that needs nothing from the object. An upload records
 * its file in m_uploadPath and goes out on the shared session; its reply ends in requestFinished
 * or requestFailed, which rename or delete that file. The two paths share no members and meet only
 * in the stored picture.
 */
#include "core/services/ProfileImageServices.h"

#include "core/services/ConfigurationRequest.h"
#include "core/services/ServiceReply.h"
#include "core/services/ServiceResponseCode.h"
#include "core/services/ServicesLog.h"
#include "core/services/TenantSettingsManager.h"
#include "core/services/UserLogin.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "core/ui/KLAlert.h"
#include "core/ui/ProfileImageHeader.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/Validity.h"
#include "core/util/ValueText.h"
#include "platform/AtomicFile.h"
#include "platform/MainQueue.h"

#include <QFile>
#include <QImage>
#include <QUrl>

#include <cstdio>

namespace {

const QString kProfileImage = QStringLiteral("ProfileImage.png");
const QString kUploadImage = QStringLiteral("ProfileImage_Upload.png");

// The settings key is itself the localized text of ID_USERDETAIL_USER_NAME, so the name is found
// only while that text equals the key it was stored under.
QString storedUserName()
{
    return SettingsStore::shared().dicAppSettings().string(CustomLocalizedString("ID_USERDETAIL_USER_NAME"));
}

// Each value percent-encoded as one query value, so "&", "=", "+" or a blank
// in a user name never change the query.
QString queryValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// User "a&b" in tenant "t1" gives "?userName=a%26b&tenant=t1". The text brings its own "?", so the
// service address put before it must not already have a query.
QString userQuery(const QString &userName)
{
    return QStringLiteral("?userName=") + queryValue(userName) + QStringLiteral("&tenant=") +
           queryValue(WebServices::singletonInstance()->strTenantID().get());
}

void removeIfPresent(const QString &path)
{
    if (QFile::exists(path))
        QFile::remove(path);
}

} // namespace

std::shared_ptr<ProfileImageServices> ProfileImageServices::create()
{
    return std::shared_ptr<ProfileImageServices>(new ProfileImageServices);
}

QString ProfileImageServices::profileImagePath()
{
    return DataFolders::shared().dataDownloadPath() + QLatin1Char('/') + kProfileImage;
}

QString ProfileImageServices::uploadImagePath()
{
    return DataFolders::shared().dataDownloadPath() + QLatin1Char('/') + kUploadImage;
}

std::optional<QString> ProfileImageServices::prepareServiceParamToGetProfileImage() const
{
    const QString userName = storedUserName();
    if (!Validity::isStringValid(userName))
        return std::nullopt;
    // arg() binds to the literal alone, before the joining. Run over the whole text it would also
    // hit the encoded name: a "+" there is "%2B", whose "%2" would be taken for the height's place
    // marker and become "200B".
    return userQuery(userName) + QStringLiteral("&wd=%1&ht=%2").arg(kPictureSize).arg(kPictureSize);
}

QString ProfileImageServices::prepareServiceParamToUploadProfileImage() const
{
    return userQuery(storedUserName());
}

void ProfileImageServices::getProfileImage()
{
    if (!TenantSettingsManager::isFeatureAvailable(FeatureIds::kNameAndProfilePicVisibility) &&
        !TenantSettingsManager::isFeatureAvailable(FeatureIds::kHeaderUserProfileImageVisibilty))
        return;
    const std::optional<QString> query = prepareServiceParamToGetProfileImage();
    if (!query)
        return;
    HttpRequest request;
    request.url = QUrl::fromEncoded((WebServices::singletonInstance()->strGetProfileImage().get() + *query).toUtf8(),
                                    QUrl::TolerantMode);
    request.timeoutMs = URLSession::kDefaultTimeoutMs;
    // Tested only after the feature and name checks, because being offline aborts the login here:
    // a tenant that shows no picture, or a missing user name, must not end a sign-in.
    if (!Utility::checkInternetConnectivity()) {
        UserLogin::abortLoginProcessWithErrorCode(ServiceResponseCodeOffline);
        return;
    }
    requestToGetProfileImageWithURLString(request);
}

void ProfileImageServices::requestToGetProfileImageWithURLString(const HttpRequest &request)
{
    // Not waited for: the reader-configuration queue takes requests that run beside a chain.
    Queues::shared().readerConfigurationQueue().async([request] {
        // The lambda holds a copy of the request and calls only static functions, so the download
        // may outlive the object that started it.
        const ServiceResponseInformation info = ConfigurationRequest::send(request);
        if (!info.data || info.data->isEmpty() || info.error) {
            qCWarning(lcServices).noquote()
                << "Error in GetProfileImage >>>>" << (info.error ? info.error->message : QStringLiteral("no data"));
            return;
        }
        // Only a body that decodes as a picture replaces the stored one, whole.
        if (!QImage::fromData(*info.data).isNull()) {
            const Status written = AtomicFile::write(profileImagePath(), *info.data);
            if (!written)
                qCWarning(lcServices).noquote() << "Profile picture not stored:" << written.message();
        }
        // Reached also when the body was no picture or could not be written; the file is then the
        // old one. Only the early return above skips the refresh.
        HeaderRefresh::refreshProfileImage();
    });
}

void ProfileImageServices::uploadProfileImage(const QString &filePath)
{
    // Set before anything can fail, since both outcome handlers take from it which file to move or
    // delete.
    m_uploadPath = filePath;
    const QString address =
        WebServices::singletonInstance()->strUploadProfileImage().get() + prepareServiceParamToUploadProfileImage();
    HttpRequest request;
    // Strict parsing turns an address with characters that are not allowed into an invalid URL,
    // caught by the next test, where the tolerant mode of the download would repair it.
    request.url = QUrl::fromEncoded(address.toUtf8(), QUrl::StrictMode);
    if (!request.url.isValid() || request.url.host().isEmpty()) {
        // No request can be made: handled as a failure without a response.
        qCWarning(lcServices) << "Profile picture upload: no valid address";
        // shared_from_this needs an object already owned by a shared_ptr, which create() ensures.
        // Posting the failure instead of calling the handler lets this method return first, as it
        // does when a request really goes out.
        auto self = shared_from_this();
        MainQueue::async([self] { self->requestFailed(URLSessionTaskResult{}); });
        return;
    }
    // The part after the last slash: "/data/pic.png" gives "pic.png", used as the part's name and
    // as its file name.
    const QString name = filePath.section(QLatin1Char('/'), -1);
    auto self = shared_from_this();
    // The captured self keeps the object, and with it m_uploadPath, alive until the reply is
    // handled, even when the caller has dropped its pointer.
    WebServices::singletonInstance()->URLSessionManager()->uploadTask(
        request, {}, name.toUtf8(), filePath, name, [self](const URLSessionTaskResult &result) {
            if (result.error)
                self->requestFailed(result);
            else
                self->requestFinished(result, result.responseObject);
        });
}

void ProfileImageServices::removeUploadFile() const
{
    // Without a recorded upload the fixed upload file in the data folder is meant. The stored
    // profile picture is not touched by this fallback.
    removeIfPresent(m_uploadPath.isEmpty() ? uploadImagePath() : m_uploadPath);
}

void ProfileImageServices::requestFinished(const URLSessionTaskResult &response, const QVariant &responseObject)
{
    // The upload's reply carries its "code" at the top.
    URLSessionTaskResult result = response;
    result.responseObject = responseObject;
    const Result<ServiceReply> reply = ServiceReply::check(result, QString());
    if (!reply) {
        errorHandlerForCode(reply.code());
        return;
    }
    const int code = reply->code();
    if (code == ServiceResponseCodeSuccess) {
        // Renamed over the old picture in one step: there is always a whole picture.
        const QString from = m_uploadPath.isEmpty() ? uploadImagePath() : m_uploadPath;
        // std::rename replaces an existing target, which QFile::rename refuses to do. When it
        // fails, the new file is dropped and the old picture stays, though the server has accepted
        // the upload.
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(profileImagePath()).constData()) != 0)
            removeIfPresent(from);
        HeaderRefresh::refreshProfileImage();
        qCInfo(lcServices) << "Image Profile Uploaded.";
        return;
    }
    // The server refused the picture, so its local copy goes before the user is told; the stored
    // picture remains the one shown.
    removeUploadFile();
    HeaderRefresh::refreshProfileImage();
    const QString title = SessionState::shared().strAppName();
    const QString ok = CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK");
    // 1004 and 1005 have messages of their own about the picture's size and format. Any other code
    // gets the general service alert, which also refreshes the header a second time.
    if (code == 1004)
        KLAlert::displayAlert(title, CustomLocalizedString("ID_LARGE_PROFILE_IMAGE_MSG"), ok);
    else if (code == 1005)
        KLAlert::displayAlert(title, CustomLocalizedString("ID_INCORRECT_FORMAT_PROFILE_IMAGE_MSG"), ok);
    else
        errorHandlerForCode(code);
}

void ProfileImageServices::requestFailed(const URLSessionTaskResult &response)
{
    removeUploadFile();
    // The loader is taken down on the main queue. Without screens a null view is passed on.
    MainQueue::async([] {
        ScreenPlatform *screens = UiServices::screens();
        Utility::stopHSLoaderInView(screens ? screens->mainContentView() : nullptr);
        HeaderRefresh::refreshProfileImage();
    });
    // A failure that still had a response reports its HTTP status, such as 500; one without a
    // response reports 0.
    errorHandlerForCode(response.hasResponse ? response.statusCode : 0);
}

void ProfileImageServices::errorHandlerForCode(qint64 code)
{
    WebServices::singletonInstance()->displayServicesMessageWithErrorCode(code);
    HeaderRefresh::refreshProfileImage();
}
