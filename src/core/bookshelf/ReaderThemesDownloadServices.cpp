/*
 * Fetches reader theme packages over HTTP and reports how each fetch ended. A request passes the
 * path, address and folder checks, then becomes a transfer in m_transfers with two handlers.
 * Whichever handler runs first takes the transfer out of that list, so its end is handled once. A
 * delivered package goes on to the bookshelf's readerThemes(), while a refused or failed one has
 * its files deleted and its id unlisted. Both failure paths share m_failureShown, which keeps a
 * run of failures down to one message.
 */
#include "core/bookshelf/ReaderThemesDownloadServices.h"

#include "core/bookshelf/BookshelfLog.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/BookshelfReaderThemes.h"
#include "core/bookshelf/BookshelfUnpacking.h"
#include "core/bookshelf/ProductRecord.h"
#include "core/services/ServiceAddress.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/ui/BookshelfScreenEvents.h"
#include "core/ui/KLAlert.h"
#include "core/util/SafePath.h"
#include "platform/MainQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The wait for the next bytes of a theme package.
constexpr int kIdleTimeoutMs = 30 * 1000;
// A refused reply's files go, and the id is unlisted, this long after its message.
constexpr int kDiscardDelayMs = 600;

// Just the id is checked, so the name must be built from that same id and fixed text. Callers
// treat an empty result as a refusal.
QString inThemesFolder(const QString &themeId, const QString &name)
{
    const QString folder = DataFolders::shared().readerThemesDownloadPath();
    if (folder.isEmpty() || !SafePath::isSafeThemeId(themeId))
        return {};
    return QDir::cleanPath(folder) + QLatin1Char('/') + name;
}

// Percent-encoding leaves plain ASCII, so the later toLatin1() of the query loses nothing. A value
// such as "a&b" becomes "a%26b" and cannot start another parameter.
QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Holding the pointer in one slot lets resetForTesting destroy the service and the next
// sharedInstance call build a new one.
std::unique_ptr<ReaderThemesDownloadServices> &instanceSlot()
{
    static std::unique_ptr<ReaderThemesDownloadServices> instance;
    return instance;
}

} // namespace

namespace ReaderThemePaths {

QString package(const QString &themeId)
{
    return inThemesFolder(themeId, themeId + QStringLiteral(".zip"));
}

QString unpackFolder(const QString &themeId)
{
    return inThemesFolder(themeId, themeId + QStringLiteral("_temp"));
}

QString themeFolder(const QString &themeId)
{
    return inThemesFolder(themeId, themeId);
}

QString setAsideFolder(const QString &themeId)
{
    return inThemesFolder(themeId, QLatin1Char('.') + themeId + QStringLiteral(".previous"));
}

QString partialPackage(const QString &themeId)
{
    const QString data = DataFolders::shared().dataDownloadPath();
    // This path lies under the data folder, not the themes folder, so it repeats the id check that
    // inThemesFolder makes for the others.
    if (data.isEmpty() || !SafePath::isSafeThemeId(themeId))
        return {};
    return QDir::cleanPath(data) + QStringLiteral("/Incomplete/ReaderTheme-") + themeId + QStringLiteral(".zip");
}

} // namespace ReaderThemePaths

ReaderThemesDownloadServices &ReaderThemesDownloadServices::sharedInstance()
{
    auto &slot = instanceSlot();
    if (!slot)
        slot.reset(
            new ReaderThemesDownloadServices(BookshelfManager::stores().themes, BookshelfManager::stores().records));
    return *slot;
}

void ReaderThemesDownloadServices::resetForTesting()
{
    auto &slot = instanceSlot();
    if (!slot)
        return;
    // The handlers hold a bare pointer to the service, so the transfers are cancelled before it is
    // destroyed. The loop walks a separate list of ids because each cancel shortens m_transfers.
    for (const QString &themeId : slot->downloadingThemeIds())
        slot->requestForCancelDownloading(themeId);
    slot.reset();
}

