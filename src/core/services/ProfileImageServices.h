#pragma once

#include "platform/HttpClient.h"
#include "platform/URLSessionManager.h"

#include <QString>

#include <memory>
#include <optional>

// The signed-in user's profile picture: fetched after a sign-in when the
// tenant shows one, and uploaded when the user takes or picks a new one.
// "ProfileImage.png" in the data folder is only ever replaced whole (a
// download that decodes as an image, an accepted upload renamed over it);
// every failure keeps the picture there was. Callers make a fresh object for
// each call; an upload keeps its object alive until its reply is handled.
class ProfileImageServices : public std::enable_shared_from_this<ProfileImageServices>
{
public:
    static constexpr int kPictureSize = 200;

    static std::shared_ptr<ProfileImageServices> create();

    // When "NameAndProfilePicVisibility" or "HeaderUserProfileImageVisibilty"
    // is on and a user is signed in: starts the download and returns at once.
    void getProfileImage();
    // "?userName=…&tenant=…&wd=200&ht=200", each value encoded as one query
    // value; none when the stored user name is not a valid text.
    std::optional<QString> prepareServiceParamToGetProfileImage() const;
    // Runs the request on a background queue; the picture is stored there.
    void requestToGetProfileImageWithURLString(const HttpRequest &request);

    // "?userName=…&tenant=…", each value encoded as one query value.
    QString prepareServiceParamToUploadProfileImage() const;
    // Starts the upload of the file (multipart, one file part named after the
    // file) on WebServices' session; returns at once. The reply is handled
    // on the main queue.
    void uploadProfileImage(const QString &filePath);
    // The upload's outcome handlers.
    void requestFinished(const URLSessionTaskResult &response, const QVariant &responseObject);
    void requestFailed(const URLSessionTaskResult &response);
    // The service error alert for the code, then the header refresh.
    void errorHandlerForCode(qint64 code);

    static QString profileImagePath();
    static QString uploadImagePath();

private:
    ProfileImageServices() = default;
    void removeUploadFile() const;

    QString m_uploadPath; // the file being uploaded
};
