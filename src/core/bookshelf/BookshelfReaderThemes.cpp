// Reader themes: the hand-over to the theme download, the unpacking into the
// themes folder, the swap that puts a new theme in place of the old one, the
// recorded version, the cancel and the synchronisation after a sign-in.
#include "core/bookshelf/BookshelfReaderThemes.h"

#include "core/bookshelf/BookshelfManager.h"

#include "core/bookshelf/BookshelfLog.h"
#include "core/bookshelf/ReaderThemesDownloadServices.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/WebServices.h"
#include "core/state/Queues.h"
#include "core/ui/BookshelfScreenEvents.h"
#include "core/util/ProductKind.h"
#include "core/util/SafePath.h"
#include "core/util/ValueText.h"
#include "platform/MainQueue.h"
#include "platform/ZipExtractor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace ProductRecordKeys;

namespace {

// These names are shared by the theme rows, the product records compared in syncReaderThemes and,
// for the version, the theme's version.json. A changed text here would stop them matching.
const QString kThemeIdKey = QStringLiteral("readerThemeId");
const QString kThemeVersionKey = QStringLiteral("readerThemeVersion");

// Removes a file, a link (never its target) or a folder with its content.
bool removeItem(const QString &path)
{
    const QFileInfo item(path);
    // exists() follows links and is false for a link whose target is gone, so the link test is
    // needed to remove such a link too. A path with nothing there counts as removed.
    if (!item.exists() && !item.isSymLink())
        return true;
    // isDir() is also true for a link to a folder. Without the second test the removal would go
    // into the linked folder.
    if (item.isDir() && !item.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

// True only for a real folder; a link to one does not count.
bool isFolder(const QString &path)
{
    const QFileInfo item(path);
    return item.isDir() && !item.isSymLink();
}

// Moves a folder in one step and reports failure with the system's reason in the log. The target
// name should be free, because a folder with content is not replaced; the swap below clears each
// target first.
bool renamePath(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    qCWarning(lcBookshelf, "%s", std::strerror(errno));
    return false;
}

} // namespace

BookshelfReaderThemes::BookshelfReaderThemes(BookshelfManager &owner, BookshelfStores &stores)
    : m_owner(owner), m_stores(stores)
{
}

// Returns true only when the download service accepted the request. Only then is the id listed as
// downloading, so a refused request leaves no entry that would block a later attempt in
// syncReaderThemes.
bool BookshelfReaderThemes::startReaderThemeDownloadingProcessWithProductData(const QString &themeId)
{
    if (!SafePath::isSafeThemeId(themeId)) {
        qCWarning(lcBookshelf) << "Reader theme not requested: not a theme id:" << themeId;
        return false;
    }
    const QString address = WebServices::singletonInstance()->strReaderThemeDownloadService().get();
    if (!ReaderThemesDownloadServices::sharedInstance().requestForReaderDownloading(address, themeId))
        return false;
    m_stores.themes.arrReaderThemesDownloading().modify([&](QStringList &ids) { ids.append(themeId); });
    return true;
}

void BookshelfReaderThemes::finishedDownloadReaderThemeZipFile(const QString &themeId)
{
    unZipReaderTheme(themeId);
}

// Unpacks on the unzip queue into a separate folder, so the theme in use is untouched until the
// swap on the main queue. The closure holds the bookshelf for the whole run. Every failure ends in
// readerThemeRefresh, which takes the id off the downloading list.
void BookshelfReaderThemes::unZipReaderTheme(const QString &themeId)
{
    const QString package = ReaderThemePaths::package(themeId);
    const QString unpackFolder = ReaderThemePaths::unpackFolder(themeId);
    if (package.isEmpty() || unpackFolder.isEmpty()) {
        qCWarning(lcBookshelf) << "Reader theme not unpacked: not a theme id, or no themes folder:" << themeId;
        readerThemeRefresh(themeId);
        return;
    }
    Queues::shared().autoUnzipQueue().async([self = m_owner.shared_from_this(), themeId, package, unpackFolder] {
        // What an earlier attempt left is never taken for this package.
        removeItem(unpackFolder);
        const Status status = ZipExtractor(package).extract(unpackFolder);
        if (!status.ok())
            qCWarning(lcBookshelf).noquote() << "Reader theme" << themeId << "not unpacked:" << status.message();
        // An extraction reported as good must also have left a real folder. On failure the package
        // stays on disk.
        if (!status.ok() || !isFolder(unpackFolder)) {
            MainQueue::async([self, themeId] { self->readerThemes().readerThemeRefresh(themeId); });
            return;
        }
        // The package goes only now, when its content is in the unpack folder.
        QFile::remove(package);
        // The swap comes first so that the grids redraw with its outcome. The id leaves the list
        // here without waiting for the database write; the later removal in readerThemeRefresh
        // then finds nothing, which does no harm.
        MainQueue::async([self, themeId] {
            self->readerThemes().setReaderThemesDataAfterUnzipped(themeId);
            self->arrReaderThemesDownloading().modify([&](QStringList &ids) { ids.removeAll(themeId); });
            self->readerThemes().reloadThemeGrids();
        });
    });
}

// Puts the unpacked theme in place by renames: the old folder to the set-aside name, the new one
// to the theme's name, then the set-aside copy is deleted. A failed first rename leaves the old
// theme where it was, and a failed second one tries to move it back.
void BookshelfReaderThemes::setReaderThemesDataAfterUnzipped(const QString &themeId)
{
    const QString unpackFolder = ReaderThemePaths::unpackFolder(themeId);
    const QString themeFolder = ReaderThemePaths::themeFolder(themeId);
    const QString setAside = ReaderThemePaths::setAsideFolder(themeId);
    if (unpackFolder.isEmpty() || !isFolder(unpackFolder)) {
        readerThemeRefresh(themeId);
        return;
    }
    // The theme in use is set aside, not deleted, until the new one is in its place.
    removeItem(setAside);
    // A link with no target also occupies the theme's name, so it counts as a theme to move away.
    const bool hadTheme = QFileInfo(themeFolder).exists() || QFileInfo(themeFolder).isSymLink();
    if (hadTheme && !renamePath(themeFolder, setAside)) {
        readerThemeRefresh(themeId);
        return;
    }
    if (!renamePath(unpackFolder, themeFolder)) {
        if (hadTheme && !renamePath(setAside, themeFolder))
            qCWarning(lcBookshelf) << "Reader theme" << themeId << "could not be put back";
        readerThemeRefresh(themeId);
        return;
    }
    // A leftover copy is only logged, because the new theme is already in place. The next swap of
    // this theme tries again to clear that name before using it.
    if (hadTheme && !removeItem(setAside))
        qCWarning(lcBookshelf) << "The replaced reader theme" << themeId << "was not deleted";

    // The version is read from the theme's own folder, so the entry can be built only after the
    // second rename.
    const QVariantMap entry{{kThemeIdKey, themeId},
                            {kThemeVersionKey, getReaderThemeVersionAfterUnzippingForReaderVersion(themeId)}};
    // Memory gets the entry at once and the table follows on the database queue. The detail
    // screens are refreshed after the write, back on the main queue.
    m_stores.themes.readerThemeData().modify(
        [&](QMap<QString, QVariantMap> &themes) { themes.insert(themeId, entry); });
    Queues::shared().databaseQueue().async([self = m_owner.shared_from_this(), entry, themeId] {
        DatabaseConnect::insertOrUpdateReaderThemeInfoToTable(entry);
        MainQueue::async([self, themeId] { self->readerThemes().readerThemeRefresh(themeId); });
    });
}

// Gives an empty text when the folder, the file, a JSON object or the version value is missing.
// The theme then counts as outdated for a book that wants, say, "3", and the next sync requests it
// again.
QString BookshelfReaderThemes::getReaderThemeVersionAfterUnzippingForReaderVersion(const QString &themeId)
{
    const QString themeFolder = ReaderThemePaths::themeFolder(themeId);
    if (themeFolder.isEmpty())
        return {};
    QFile file(themeFolder + QStringLiteral("/version.json"));
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    // A version file is a few bytes; anything far larger is not one.
    const QByteArray text = file.read(64 * 1024);
    // At most 65536 bytes were read. A longer object arrives without its closing brace, does not
    // parse, and so counts as having no version.
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject())
        return {};
    const QVariant version = document.object().value(kThemeVersionKey).toVariant();
    // The database keeps the text form; memory keeps the same, so both compare alike.
    return version.isValid() && !version.isNull() ? ValueText::textForm(version) : QString();
}

// The common end of an unpacking, good or failed: the id leaves the downloading list, detail
// screens are refreshed and the grids redrawn. Run it on the main queue, as the callers above do
// after background work.
void BookshelfReaderThemes::readerThemeRefresh(const QString &themeId)
{
    m_stores.themes.arrReaderThemesDownloading().modify([&](QStringList &ids) { ids.removeAll(themeId); });
    const auto records = m_stores.records.bookShelfProductsData().get();
    BookshelfScreens::sendNow(
        BookshelfScreens::Detail, {},
        [&records, themeId](BookshelfScreenEvents &screen, ScreenKind) {
            // A selected product without a record gives an empty one. The contains test then keeps
            // a product that has no theme id from being compared at all.
            const ProductRecord shown = records.value(screen.selectedProductID());
            if (shown.contains(QString::fromLatin1(kReaderThemeId)) &&
                ProductRecords::text(shown, kReaderThemeId) == themeId)
                screen.updateViewAfterUnzippingOfProduct();
            screen.managePreprocessingMessages();
        },
        BookshelfScreens::DetailTest::Any);
    reloadThemeGrids();
}

void BookshelfReaderThemes::reloadThemeGrids()
{
    BookshelfScreens::sendNow(BookshelfScreens::Grids, {},
                              [](BookshelfScreenEvents &screen, ScreenKind) { screen.reloadCollectionView(); });
}

// The service is asked to cancel in any case, but the screens are touched only if the theme was
// listed as downloading. A repeated cancel therefore causes no further redraw.
void BookshelfReaderThemes::cancelDownloadReaderThemeZipFile(const QString &themeId)
{
    ReaderThemesDownloadServices::sharedInstance().requestForCancelDownloading(themeId);
    if (!m_stores.themes.arrReaderThemesDownloading().get().contains(themeId))
        return;
    m_stores.themes.arrReaderThemesDownloading().modify([&](QStringList &ids) { ids.removeAll(themeId); });
    const QStringList archiving = m_stores.records.arrArchiveEBooks().get();
    BookshelfScreens::sendNow(
        BookshelfScreens::Detail, {},
        [&archiving](BookshelfScreenEvents &screen, ScreenKind) {
            // Only a screen whose product is in the archive list reloads its product data; the
            // messages are refreshed on each detail screen reached.
            if (archiving.contains(screen.selectedProductID()))
                screen.setProductData();
            screen.managePreprocessingMessages();
        },
        BookshelfScreens::DetailTest::Any);
    reloadThemeGrids();
}

// Reads the rows on the calling thread, which for the sync is the database queue, and merges them
// later on the main queue. A row replaces the entry with the same id, and themes without a row
// stay. The table is not filled yet when this returns.
void BookshelfReaderThemes::getReaderThemesDataFromDB()
{
    const QVariantList rows = DatabaseConnect::getAllReaderThemesData();
    // The table changes on the main queue only.
    MainQueue::async([self = m_owner.shared_from_this(), rows] {
        self->readerThemeData().modify([&](QMap<QString, QVariantMap> &themes) {
            for (const QVariant &row : rows) {
                const QVariantMap theme = row.toMap();
                const QVariant id = theme.value(kThemeIdKey);
                // Only under a valid key: not empty, "null" or "(null)".
                if (ValueText::isValidText(id))
                    themes.insert(ValueText::textForm(id), theme);
            }
        });
    });
}

// Only a weak hold is carried between the queues, so a bookshelf released at sign-out is not kept
// alive by a waiting sync. It is looked up again at each hop, and the sync stops if it is gone.
void BookshelfReaderThemes::startReaderThemeSyncProcess()
{
    const std::weak_ptr<BookshelfManager> weak = BookshelfManager::singletonInstance();
    // The rows are read behind the row writes already queued; the table is
    // filled, then compared, on the main queue.
    Queues::shared().databaseQueue().async([weak] {
        const auto bookshelf = weak.lock();
        if (!bookshelf)
            return;
        // This call queues the fill on the main queue, and the comparison is queued after it.
        // Swapping the two would compare against a table without the stored rows.
        bookshelf->readerThemes().getReaderThemesDataFromDB();
        MainQueue::async([weak] {
            if (const auto held = weak.lock())
                held->readerThemes().syncReaderThemes();
        });
    });
}

// First gathers the themes that the user's unpacked reader books need, then requests those whose
// recorded version differs. It compares records only and does not look at the theme folders.
void BookshelfReaderThemes::syncReaderThemes()
{
    const auto records = m_stores.records.bookShelfProductsData().get();
    const QStringList userIds = WebServices::singletonInstance()->arrUserProductIDs().get();
    const QSet<QString> assigned(userIds.cbegin(), userIds.cend());
    QList<QVariantMap> required;
    // Records of products not assigned to the user are passed over, even if they are still on the
    // shelf.
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        if (!assigned.contains(it.key()))
            continue;
        const ProductRecord &record = it.value();
        if (ProductRecords::text(record, kIsProductExtracted) != QLatin1String("true") ||
            !isReaderBook(productKindOf(record.value(QString::fromLatin1(kProductType)))))
            continue;
        // Equality covers both id and version: two books wanting theme A in version 2 give one
        // requirement, while versions 2 and 3 of A give two.
        const QVariantMap requirement{{kThemeIdKey, record.value(kThemeIdKey)},
                                      {kThemeVersionKey, record.value(kThemeVersionKey)}};
        if (!required.contains(requirement))
            required.append(requirement);
    }
    const auto themes = m_stores.themes.readerThemeData().get();
    for (const QVariantMap &requirement : required) {
        const QString themeId = requirement.value(kThemeIdKey).toString();
        const QVariantMap onDisk = themes.value(themeId);
        const QVariant have = onDisk.value(kThemeVersionKey), want = requirement.value(kThemeVersionKey);
        // Both versions must be texts and equal, so a missing version never counts as up to date.
        // With "2" recorded, a book wanting "2" requests nothing, while "3" or "1" does, since the
        // test is for difference and not for a newer version.
        const bool upToDate = themes.contains(themeId) && have.typeId() == QMetaType::QString &&
                              want.typeId() == QMetaType::QString && have.toString() == want.toString();
        // The downloading list is read afresh on each turn because a request accepted here adds
        // its id. A second requirement for the same theme in another version then starts no second
        // download.
        if (!upToDate && !m_stores.themes.arrReaderThemesDownloading().get().contains(themeId))
            startReaderThemeDownloadingProcessWithProductData(themeId);
    }
}
