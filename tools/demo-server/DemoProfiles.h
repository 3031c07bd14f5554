#pragma once

#include <QByteArray>
#include <QString>

class DemoServer;

// The users' profile pictures and the last picture upload the server took,
// kept in the server's state so tests can set and read them.
namespace DemoProfiles {

// Over this the upload is refused with 1004 (our limit).
constexpr qsizetype kMaxUploadBytes = 1024 * 1024;

// The user's picture as stored (any image bytes); empty when the user has none.
QByteArray profileImage(DemoServer &demo, const QString &userName);
void setProfileImage(DemoServer &demo, const QString &userName, const QByteArray &image);

// The one file part of the last upload: its field name, file name, content type and size.
struct Upload
{
    QString fieldName;
    QString fileName;
    QString contentType;
    qsizetype size = 0;
    int partCount = 0;
};
Upload lastUpload(DemoServer &demo);
void setLastUpload(DemoServer &demo, const Upload &upload);

} // namespace DemoProfiles