bool ReaderThemesDownloadServices::requestForReaderDownloading(const QString &downloadAddress, const QString &themeId)
{
    const QString target = ReaderThemePaths::package(themeId);
    const QString partial = ReaderThemePaths::partialPackage(themeId);
    if (target.isEmpty() || partial.isEmpty()) {
        qCWarning(lcDownload) << "Reader theme download refused: not a theme id, or no themes folder";
        return false;
    }
    // This comes before the duplicate check, so even a request for a theme already under download
    // allows a new message once the network is back.
    if (m_failureShown && Utility::checkInternetConnectivity())
        m_failureShown = false;
    if (isDownloading(themeId)) {
        qCInfo(lcDownload).noquote() << "Reader theme" << themeId << "already under download";
        return true;
    }
    const QString query = QStringLiteral("?devicetype=9&tenantId=") +
                          encoded(WebServices::singletonInstance()->strTenantID().get()) +
                          QStringLiteral("&readerThemeId=") + encoded(themeId);
    const QUrl base(downloadAddress, QUrl::StrictMode);
    const QUrl url = QUrl::fromEncoded(
        base.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toEncoded() + query.toLatin1(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // An address that fails the strict parse leaves nothing but the query, which has no host and
    // is refused by the host test.
    const bool allowed = url.isValid() && !url.host().isEmpty() &&
                         (scheme == QLatin1String("https") ||
                          (scheme == QLatin1String("http") && ServiceAddress::allowsPlainHttp(url.authority())));
    if (!allowed) {
        qCWarning(lcDownload).noquote() << "Reader theme" << themeId << "refused: not an https address";
        return false;
    }
    if (!QDir().mkpath(QFileInfo(partial).absolutePath())) {
        qCWarning(lcDownload).noquote() << "Reader theme" << themeId << "not requested: no folder for the download";
        return false;
    }

    ResumableDownload::Request request;
    request.url = url;
    request.partialPath = partial;
    request.targetPath = target;
    request.resume = false;
    request.idleTimeoutMs = kIdleTimeoutMs;
    auto transfer = std::make_shared<Transfer>();
    transfer->themeId = themeId;
    transfer->download = std::make_unique<ResumableDownload>(std::move(request));
    // The raw pointer serves as an identity to look up and is not dereferenced. Capturing the
    // shared pointer instead would make the transfer own itself through its download's handlers,
    // and it would never be freed.
    const Transfer *raw = transfer.get();
    // Each end takes the transfer out of the list; it is released once its handler has returned.
    transfer->download->setFinishedHandler([this, raw](int status) {
        if (const auto held = take(raw))
            downloadEnded(held->themeId, status);
    });
    transfer->download->setFailedHandler([this, raw](const ResumableDownload::Error &error) {
        if (const auto held = take(raw)) {
            // A cancelled transfer is unlisted through the bookshelf without a failure message;
            // other errors go to requestFailed.
            if (error.code == ResumableDownload::Cancelled || held->download->isCancelled())
                BookshelfManager::singletonInstance()->readerThemes().cancelDownloadReaderThemeZipFile(held->themeId);
            else
                requestFailed(held->themeId, error);
        }
    });
    // A package left from an earlier download is never taken for this one.
    QFile::remove(target);
    // Listed before it starts, because a handler that cannot find its transfer in the list does
    // nothing.
    m_transfers.append(transfer);
    qCInfo(lcDownload).noquote() << "Reader theme" << themeId << "requested from" << url.host();
    transfer->download->start();
    return true;
}

// Hands the list's ownership to the caller. Null means the transfer was already removed, for
// instance by a cancel, and its late end is to be ignored.
std::shared_ptr<ReaderThemesDownloadServices::Transfer> ReaderThemesDownloadServices::take(const Transfer *transfer)
{
    for (qsizetype i = 0; i < m_transfers.size(); ++i) {
        if (m_transfers.at(i).get() == transfer)
            return m_transfers.takeAt(i);
    }
    return nullptr;
}

void ReaderThemesDownloadServices::downloadEnded(const QString &themeId, int httpStatus)
{
    const QString package = ReaderThemePaths::package(themeId);
    // The finished handler also receives refusals such as 404, so the status decides. A 200
    // without a package file on disk counts as not delivered too.
    if ((httpStatus == 200 || httpStatus == 206) && !package.isEmpty() && QFileInfo(package).isFile()) {
        qCInfo(lcDownload).noquote() << "Reader theme" << themeId << "downloaded";
        BookshelfManager::singletonInstance()->readerThemes().finishedDownloadReaderThemeZipFile(themeId);
        return;
    }
    qCWarning(lcDownload).noquote() << "Reader theme" << themeId << "not delivered: status" << httpStatus;
    if (!m_failureShown) {
        WebServices::singletonInstance()->displayServicesMessageWithErrorCode(httpStatus);
        m_failureShown = true;
    }
    // The task captures the id alone and calls a static method, so it can still run after the
    // service has been reset.
    MainQueue::after(kDiscardDelayMs, [themeId] { discardDownload(themeId); });
}

void ReaderThemesDownloadServices::requestFailed(const QString &themeId, const ResumableDownload::Error &error)
{
    qCWarning(lcDownload).noquote() << "Reader theme" << themeId << "failed: status" << error.httpStatus << "code"
                                    << error.code;
    // The files go and the id is unlisted whoever is signed in now.
    QFile::remove(ReaderThemePaths::partialPackage(themeId));
    QFile::remove(ReaderThemePaths::package(themeId));
    m_themes.arrReaderThemesDownloading().modify([&](QStringList &ids) { ids.removeAll(themeId); });
    // When preprocessing is not to continue, the screens and the message are skipped and
    // m_failureShown stays as it was; the clean-up above has already been done.
    if (!BookshelfManager::singletonInstance()->unpacking().shouldContinuePreprocessingOperations())
        return;
    BookshelfScreens::sendNow(BookshelfScreens::Library, {}, [themeId](BookshelfScreenEvents &screen, ScreenKind) {
        screen.reloadViewForTheme(themeId);
    });
    const auto records = m_records.bookShelfProductsData().get();
    BookshelfScreens::sendNow(
        BookshelfScreens::Detail, {},
        [&records, themeId](BookshelfScreenEvents &screen, ScreenKind) {
            // Another theme's book keeps its data; its messages are brought up to date all the same.
            const ProductRecord shown = records.value(screen.selectedProductID());
            if (ProductRecords::text(shown, ProductRecordKeys::kReaderThemeId) == themeId)
                screen.setProductData();
            screen.managePreprocessingMessages();
        },
        BookshelfScreens::DetailTest::Any);
    // If three themes fail in a row while offline, the first shows the network message and the
    // other two return here.
    if (m_failureShown)
        return;
    m_failureShown = true;
    if (!Utility::checkInternetConnectivity())
        KLAlert::showNetworkErrorMessage();
    else
        WebServices::singletonInstance()->displayServicesMessageWithErrorCode(error.httpStatus);
}

void ReaderThemesDownloadServices::discardDownload(const QString &themeId)
{
    QFile::remove(ReaderThemePaths::partialPackage(themeId));
    QFile::remove(ReaderThemePaths::package(themeId));
    BookshelfManager::singletonInstance()->readerThemes().cancelDownloadReaderThemeZipFile(themeId);
}

void ReaderThemesDownloadServices::requestForCancelDownloading(const QString &themeId)
{
    // The failed handler may remove the transfer from m_transfers while cancel() runs. The copy
    // keeps both the loop and the transfer valid, and removeAll then simply finds nothing.
    const auto snapshot = m_transfers;
    for (const auto &transfer : snapshot) {
        if (transfer->themeId != themeId)
            continue;
        qCInfo(lcDownload).noquote() << "Reader theme" << themeId << "download cancelled";
        transfer->download->cancel();
        m_transfers.removeAll(transfer);
        QFile::remove(ReaderThemePaths::partialPackage(themeId));
    }
}

bool ReaderThemesDownloadServices::isDownloading(const QString &themeId) const
{
    for (const auto &transfer : m_transfers) {
        if (transfer->themeId == themeId)
            return true;
    }
    return false;
}

QStringList ReaderThemesDownloadServices::downloadingThemeIds() const
{
    QStringList ids;
    for (const auto &transfer : m_transfers)
        ids.append(transfer->themeId);
    return ids;
}
