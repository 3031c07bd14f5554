/*
 * Reads the version of the reader engine and installs a new engine package through
 * RuntimePackageInstaller, which is told the files a package needs and given a check on its
 * content.
 */
#include "core/util/ReaderEnginePackage.h"

#include "core/util/RuntimePackageInstaller.h"
#include "platform/XmlDictionary.h"

#include <QVariant>

namespace {

const QString kVersionFile = QStringLiteral("version.xml");

} // namespace

QString ReaderEnginePackage::versionInFile(const QString &path)
{
    const std::optional<QVariantMap> root = XmlDictionary::fromFile(path);
    const QVariant version = root ? root->value(QStringLiteral("VERSION")) : QVariant();
    // A VERSION that is absent or not plain text gives an empty string, which makes install()
    // refuse the package.
    return version.typeId() == QMetaType::QString ? version.toString() : QString();
}

QString ReaderEnginePackage::installedVersion(const QString &engineFolder)
{
    return versionInFile(engineFolder + QLatin1Char('/') + kVersionFile);
}

Status ReaderEnginePackage::install(const QString &package, const QString &engineFolder)
{
    RuntimePackageInstaller installer(package, engineName());
    installer.setRequiredFiles({kVersionFile, QStringLiteral("web/build/index.html")});
    installer.setContentCheck([](const QString &unpacked) {
        // The unpacked package is read just as an installed engine is, so both are judged on the
        // same terms.
        if (installedVersion(unpacked).isEmpty())
            return Status::failure(ZipExtractor::Refused,
                                   QStringLiteral("Package refused: no VERSION in its version file"));
        return Status::success();
    });
    return installer.install(engineFolder);
}
