/*
 * Wraps ZipExtractor for one package and its top folder; the dry check and the real install build
 * their extractor the same way, so both judge by the same caps.
 */
#include "core/util/RuntimePackageInstaller.h"

#include <QFileInfo>

RuntimePackageInstaller::RuntimePackageInstaller(QString packagePath, QString topFolder)
    : m_packagePath(std::move(packagePath)), m_topFolder(std::move(topFolder))
{
}

ZipExtractor RuntimePackageInstaller::extractor() const
{
    ZipExtractor::Limits limits;
    limits.maxEntries = kMaxEntries;
    limits.maxUncompressedBytes = kMaxUncompressedBytes;
    return ZipExtractor(m_packagePath, limits);
}

Status RuntimePackageInstaller::check() const
{
    return extractor().check(m_topFolder);
}

Status RuntimePackageInstaller::install(const QString &destination) const
{
    // The rules are copied into locals so that the callback handed to the extractor holds its own
    // values and needs no pointer to this installer.
    const QStringList required = m_requiredFiles;
    const ZipExtractor::ContentCheck further = m_contentCheck;
    const QString top = m_topFolder;
    return extractor().extract(destination, m_topFolder, [required, further, top](const QString &unpacked) {
        for (const QString &path : required) {
            // The unpacker writes no links, so a plain file here is the package's own.
            const QFileInfo file(unpacked + QLatin1Char('/') + path);
            // isFile() follows links and is true for a link to a file, hence the separate link
            // test.
            if (!file.isFile() || file.isSymLink())
                return Status::failure(
                    ZipExtractor::Refused,
                    QStringLiteral("Package refused: no file \"%1\"").arg(top.isEmpty() ? path : top + u'/' + path));
        }
        // An unset content check is an empty std::function, which must not be called.
        return further ? further(unpacked) : Status::success();
    });
}
