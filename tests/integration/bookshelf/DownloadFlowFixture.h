#pragma once

#include "DemoCatalogue.h"
#include "DemoServer.h"
#include "DemoTenant.h"
#include "core/app/AppSetup.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/ProductState.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/SessionDependencies.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/ui/PresentationStack.h"
#include "platform/Reachability.h"
#include "platform/ZipExtractor.h"
#include "support/RecordingScreens.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"
#include "support/TestThreadDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

// A clean account against an in-process demo tenant, with a recording library
// screen on top.
class DownloadFlowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(TestSupport::startAccountAgainst(demo.server(), true, &error)) << error.toStdString();
        SessionState::shared().setStrAppName(QStringLiteral("Dodizi"));
        BookshelfManager::releaseSingletonInstance();
        bookshelf = BookshelfManager::singletonInstance();
        library = new RecordingScreen(ScreenKind::Library, {}, &screens);
        PresentationStack::shared().append(library);
    }

    void TearDown() override
    {
        Reachability::setForcedOffline(false);
        PresentationStack::shared().clear();
        settleQueues();
        resetSessionDependencies();
        BookshelfManager::releaseSingletonInstance();
        TestSupport::clearBundleOverlay();
    }

    void settleQueues()
    {
        for (SerialQueue *queue : Queues::shared().all())
            queue->drain();
        TestSupport::processMainQueue();
    }

    // The archive run that a content-not-found alert starts (its work begins a
    // second later) has emptied the archive list; then every queue settles.
    bool waitForArchiveRun()
    {
        const bool ended =
            TestSupport::runMainUntil([this] { return bookshelf->arrArchiveEBooks().get().isEmpty(); }, 10000);
        settleQueues();
        return ended;
    }

    // The demo catalogue's entry of the product made into its record and row.
    void addCatalogueProduct(const QString &id)
    {
        const auto entry = DemoCatalogue::entry(demo.server(), id);
        ASSERT_TRUE(entry) << id.toStdString();
        bookshelf->records().setBookShelfProductsDataWithValue(entry->toVariantMap(), id);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return bookshelf->bookShelfProductsData().get().contains(id); }));
        settleQueues();
    }

    // The reports the demo configuration host received, parsed, oldest first.
    QList<QVariantMap> reports()
    {
        QList<QVariantMap> parsed;
        for (const QString &body : demo->state().value(QStringLiteral("downloadReports")).toStringList())
            parsed.append(QJsonDocument::fromJson(body.toUtf8()).object().toVariantMap());
        return parsed;
    }

    QStringList alertMessages() const { return ui.alertMessages(); }

    // Unpacked: ready in the record, its folder there and its package gone.
    bool isUnpacked(const QString &id)
    {
        return flag(id, "isProductExtracted") == QLatin1String("true") &&
               QFileInfo(contentFolder() + QLatin1Char('/') + id).isDir() &&
               !QFileInfo::exists(contentFolder() + QLatin1Char('/') + id + QStringLiteral(".zip"));
    }
    // The tree of the package the demo server sent for the product, unpacked
    // on its own; empty when it does not unpack.
    QMap<QString, QString> servedTree(const QString &id)
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/') + id;
        const QString served = demo->dataDir() + QStringLiteral("/packages/") + id + QStringLiteral(".zip");
        if (!ZipExtractor(served).extract(folder, id).ok())
            return {};
        return tree(folder);
    }

    // Reader-theme requests the demo server had since its counts were reset.
    int themeRequests()
    {
        return demo.server().requestCount(QStringLiteral("/product/downloadReaderThemejsonAndAssets.htm"));
    }

    // The product's record made afresh from its catalogue entry (row included).
    void resetToCatalogue(const QString &id)
    {
        bookshelf->bookShelfProductsData().modify([&](auto &records) { records.remove(id); });
        bookshelf->downloads().removeProductDownloadCounter(id);
        addCatalogueProduct(id);
    }

    // The product's catalogue entry downloads the package served under packageId.
    void servePackageAs(const QString &id, int packageId)
    {
        DemoCatalogue::setEntryValue(demo.server(), id, QStringLiteral("downloadPath"),
                                     QString(demo->baseUrl() + QStringLiteral("/packages/%1.zip").arg(packageId)));
    }

    ProductRecord productRecord(const QString &id) { return bookshelf->bookShelfProductsData().get().value(id); }
    QString flag(const QString &id, const char *key) { return ProductRecords::text(productRecord(id), key); }
    QString rowValue(const QString &id, const char *column)
    {
        return onTestThread([&] { return DatabaseConnect::getProductsDataFromProductTableForProduct(id); })
            .value(QString::fromLatin1(column))
            .toString();
    }
    // Not downloaded: a click starts a download, in the record and in its row.
    bool isNotDownloaded(const QString &id)
    {
        return ProductState::tapAction(productRecord(id)) == ProductState::TapAction::Start &&
               rowValue(id, "isProductDownloaded") == QLatin1String("false") &&
               rowValue(id, "isProductExtracted") != QLatin1String("true");
    }
    static QString contentFolder() { return DataFolders::shared().productDownloadPath(); }

    // Every entry under root (hidden ones and links included, links never
    // followed) with its kind and, for a file, a digest of its bytes; paths
    // relative to root, those starting with one of skip left out.
    static QMap<QString, QString> tree(const QString &root, const QStringList &skip = {})
    {
        QMap<QString, QString> entries;
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = path.mid(root.size() + 1);
            if (std::any_of(skip.cbegin(), skip.cend(), [&](const QString &prefix) {
                    return relative == prefix || relative.startsWith(prefix + QLatin1Char('/'));
                }))
                continue;
            const QFileInfo info(path);
            if (info.isSymLink()) {
                entries.insert(relative, QStringLiteral("link ") + info.symLinkTarget());
            } else if (info.isDir()) {
                entries.insert(relative, QStringLiteral("folder"));
            } else {
                QFile file(path);
                file.open(QIODevice::ReadOnly);
                entries.insert(
                    relative,
                    QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex()));
            }
        }
        return entries;
    }

    DemoServerScope demo;
    RecordingUi ui;
    QObject screens;
    RecordingScreen *library = nullptr;
    std::shared_ptr<BookshelfManager> bookshelf;
};
