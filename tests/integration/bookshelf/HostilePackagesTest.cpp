// Hostile and damaged packages of a reader book, downloaded from the demo
// tenant or laid in the content folder as if downloaded: none lands, the
// user is told, the product goes back to not downloaded, and nothing outside
// the product's own folder changes.
#include "DownloadFlowFixture.h"
#include "support/TestText.h"
#include "support/TestThreadDatabase.h"

#include "DemoSampleLibrary.h"
#include "core/services/UtilityNetwork.h"
#include "core/state/SettingsStore.h"
#include "core/util/LocalizedStrings.h"
#include "routes/PackageRoutes.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

using DemoSampleLibrary::Hostile;

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

using TestSupport::readFile;

// What lies at a path outside the test's own folders, to compare later.
QString stateOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return s("missing");
    return s("%1 %2 %3").arg(info.isSymLink()).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

constexpr Hostile kAll[] = {Hostile::Truncated,       Hostile::CrcMismatch,     Hostile::NoTopFolder,
                            Hostile::OtherProduct,    Hostile::ParentTraversal, Hostile::AbsoluteName,
                            Hostile::Backslash,       Hostile::Symlink,         Hostile::TooManyEntries,
                            Hostile::InflatesPastSize};

class HostilePackages : public DownloadFlowFixture
{
protected:
    void SetUp() override
    {
        DownloadFlowFixture::SetUp();
        DemoCatalogue::setSize(demo.server(), 20, {});
        SessionState::shared().setStrToken(s("demo-token"));
        ASSERT_TRUE(canaries.isValid());
        // Product 102 is on disk already; the traversal target beside the
        // content folder holds a canary.
        ASSERT_TRUE(QDir().mkpath(contentFolder() + s("/102")));
        ASSERT_TRUE(writeFile(contentFolder() + s("/102/index.html"), "product 102\n"));
        ASSERT_TRUE(writeFile(traversalTarget(), "canary\n"));
        ASSERT_TRUE(writeFile(absoluteTarget(), "canary\n"));
    }

    QString id() const { return QString::number(DemoPackages::kHostileProductId); }
    static QString traversalTarget() { return contentFolder() + s("/../x"); }
    // Where the absolute name of a package made here points.
    QString absoluteTarget() const { return canaries.path() + s("/abs"); }
    // The content folder's parent: the product folders' folder and its neighbours.
    static QString contentRoot() { return QFileInfo(contentFolder() + s("/..")).canonicalFilePath(); }

    void setStudent(bool student)
    {
        SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_TYPE"),
                                                          student ? CustomLocalizedString("ID_USER_LEARNER_TYPE")
                                                                  : CustomLocalizedString("ID_USER_TEACHER_TYPE"));
        ASSERT_EQ(Utility::isUserTypeStudent(), student);
    }

    // Starts the case's unpacking; the rest of the case is the same for both ways in.
    void runCases(const std::function<void(Hostile)> &start)
    {
        const QStringList skip{s("en/") + id(), s("en/") + id() + s(".zip")};
        const QString systemTarget = QString::fromLatin1(DemoSampleLibrary::kAbsoluteName);
        bool student = false;
        for (const Hostile kind : kAll) {
            const char *name = DemoSampleLibrary::hostileName(kind);
            student = !student;
            setStudent(student);
            resetToCatalogue(id());
            ui.alertRequests.clear();
            const QMap<QString, QString> before = tree(contentRoot(), skip);
            const QString systemBefore = stateOf(systemTarget);

            start(kind);
            // A package of more than 100,000 entries is read to its end first: over 20 s on two loaded cores.
            ASSERT_TRUE(TestSupport::runMainUntil([&] { return !ui.alertRequests.isEmpty(); }, 60000)) << name;
            // The product goes back to not downloaded when its archive has run.
            EXPECT_TRUE(TestSupport::runMainUntil([&] { return isNotDownloaded(id()); }, 4000)) << name;
            settleQueues();

            const QString expected = CustomLocalizedString(student ? "ID_CONTENT_NOT_FOUND_MSG_LEARNER"
                                                                   : "ID_CONTENT_NOT_FOUND_MSG_TEACHER");
            EXPECT_EQ(alertMessages(), QStringList{expected}) << name;
            EXPECT_NE(flag(id(), "isProductExtracted"), s("true")) << name;
            EXPECT_NE(rowValue(id(), "isProductExtracted"), s("true")) << name;
            EXPECT_FALSE(bookshelf->dicPreprocessingMessage().get().contains(id())) << name;
            EXPECT_FALSE(QFileInfo::exists(contentFolder() + QLatin1Char('/') + id())) << name;
            EXPECT_FALSE(QFileInfo::exists(contentFolder() + QLatin1Char('/') + id() + s(".zip"))) << name;
            // Nothing else changed: no staging folder, no link, no stray
            // file; 102 and the canaries as they were.
            EXPECT_EQ(tree(contentRoot(), skip), before) << name;
            EXPECT_EQ(readFile(traversalTarget()), QByteArray("canary\n")) << name;
            EXPECT_EQ(readFile(absoluteTarget()), QByteArray("canary\n")) << name;
            EXPECT_EQ(readFile(contentFolder() + s("/102/index.html")), QByteArray("product 102\n")) << name;
            EXPECT_EQ(stateOf(systemTarget), systemBefore) << name;

            // What the archive would remove, so that the next case starts clean.
            QDir(contentFolder() + QLatin1Char('/') + id()).removeRecursively();
            QFile::remove(contentFolder() + QLatin1Char('/') + id() + s(".zip"));
        }
    }

    QTemporaryDir canaries;
};

} // namespace

TEST_F(HostilePackages, DownloadedNoneLandsNorIsReported)
{
    runCases([&](Hostile kind) {
        servePackageAs(id(), DemoPackages::reservedId(kind));
        resetToCatalogue(id());
        bookshelf->onClickProductThumbnail(id(), 0);
    });
    // The product's own package then: it is ready, and the only one the server hears of.
    servePackageAs(id(), DemoPackages::kHostileProductId);
    resetToCatalogue(id());
    ui.alertRequests.clear();
    bookshelf->onClickProductThumbnail(id(), 0);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return flag(id(), "isProductExtracted") == s("true"); }, 20000));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !reports().isEmpty(); }, 10000));
    settleQueues();
    ASSERT_EQ(reports().size(), 1);
    EXPECT_EQ(reports().first().value(s("object")).toMap().value(s("productId")), id());
}

TEST_F(HostilePackages, LaidInTheContentFolderNoneLands)
{
    runCases([&](Hostile kind) {
        // As a finished download leaves it: the package in place, the record downloaded.
        ASSERT_TRUE(DemoSampleLibrary::writeHostilePackage(contentFolder() + QLatin1Char('/') + id() + s(".zip"), kind,
                                                           id(), QFile::encodeName(absoluteTarget())));
        ProductRecord downloaded = productRecord(id());
        ProductState::markDownloaded(downloaded);
        bookshelf->bookShelfProductsData().modify([&](auto &records) { records.insert(id(), downloaded); });
        onTestThread([&] { return DatabaseConnect::updateDataToProductTable(downloaded); });
        bookshelf->unZipEBook(id());
    });
}
