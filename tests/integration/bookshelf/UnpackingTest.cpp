// A click on a product through download and unpacking to a product ready to
// open, and damaged packages that never land.
#include "DownloadFlowFixture.h"
#include "support/TestText.h"
#include "support/TestThreadDatabase.h"

#include "DemoCatalogue.h"
#include "core/bookshelf/ReaderThemesDownloadServices.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/state/DataFolders.h"
#include "core/util/LocalizedStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// CRC-32 as zip files use it, worked out bit by bit without a table: the register starts as all
// ones and is inverted at the end. Empty data therefore gives 0. The checksum has to be right, or
// an unpacker could turn a package down for its checksum rather than for the damage a test put
// there.
quint32 crc32Of(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        // The cast keeps a byte of 0x80 or above from being sign-extended, which would flip the
        // upper 24 bits of the register too.
        crc ^= quint8(c);
        // 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in exactly when a 1 is shifted out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the lowest bytes of the value, least significant first, as zip demands on any host.
// put(out, 0x04034b50, 4) appends 50 4b 03 04, which starts with "PK". Higher bytes are dropped
// silently, so a value put into two bytes must stay below 65536.
void put(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// A zip of stored entries, names taken as they are.
QByteArray storedZip(const QList<QPair<QByteArray, QByteArray>> &entries)
{
    // One pass fills both: out takes each local header with its data, directory the matching
    // central record, which needs that header's offset. The directory can only be appended after
    // the last entry.
    QByteArray out, directory;
    for (const auto &[name, data] : entries) {
        // The offset is read before anything of this entry is appended, so it points at the
        // header's signature. A first entry with a 12-byte name and 20 bytes of data puts the
        // second at 30 + 12 + 20 = 62.
        const quint32 crc = crc32Of(data), offset = quint32(out.size()), size = quint32(data.size());
        put(out, 0x04034b50, 4);
        for (quint32 v : {10u, 0u, 0u, 0u, 0u})
            put(out, v, 2);
        // Stored data is not compressed, so the compressed and the uncompressed size are the same
        // number.
        put(out, crc, 4), put(out, size, 4), put(out, size, 4);
        put(out, quint32(name.size()), 2), put(out, 0, 2);
        out.append(name).append(data);
        put(directory, 0x02014b50, 4);
        // Unlike the local header, the central record starts with two versions, the one that made
        // it and the one needed; flags, method, time and date follow as zeros.
        for (quint32 v : {20u, 10u, 0u, 0u, 0u, 0u})
            put(directory, v, 2);
        put(directory, crc, 4), put(directory, size, 4), put(directory, size, 4);
        for (quint32 v : {quint32(name.size()), 0u, 0u, 0u, 0u})
            put(directory, v, 2);
        put(directory, 0, 4), put(directory, offset, 4);
        directory.append(name);
    }
    // Taken before the directory is appended: the end record names the place where the directory
    // begins.
    const quint32 start = quint32(out.size());
    out.append(directory);
    put(out, 0x06054b50, 4);
    // Two disk numbers, then the entry count twice, for this disk and for the whole archive, which
    // are equal in an archive of one part.
    for (quint32 v : {0u, 0u, quint32(entries.size()), quint32(entries.size())})
        put(out, v, 2);
    put(out, quint32(directory.size()), 4), put(out, start, 4), put(out, 0, 2);
    return out;
}

// Puts packages of known bytes through the unpacking, either downloaded by a click or written to
// the content folder and handed over directly. Tests wait on the in-memory record, then settle the
// queues before they look at files, alerts and messages.
class Unpacking : public DownloadFlowFixture
{
protected:
    void SetUp() override
    {
        DownloadFlowFixture::SetUp();
        DemoCatalogue::setSize(demo.server(), 20, {});
        SessionState::shared().setStrToken(s("demo-token"));
    }
    // The theme service's state outlives a single test, so it is reset here, before the base
    // fixture takes down what it set up.
    void TearDown() override
    {
        ReaderThemesDownloadServices::resetForTesting();
        DownloadFlowFixture::TearDown();
    }
    void addProduct(const QString &id) { addCatalogueProduct(id); }
    QString flag(const QString &id, const char *key)
    {
        return ProductRecords::text(bookshelf->bookShelfProductsData().get().value(id), key);
    }
    QString content() const { return DataFolders::shared().productDownloadPath(); }
    // Product 101 with a one-page package on disk, handed over once.
    void unpackOnePagePackage()
    {
        addProduct(s("101"));
        QFile package(content() + s("/101.zip"));
        // A failed assertion leaves this helper only. The calling test runs on and then stops at
        // its own wait for the extracted flag.
        ASSERT_TRUE(package.open(QIODevice::WriteOnly));
        package.write(storedZip({{"101/index.html", "<p/>"}}));
        package.close();
        // The package is closed first, so that its buffered bytes are on disk when the unpacking
        // opens it.
        bookshelf->unZipEBook(s("101"));
    }
};

} // namespace

TEST_F(Unpacking, AClickEndsInAnUnpackedProductReadyToOpen)
{
    const QString id = s("101");
    addProduct(id);
    bookshelf->onClickProductThumbnail(id, 0);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return flag(id, "isProductExtracted") == s("true"); }, 15000));
    settleQueues();
    EXPECT_EQ(flag(id, "isArchived"), s("false"));
    EXPECT_EQ(flag(id, "isProductDownloaded"), s("true"));
    // The row is checked besides the record: the flags must have reached the database too, not
    // just the model in memory.
    const QVariantMap row =
        onTestThread([&] { return DatabaseConnect::getProductsDataFromProductTableForProduct(id); });
    EXPECT_EQ(row.value(s("isProductExtracted")).toString(), s("true"));
    EXPECT_EQ(row.value(s("isArchived")).toString(), s("false"));
    EXPECT_FALSE(QFileInfo::exists(content() + s("/101.zip")));
    EXPECT_TRUE(QFileInfo(content() + s("/101/index.html")).isFile());
    EXPECT_TRUE(QFileInfo(content() + s("/101/pages/page-01.html")).isFile());
    EXPECT_TRUE(bookshelf->dicPreprocessingMessage().get().isEmpty());
    EXPECT_TRUE(ui.alertRequests.isEmpty());
}

