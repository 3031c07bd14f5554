// Opening a product: the dispatch by type, links and LTI tools.
#include "core/bookshelf/BookshelfManager.h"

#include "core/bookshelf/BookshelfLog.h"
#include "core/bookshelf/ReaderBookType.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/TokenServices.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/LaunchContext.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/SafePath.h"
#include "core/util/ValueText.h"
#include "platform/MainQueue.h"

#include <QDir>
#include <QUrl>

using namespace ProductRecordKeys;

// Judges the type left by the last setLaunchedProductType, not a product passed in, so
// launchProduct has to store the type before it asks.
bool BookshelfManager::isDocumentType() const
{
    return isDocumentTypeText(launchedProductType());
}

// Remembers the product, its type and its title as the launched one, then takes the first branch
// whose type matches. It sets no launch guard itself: the caller does, as the default sync hook
// shows, and the task queued at the end frees it.
void BookshelfManager::launchProduct(const QString &productId)
{
    preserveLaunchProductID(productId);
    const std::optional<ProductRecord> found = record(productId);
    // An unknown product goes on with an empty record instead of returning early, so the guard is
    // still freed at the end.
    const ProductRecord values = found.value_or(ProductRecord());
    const QString type = ValueText::textForm(values.value(QString::fromLatin1(kProductType)));
    setLaunchedProductType(type);
    setLaunchBookTitle(ValueText::textForm(values.value(QString::fromLatin1(kTitle))));
    const auto anyCase = [&type](const char *name) {
        return type.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    // Kept in a variable because the database task below needs it too: only a book's launch
    // reloads the shelf.
    const bool book = ReaderBookType::isReaderBook(type);
    if (book) {
        // The comparisons without anyCase are exact: "Course" matches its branch, while "Audio" or
        // "Game" misses the one meant for the lower-case spelling.
        launchBook(productId);
    } else if (type == QLatin1String("audio") || type == QLatin1String("video")) {
        launchAudioVideo(productId);
    } else if (type == QLatin1String("simulation") || anyCase("course") || type == QLatin1String("game")) {
        launchMiscellaneousProduct(productId);
    } else if (anyCase("pdf") || isDocumentType()) {
        launchMiscellaneousProduct(productId);
    } else if (anyCase("EXT_RESOURCE") || anyCase("External Resources")) {
        launchPSSExternalResource(productId, true);
    } else if (anyCase("link")) {
        // For a link the download path holds the address to open, not a package.
        openLink(ValueText::textForm(values.value(QString::fromLatin1(kDownloadPath))));
        removeMainLoader();
    } else if (anyCase("LTI_TOOL")) {
        openLtiTool(productId);
        removeMainLoader();
    } else {
        // A type nothing opens is no sign of damaged content: the product stays.
        qCInfo(lcLaunch) << "Product" << productId << "has a type no launch opens";
        removeMainLoader();
        showUnsupportedFormat();
    }
    // Every launch, whatever its end: the modified date, written once here
    // (a book's shelf then shows its new place in the most-recent order), and
    // the guard freed two seconds later.
    // A bookshelf gone by then (sign-out) frees no guard of the next session.
    Queues::shared().databaseQueue().async([productId, book, bookshelf = weak_from_this()] {
        // The date is written before the reload is asked for, and the guard's delay starts only
        // after both, so a slow database queue holds the guard longer than two seconds.
        DatabaseConnect::updateModifiedDateForProduct(productId);
        if (const std::shared_ptr<BookshelfManager> alive = bookshelf.lock(); alive && book)
            alive->reloadCollectionView();
        MainQueue::after(kLaunchGuardReleaseMs, [bookshelf] {
            // Locked a second time because the bookshelf can be released during the delay.
            if (bookshelf.lock())
                LaunchContext::shared().setIsProductLaunchInProgress(false);
        });
    });
}

// Picks one of two messages by looking at the product's folder. An entry whose name contains the
// product id means content is there but cannot be shown; otherwise the download is reported as
// corrupted. For product "123" an entry "123.zip" is enough.
void BookshelfManager::launchedContentErrorHandling(const QString &productId)
{
    removeMainLoader();
    // An unusable path comes back empty and must not reach QDir, which would take it as the
    // current directory; the empty list then leads to the corrupted message.
    const QString folder = SafePath::safePathComponent(DataFolders::shared().productDownloadPath(), productId);
    const QStringList names = folder.isEmpty()
                                  ? QStringList()
                                  : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : names) {
        if (name.contains(productId)) {
            showUnsupportedFormat();
            return;
        }
    }
    displayDownloadCorruptedErrorMessageForProduct(productId);
}

void BookshelfManager::removeMainLoader()
{
    ScreenPlatform *screens = UiServices::screens();
    Utility::stopHSLoaderInView(screens ? screens->mainContentView() : nullptr);
}

void BookshelfManager::showUnsupportedFormat()
{
    KLAlert::displayAlert(SessionState::shared().strAppName(),
                          CustomLocalizedString("ID_FILE_FORMAT_NOT_SUPPORTED_MSG"),
                          CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
}

void BookshelfManager::openLink(const QString &address)
{
    // Only a web address reaches the browser: a server-given link never opens
    // a local file or another kind of address.
    const QUrl url(address);
    // An address written without a scheme parses as a plain path with no host, so it is refused as
    // well.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // The address stays out of the log, since one built by openLtiTool carries the launch
        // token.
        qCInfo(lcLaunch) << "Link refused: not a web address";
        showUnsupportedFormat();
        return;
    }
    Utility::openSafariControllerWithURL(address);
}

// Without a saved token the result is the literal text "(null)", so callers cannot test for a
// missing token with isEmpty.
QString BookshelfManager::launchToken()
{
    const QString token = TokenServices::savedToken();
    return token.isEmpty() ? QStringLiteral("(null)") : token;
}

// Goes through openLink and so through its web address check: with no server address set, the text
// has no host and ends in the unsupported format alert. A token "a+b&c" is sent as "a%2Bb%26c".
void BookshelfManager::openLtiTool(const QString &productId)
{
    const QString token = BookshelfManager::launchToken();
    const QString server = WebServices::singletonInstance()->strServerURL().get();
    // Each value encoded on its own: a "+" or "&" in the token stays in the token.
    const QString address = server + QStringLiteral("/ltiConsumerLauncher/ltiLauncher.htm?productid=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(productId)) + QStringLiteral("&token=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(token));
    openLink(address);
}
