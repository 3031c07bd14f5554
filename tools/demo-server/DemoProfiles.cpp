/*
 * Keeps profile pictures and the description of the last upload as variant maps in the server's
 * state, under two fixed keys. Pictures share one map from user name to bytes, so a change
 * rewrites that map; an upload is a map of its own that each new one replaces.
 */
#include "DemoProfiles.h"

#include "DemoServer.h"

#include <QVariantMap>

namespace {
const QString kImages = QStringLiteral("profiles/images");
const QString kLastUpload = QStringLiteral("profiles/lastUpload");
} // namespace

namespace DemoProfiles {

QByteArray profileImage(DemoServer &demo, const QString &userName)
{
    return demo.state().value(kImages).toMap().value(userName).toByteArray();
}

void setProfileImage(DemoServer &demo, const QString &userName, const QByteArray &image)
{
    demo.state().with([&](QVariantMap &values) {
        QVariantMap images = values.value(kImages).toMap();
        // An empty image deletes the user's entry, so "no picture" has one form and reads back as
        // an empty array.
        if (image.isEmpty())
            images.remove(userName);
        else
            images.insert(userName, image);
        values.insert(kImages, images);
    });
}

Upload lastUpload(DemoServer &demo)
{
    // A field that is not in the map reads as an empty string or 0, so the names here must match
    // those in setLastUpload().
    const QVariantMap map = demo.state().value(kLastUpload).toMap();
    Upload upload;
    upload.fieldName = map.value(QStringLiteral("fieldName")).toString();
    upload.fileName = map.value(QStringLiteral("fileName")).toString();
    upload.contentType = map.value(QStringLiteral("contentType")).toString();
    upload.size = map.value(QStringLiteral("size")).toLongLong();
    upload.partCount = map.value(QStringLiteral("partCount")).toInt();
    return upload;
}

void setLastUpload(DemoServer &demo, const Upload &upload)
{
    demo.state().setValue(kLastUpload, QVariantMap{{QStringLiteral("fieldName"), upload.fieldName},
                                                   {QStringLiteral("fileName"), upload.fileName},
                                                   {QStringLiteral("contentType"), upload.contentType},
                                                   {QStringLiteral("size"), qlonglong(upload.size)},
                                                   {QStringLiteral("partCount"), upload.partCount}});
}

} // namespace DemoProfiles