// A synchronisation's recovery can hand over a package whose unpacking the
// download's finish already started: the second hand-over is ignored rather
// than finding the package gone and reporting the content missing.
TEST_F(Unpacking, APackageHandedOverTwiceIsUnpackedOnce)
{
    const QString id = s("101");
    unpackOnePagePackage();
    // The main loop does not turn between the helper's hand-over and this one, so the main thread
    // cannot yet have dealt with the end of the first.
    bookshelf->unZipEBook(id);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return flag(id, "isProductExtracted") == s("true"); }, 15000));
    settleQueues();
    EXPECT_TRUE(ui.alertRequests.isEmpty());
    EXPECT_TRUE(bookshelf->arrArchiveEBooks().get().isEmpty());
    EXPECT_TRUE(QFileInfo(content() + s("/101/index.html")).isFile());

    // Once it has ended, the product can be handed over again.
    QFile package(content() + s("/101.zip"));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write(storedZip({{"101/index.html", "<p>again</p>"}}));
    package.close();
    bookshelf->unZipEBook(id);
    // The extracted flag is still "true" from the first round and would end a wait at once. The
    // package's disappearance is what shows that this second unpacking ran.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !QFileInfo::exists(package.fileName()); }, 15000));
    settleQueues();
    EXPECT_TRUE(ui.alertRequests.isEmpty());
}

// A kill during an unpacking leaves its staging folder beside the products;
// the start and the next unpacking remove it (and only names of ours, never
// through a link).
TEST_F(Unpacking, StagingLeftByAStoppedUnpackingGoesAtStartAndBeforeTheNextUnpack)
{
    // Leaves a folder with a page one level down, so that removing it takes a recursive delete and
    // not just a plain rmdir.
    const auto leave = [&](const QString &name) {
        ASSERT_TRUE(QDir().mkpath(content() + s("/") + name + s("/pages")));
        QFile page(content() + s("/") + name + s("/pages/page.html"));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<p/>");
    };
    // exists() follows a link and is false when its target is gone; the isSymLink() test still
    // reports such a link as present.
    const auto present = [&](const QString &name) {
        const QFileInfo info(content() + s("/") + name);
        return info.exists() || info.isSymLink();
    };
    QTemporaryDir outside;
    QFile kept(outside.filePath(s("keep.txt")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    // The number is 2^48 - 1, so a name check that read the digits as a 32-bit integer would miss
    // this folder.
    leave(s(".unpacking-281474976710655"));
    leave(s(".replaced-12"));
    // The link has a staging name but leads to a folder elsewhere. The link itself must go while
    // keep.txt behind it stays, so the removal may not descend into the target.
    ASSERT_TRUE(QFile::link(outside.path(), content() + s("/.unpacking-99")));
    // Near misses that must survive: no digits, a letter after the digits, no leading dot, and a
    // plain product folder.
    for (const char *ours : {".unpacking-", ".unpacking-1x", "unpacking-1", "102"})
        leave(s(ours));

    // The list is empty, so nothing is unpacked and the removal checked below comes from the start
    // itself.
    bookshelf->startUnzippingProcess({});
    settleQueues();
    EXPECT_FALSE(present(s(".unpacking-281474976710655")));
    EXPECT_FALSE(present(s(".replaced-12")));
    EXPECT_FALSE(present(s(".unpacking-99")));
    EXPECT_TRUE(QFileInfo::exists(kept.fileName()));
    for (const char *other : {".unpacking-", ".unpacking-1x", "unpacking-1", "102"})
        EXPECT_TRUE(present(s(other))) << other;

    // Made after the start has swept, so that only the unpacking handed over next can remove it.
    leave(s(".unpacking-7"));
    const QString id = s("101");
    unpackOnePagePackage();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return flag(id, "isProductExtracted") == s("true"); }, 15000));
    settleQueues();
    EXPECT_FALSE(present(s(".unpacking-7")));
    EXPECT_TRUE(QFileInfo(content() + s("/101/index.html")).isFile());
}

