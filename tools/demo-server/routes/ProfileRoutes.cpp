// The profile picture and the forgotten password:
//
// GET /upload/getprofileimage.htm?userName=&tenant=&wd=200&ht=200
//   the user's picture as stored (no resizing); a 404 HTML page without one.
// POST /upload/uploadprofileimage.htm?userName=&tenant=  (multipart, one file part)
//   {"code": 200} and the picture becomes the user's; {"code": 1004} over
//   1 MB; {"code": 1005} when it is neither PNG nor JPEG; {"code": 1003}
//   without exactly one file part or for an unknown user.
// GET /services/user/account/forgetpassword.json?username=&tenant=
//   {"userAccSrvRes": {"code": 200}} for a user with an e-mail ("teacher"),
//   with "userSessionData" for one without ("pupil"), {"code": 705} when the
//   user is not known.
#include "DemoProfiles.h"
#include "DemoServer.h"
#include "DemoUsers.h"

#include <httplib.h>

namespace {

bool knownUser(DemoServer &demo, const std::string &userName)
{
    return !userName.empty() && !DemoUsers::userDetail(demo, QString::fromStdString(userName)).isEmpty();
}

bool isPng(const QByteArray &bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1a\n");
}

bool isJpeg(const QByteArray &bytes)
{
    return bytes.startsWith("\xff\xd8\xff");
}

void notFoundPage(httplib::Response &res)
{
    res.status = 404;
    res.set_content("<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>",
                    "text/html");
}

} // namespace

DEMO_ROUTES(Profile)
{
    server.Get("/upload/getprofileimage.htm", [&demo](const httplib::Request &req, httplib::Response &res) {
        const QByteArray image =
            DemoProfiles::profileImage(demo, QString::fromStdString(req.get_param_value("userName")));
        if (image.isEmpty()) {
            notFoundPage(res);
            return;
        }
        res.status = 200;
        res.set_content(image.toStdString(), isJpeg(image) ? "image/jpeg" : "image/png");
    });

    server.Post("/upload/uploadprofileimage.htm", [&demo](const httplib::Request &req, httplib::Response &res) {
        const std::string userName = req.get_param_value("userName");
        DemoProfiles::Upload upload;
        upload.partCount = int(req.files.size());
        if (req.files.size() == 1) {
            const auto &[field, file] = *req.files.begin();
            upload.fieldName = QString::fromStdString(field);
            upload.fileName = QString::fromStdString(file.filename);
            upload.contentType = QString::fromStdString(file.content_type);
            upload.size = qsizetype(file.content.size());
        }
        DemoProfiles::setLastUpload(demo, upload);
        auto reply = [&res](int code) { DemoServer::replyJson(res, QJsonObject{{QStringLiteral("code"), code}}); };
        if (req.files.size() != 1 || req.files.begin()->second.filename.empty() || !knownUser(demo, userName)) {
            reply(1003);
            return;
        }
        const QByteArray image = QByteArray::fromStdString(req.files.begin()->second.content);
        if (image.size() > DemoProfiles::kMaxUploadBytes) {
            reply(1004);
            return;
        }
        if (!isPng(image) && !isJpeg(image)) {
            reply(1005);
            return;
        }
        DemoProfiles::setProfileImage(demo, QString::fromStdString(userName), image);
        reply(200);
    });

    server.Get("/services/user/account/forgetpassword.json", [&demo](const httplib::Request &req,
                                                                     httplib::Response &res) {
        const std::string userName = req.get_param_value("username");
        QJsonObject result{{QStringLiteral("code"), knownUser(demo, userName) ? 200 : 705}};
        // A pupil has no e-mail: the teacher resets the password.
        const QJsonObject detail = DemoUsers::userDetail(demo, QString::fromStdString(userName));
        if (knownUser(demo, userName) && detail.value(QStringLiteral("type")).toString() == QLatin1String("Learner"))
            result.insert(QStringLiteral("userSessionData"), QJsonObject{});
        DemoServer::replyJson(res, QJsonObject{{QStringLiteral("userAccSrvRes"), result}});
    });
}
