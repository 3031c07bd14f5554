/*
 * Lays out product files for tests under the download path held by the shared DataFolders. place()
 * sets that path, and the other functions read it anew on each call, so it has to run first.
 */
#include "support/ProductFolders.h"

#include "core/state/DataFolders.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace ProductFolders {

void place(const QString &data)
{
    DataFolders::shared().setDataDownloadPath(data);
    DataFolders::shared().setProductDownloadPath(data + QStringLiteral("/content/en"));
}

QString folder(const QString &id)
{
    return DataFolders::shared().productDownloadPath() + QLatin1Char('/') + id;
}

QString write(const QString &id, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(folder(id));
    QFile file(folder(id) + QLatin1Char('/') + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << file.fileName().toStdString();
    file.write(bytes);
    return file.fileName();
}

QString copySample(const QString &id, const char *extension)
{
    QDir().mkpath(folder(id));
    const QString target = folder(id) + QLatin1Char('/') + id + QLatin1Char('.') + QLatin1String(extension);
    // QFile::copy does not overwrite an existing file, so an older copy would make it fail.
    QFile::remove(target);
    const bool copied = QFile::copy(QStringLiteral(DEMO_MEDIA_DIR "/sample.") + QLatin1String(extension), target);
    EXPECT_TRUE(copied) << target.toStdString();
    return copied ? target : QString();
}

} // namespace ProductFolders