TEST_F(Unpacking, ADamagedOrHostilePackageNeverLands)
{
    // This archive is 262 bytes long: 116 of entries, 124 of directory and 22 of end record. Its
    // first half, 131 bytes, holds both entries whole but stops 15 bytes into the directory, so
    // the truncated case has no end record.
    const QByteArray good = storedZip({{"101/mimetype", "application/epub+zip"}, {"101/OEBPS/index.html", "<p/>"}});
    const struct
    {
        const char *name;
        QByteArray package;
    } cases[] = {
        {"truncated", good.left(good.size() / 2)},
        {"entry outside", storedZip({{"101/mimetype", "x"}, {"../x", "escaped"}, {"101/../../y", "escaped"}})},
        {"other top folder", storedZip({{"102/mimetype", "x"}})},
    };
    const QString id = s("101");
    const QString serverFile = demo->dataDir() + s("/packages/101.zip");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(serverFile).absolutePath()));
    // The wording depends on the kind of user, which this test does not set, so either message is
    // accepted.
    const QStringList notFound{CustomLocalizedString("ID_CONTENT_NOT_FOUND_MSG_LEARNER"),
                               CustomLocalizedString("ID_CONTENT_NOT_FOUND_MSG_TEACHER")};
    for (const auto &c : cases) {
        // Each case starts from the catalogue's record.
        bookshelf->bookShelfProductsData().modify([&](auto &records) { records.remove(id); });
        // The counter of the case before is dropped along with its record, so that each click
        // starts a first download.
        bookshelf->downloads().removeProductDownloadCounter(id);
        addProduct(id);
        QFile file(serverFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.package);
        file.close();
        ui.alertRequests.clear();

        bookshelf->onClickProductThumbnail(id, 0);
        // The alert shows that the failure was noticed, and waiting for the archive run after it
        // lets the flags and the folder reach their final state before they are checked.
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return !ui.alertRequests.isEmpty(); }, 15000)) << c.name;
        ASSERT_TRUE(waitForArchiveRun()) << c.name;
        EXPECT_NE(flag(id, "isProductExtracted"), s("true")) << c.name;
        EXPECT_NE(flag(id, "isProductDownloading"), s("true")) << c.name;
        ASSERT_EQ(alertMessages().size(), 1) << c.name;
        EXPECT_TRUE(notFound.contains(alertMessages().first())) << c.name;
        EXPECT_FALSE(QFileInfo::exists(content() + s("/101"))) << c.name;
        // Unpacked inside a staging folder, "../x" and "101/../../y" would both come out directly
        // in the content folder. Unpacked straight into the content folder, "../x" would come out
        // one level above it. Hence the places looked at here.
        EXPECT_FALSE(QFileInfo::exists(content() + s("/x"))) << c.name;
        EXPECT_FALSE(QFileInfo::exists(content() + s("/../x"))) << c.name;
        EXPECT_FALSE(QFileInfo::exists(content() + s("/y"))) << c.name;
        EXPECT_FALSE(QFileInfo::exists(content() + s("/102"))) << c.name;
        // No staging folder is left behind.
        EXPECT_TRUE(QDir(content())
                        .entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)
                        .filter(QRegularExpression(s("^\\.")))
                        .isEmpty())
            << c.name;
        EXPECT_TRUE(bookshelf->dicPreprocessingMessage().get().isEmpty()) << c.name;
    }
}

