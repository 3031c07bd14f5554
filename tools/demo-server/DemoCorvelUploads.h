#pragma once

#include "DemoServer.h"

#include <QString>
#include <QVariantList>

// What the demo Corvel storage received (routes/CorvelUploadRoutes.cpp).
namespace DemoCorvelUploads {

inline const QString kUploadPath = QStringLiteral("/api/Buckets/base/upload");

// The uploads kept, oldest first: maps of "bucket", "fileName", "contentType", "size".
inline QVariantList uploads(DemoServer &demo)
{
    return demo.state().value(QStringLiteral("corvel.uploads")).toList();
}
// Uploads are answered 200 with an HTML page (true) or with the JSON reply.
inline void setHtmlReply(DemoServer &demo, bool html)
{
    demo.state().setValue(QStringLiteral("corvel.htmlReply"), html);
}
// Where an upload is kept.
inline QString keptFile(DemoServer &demo, const QString &name)
{
    return demo.dataDir() + QStringLiteral("/corvel-files/") + name;
}

} // namespace DemoCorvelUploads