TEST_F(Unpacking, AReaderBookShowsBothStagesAndHandsItsMissingThemeOver)
{
    const QString id = s("101");
    const QString themePath = s("/product/downloadReaderThemejsonAndAssets.htm");
    DemoCatalogue::setEntryValue(demo.server(), id, s("readerThemeId"), s("t1"));
    addProduct(id);
    // The reader engine compared in any case; the type decides the theme hand-off exactly.
    const struct
    {
        const char *type;
        int themeRequests;
    } cases[] = {{"EBook", 0}, {"ebook", 1}};
    for (const auto &c : cases) {
        bookshelf->bookShelfProductsData().modify([&](auto &records) { records.remove(id); });
        bookshelf->downloads().removeProductDownloadCounter(id);
        addProduct(id);
        bookshelf->bookShelfProductsData().modify([&](auto &records) {
            records[id].insert(s("productType"), s(c.type));
            records[id].insert(s("renderMetadata"), s("OSTREL"));
        });
        // The unpacking is expected to take this number over as its own session: the secondary id
        // is compared with 77 once the product is ready.
        bookshelf->setPrimaryPreProcessingSessionID(77);
        library->events.clear();
        demo->resetRequestCounts();

        bookshelf->onClickProductThumbnail(id, 0);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return flag(id, "isProductExtracted") == s("true"); }, 15000))
            << c.type;
        // A missing theme is listed by the finishing step, once it has read the theme's row, and fetched.
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return demo->requestCount(themePath) == c.themeRequests; }, 15000))
            << c.type;
        // The theme must have left the list before the next round, or its download could still be
        // running when the record is replaced.
        ASSERT_TRUE(
            TestSupport::runMainUntil([&] { return bookshelf->arrReaderThemesDownloading().get().isEmpty(); }, 15000));
        settleQueues();
        // Stage 1, stage 2, cleared: three message refreshes of the tile, in that order.
        EXPECT_EQ(library->events.filter(s("message:")).size(), 3) << c.type;
        EXPECT_TRUE(bookshelf->dicPreprocessingMessage().get().isEmpty()) << c.type;
        EXPECT_EQ(bookshelf->unpacking().secondryPreProcessingSessionID(), 77u) << c.type;
        // Counted again after settling. For "EBook" the wait above is met at once, since the count
        // is already 0, so a late, unwanted request would show up only here.
        EXPECT_EQ(demo->requestCount(themePath), c.themeRequests) << c.type;
        EXPECT_TRUE(QFileInfo(content() + s("/101/index.html")).isFile()) << c.type;
    }
    // The guard: the preprocessing belongs to the signed-in user's session only.
    SessionState::shared().setIsUserLoggedIn(true);
    // The last round left the secondary id at 77, equal to the primary one, so being signed in is
    // enough. Then 5 differs from 77 and stops the work, 0 counts as no session and lets it go on,
    // and signing out stops it even with 0.
    EXPECT_TRUE(bookshelf->unpacking().shouldContinuePreprocessingOperations());
    bookshelf->setSecondryPreProcessingSessionID(5);
    EXPECT_FALSE(bookshelf->unpacking().shouldContinuePreprocessingOperations());
    bookshelf->setSecondryPreProcessingSessionID(0);
    EXPECT_TRUE(bookshelf->unpacking().shouldContinuePreprocessingOperations());
    SessionState::shared().setIsUserLoggedIn(false);
    EXPECT_FALSE(bookshelf->unpacking().shouldContinuePreprocessingOperations());
}

// A reader book that names no theme (or whose theme cannot be requested)
// waits for no theme: the detail screen showing it is told it is unpacked,
// on either unpacking path.
TEST_F(Unpacking, AReaderBookWithoutAThemeTellsItsDetailScreenItIsReady)
{
    const QString id = s("101");
    const QString themePath = s("/product/downloadReaderThemejsonAndAssets.htm");
    // The demo book names theme "t1": here the tenant sends it without one.
    DemoCatalogue::setEntryValue(demo.server(), id, s("readerThemeId"), QJsonValue(QString()));
    // One reader for each unpacking path. The folder and the record are cleared every round, so
    // the second reader cannot pass on what the first one left.
    for (const char *reader : {"OSTREL", "pdf"}) {
        SCOPED_TRACE(reader);
        bookshelf->bookShelfProductsData().modify([&](auto &records) { records.remove(id); });
        bookshelf->downloads().removeProductDownloadCounter(id);
        QDir(content() + s("/101")).removeRecursively();
        addProduct(id);
        bookshelf->bookShelfProductsData().modify([&](auto &records) {
            records[id].insert(s("productType"), s("ebook"));
            records[id].insert(s("renderMetadata"), s(reader));
            records[id].insert(s("readerThemeId"), QString());
        });
        // The screen of the round before is taken off, so the new one is the only detail screen
        // that can be told.
        PresentationStack::shared().clear();
        auto *detail = new RecordingScreen(ScreenKind::ProductDetail, id, &screens);
        PresentationStack::shared().append(detail);
        demo->resetRequestCounts();

        bookshelf->onClickProductThumbnail(id, 0);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return flag(id, "isProductExtracted") == s("true"); }, 15000));
        // Waited for separately, because the event may come after the flag has changed. On failure
        // the events that did arrive are printed.
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return detail->events.contains(s("unzipped")); }, 10000))
            << detail->events.join(QLatin1Char(' ')).toStdString();
        settleQueues();
        EXPECT_TRUE(bookshelf->arrReaderThemesDownloading().get().isEmpty());
        EXPECT_EQ(demo->requestCount(themePath), 0);
    }
}
