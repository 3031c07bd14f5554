// Opening a product: the one door, the tap on a ready product, the dispatch
// by kind, links and LTI tools.
#include "core/launch/ProductLauncher.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/LibraryTiles.h"
#include "core/bookshelf/ProductState.h"
#include "core/launch/LaunchLog.h"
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
#include "core/util/ProductKind.h"
#include "core/util/SafePath.h"
#include "core/util/ValueText.h"
#include "platform/MainQueue.h"

#include <QDir>
#include <QUrl>

using namespace ProductRecordKeys;

namespace {

// Shows a two-button alert under the app's name, with the texts looked up from their keys. The
// order of the two buttons matters to callers: the handler gets the answer as a button position,
// and openTapped starts an update only on AlertSecondButtonReturn, so the update title has to be
// passed as secondButton.
void showAlert(const char *messageKey, const char *firstButton, const char *secondButton,
               KLAlert::CompletionHandler handler)
{
    KLAlert::displayAlert(SessionState::shared().strAppName(), CustomLocalizedString(messageKey),
                          CustomLocalizedString(firstButton), CustomLocalizedString(secondButton), std::move(handler));
}

} // namespace

ProductLauncher::ProductLauncher(ShelfSource shelf, PullReaderData pullReaderData,
                                 InstallReaderEngine installReaderEngine)
    : m_shelf(std::move(shelf)), m_pullReaderData(std::move(pullReaderData)),
      m_installReaderEngine(std::move(installReaderEngine))
{
}

// Asks the source anew on each call rather than keeping the pointer, so a bookshelf replaced at
// sign-out is not held here. The result may be null, and callers test it. The source itself must
// be set: calling an empty std::function throws.
std::shared_ptr<BookshelfManager> ProductLauncher::shelf() const
{
    return m_shelf();
}

// Gives nullopt both when there is no bookshelf and when the bookshelf has no such product;
// callers cannot tell the two apart and treat them alike.
std::optional<ProductRecord> ProductLauncher::record(const QString &productId) const
{
    const std::shared_ptr<BookshelfManager> bookshelf = shelf();
    return bookshelf ? bookshelf->record(productId) : std::nullopt;
}

void ProductLauncher::open(const QString &productId)
{
    // The screens the opening leads to (reader, media, tool dialog) read the id there.
    LaunchContext::shared().setLaunchBookID(productId);
    // The kind at the time of opening (an optional update may have waited on the user).
    const std::optional<ProductRecord> found = record(productId);
    // Only reader books wait for the data pull. A product without a record also goes straight on,
    // and launchProduct then deals with it as one with empty values.
    if (!found || !isReaderBook(productKindOf(found->value(QString::fromLatin1(kProductType))))) {
        launchProduct(productId);
        return;
    }
    // The pull may finish after the launcher is gone, in which case nothing opens. weak_from_this
    // works only while a shared_ptr owns the launcher; otherwise the lock gives null and a book
    // would never open.
    const std::weak_ptr<ProductLauncher> weak = weak_from_this();
    m_pullReaderData(productId, [weak, productId] {
        if (const std::shared_ptr<ProductLauncher> self = weak.lock())
            self->launchProduct(productId);
    });
}

void ProductLauncher::tap(const QString &productId)
{
    const std::shared_ptr<BookshelfManager> bookshelf = shelf();
    const std::optional<ProductRecord> found = bookshelf ? bookshelf->record(productId) : std::nullopt;
    // Without a record there is no state to judge, so the tap is dropped silently, with no alert.
    if (!found)
        return;
    if (ProductState::tapAction(*found) != ProductState::TapAction::Open) {
        bookshelf->onClickProductThumbnail(productId, 0);
        return;
    }
    // The check covers the whole shelf, not just the tapped product: one product still to be
    // unpacked, or one reader theme still downloading, holds back every ready product until it is
    // done.
    if (bookshelf->isUnzippingRequiredForProducts(bookshelf->bookShelfProductIDList().get()) ||
        !bookshelf->arrReaderThemesDownloading().get().isEmpty()) {
        KLAlert::displayAlert(SessionState::shared().strAppName(), CustomLocalizedString("ID_UNZIPPING_IN_PROGRESS"),
                              CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
        return;
    }
    openTapped(productId, *found);
}

// Decides between opening at once, a forced update and an optional one. The bookshelf carries out
// an update; open() does the opening. tap has already established that the product is ready.
void ProductLauncher::openTapped(const QString &productId, const ProductRecord &found)
{
    // Set before any prompt, so the context holds this id even when the user then declines the
    // update. open() sets it again, since it is also called without a tap.
    LaunchContext::shared().setLaunchBookID(productId);
    // The same rule as the tile's update button.
    const LibraryTiles::Launch launch = LibraryTiles::launchFor(found);
    if (launch == LibraryTiles::Launch::Open) {
        open(productId);
        return;
    }
    // The alert's answer comes later, perhaps after sign-out. Weak pointers keep the handler from
    // prolonging the life of the old bookshelf or of the launcher.
    const std::weak_ptr<BookshelfManager> weakShelf = shelf();
    const std::weak_ptr<ProductLauncher> weak = weak_from_this();
    if (launch == LibraryTiles::Launch::ForcedPrompt) {
        // With a forced update the installed content cannot be opened from here: the second button
        // starts the update, any other answer just closes the alert. The handler therefore needs
        // no launcher.
        showAlert("ID_FORCE_CONTENT_UPDATE_MSG", "ID_CONTENT_NOT_NOW_TITLE", "ID_CONTENT_UPDATE_TITLE",
                  [weakShelf, productId](int answer) {
                      const auto bookshelf = weakShelf.lock();
                      if (bookshelf && answer == KLAlert::AlertSecondButtonReturn)
                          bookshelf->updateContentWithProductID(productId);
                  });
        return;
    }
    showAlert("ID_OPTIONAL_CONTENT_UPDATE_MSG", "ID_ALERT_BUTTON_TITLE_CANCEL", "ID_CONTENT_UPDATE_TITLE",
              [weakShelf, weak, productId](int answer) {
                  const auto bookshelf = weakShelf.lock();
                  const auto self = weak.lock();
                  if (!bookshelf || !self)
                      return;
                  // Here declining still opens the product: any answer but the second button, the
                  // cancel button included, goes on to open() with the content already installed.
                  if (answer == KLAlert::AlertSecondButtonReturn)
                      bookshelf->updateContentWithProductID(productId);
                  else
                      self->open(productId);
              });
}

// Reads the type that launchProduct stored in the launch context, so before a launch has set it
// the answer concerns an earlier product.
bool ProductLauncher::isDocumentType()
{
    return productKindOf(LaunchContext::shared().launchedProductType()) == ProductKind::Document;
}

// Fills the launch context first, because the routes and the screens behind them read the type and
// title there, then picks the route by kind. The modified date and the guard's release are queued
// after the switch, so a new route must leave with break, not return, or the guard would stay set.
void ProductLauncher::launchProduct(const QString &productId)
{
    LaunchContext &launch = LaunchContext::shared();
    launch.setLaunchBookID(productId);
    const std::optional<ProductRecord> found = record(productId);
    // A missing record becomes an empty one, so the lookups below need no test of their own and
    // the type takes the text form of a missing value.
    const ProductRecord values = found.value_or(ProductRecord());
    const QString type = ValueText::textForm(values.value(QString::fromLatin1(kProductType)));
    launch.setLaunchedProductType(type);
    launch.setLaunchBookTitle(ValueText::textForm(values.value(QString::fromLatin1(kTitle))));
    const ProductKind kind = productKindOf(type);
    const bool book = isReaderBook(kind);
    switch (kind) {
    case ProductKind::Ebook:
    case ProductKind::EPub:
        launchBook(productId);
        break;
    case ProductKind::Audio:
    case ProductKind::Video:
        launchAudioVideo(productId);
        break;
    case ProductKind::Simulation:
    case ProductKind::Course:
    case ProductKind::Game:
    case ProductKind::Document:
        launchMiscellaneousProduct(productId);
        break;
    case ProductKind::ExternalResource:
        launchPSSExternalResource(productId, true);
        break;
    case ProductKind::Link:
        // openLink only hands over an address or shows an alert and leaves the loader alone, so
        // this case and the LTI one stop it themselves.
        openLink(ValueText::textForm(values.value(QString::fromLatin1(kDownloadPath))));
        removeMainLoader();
        break;
    case ProductKind::LtiTool:
        openLtiTool(productId);
        removeMainLoader();
        break;
    case ProductKind::Other:
        // A type nothing opens is no sign of damaged content: the product stays.
        qCInfo(lcLaunch) << "Product" << productId << "has a type no launch opens";
        removeMainLoader();
        showUnsupportedFormat();
        break;
    }
    // Every launch, whatever its end: the modified date, written once here
    // (a book's shelf then shows its new place in the most-recent order), and
    // the guard freed two seconds later.
    // A bookshelf gone by then (sign-out) frees no guard of the next session.
    const std::weak_ptr<BookshelfManager> bookshelf = shelf();
    // The reload comes after the date update in the same task, so the shelf is not redrawn from
    // the old date. The 2000 ms count from the end of this task, not from the end of the route
    // chosen above.
    Queues::shared().databaseQueue().async([productId, book, bookshelf] {
        DatabaseConnect::updateModifiedDateForProduct(productId);
        if (const std::shared_ptr<BookshelfManager> alive = bookshelf.lock(); alive && book)
            alive->reloadCollectionView();
        MainQueue::after(kLaunchGuardReleaseMs, [bookshelf] {
            if (bookshelf.lock())
                LaunchContext::shared().setIsProductLaunchInProgress(false);
        });
    });
}

void ProductLauncher::launchedContentErrorHandling(const QString &productId)
{
    removeMainLoader();
    const QString folder = SafePath::safePathComponent(DataFolders::shared().productDownloadPath(), productId);
    // An empty folder path must not reach QDir, which would take it as the current directory and
    // list unrelated files. An empty list, also what a missing folder gives, leads to the
    // corrupted-download message below.
    const QStringList names = folder.isEmpty()
                                  ? QStringList()
                                  : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : names) {
        // For the id "42", an entry "42.mkv" means that content arrived in a form no route plays,
        // so the download is kept; a folder holding just "notes.txt" counts as damaged. Subfolders
        // and hidden entries are looked at too.
        if (name.contains(productId)) {
            showUnsupportedFormat();
            return;
        }
    }
    if (const std::shared_ptr<BookshelfManager> bookshelf = shelf())
        bookshelf->displayDownloadCorruptedErrorMessageForProduct(productId);
}

void ProductLauncher::removeMainLoader()
{
    ScreenPlatform *screens = UiServices::screens();
    Utility::stopHSLoaderInView(screens ? screens->mainContentView() : nullptr);
}

void ProductLauncher::showUnsupportedFormat()
{
    KLAlert::displayAlert(SessionState::shared().strAppName(),
                          CustomLocalizedString("ID_FILE_FORMAT_NOT_SUPPORTED_MSG"),
                          CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
}

void ProductLauncher::openLink(const QString &address)
{
    // Only a web address reaches the browser: a server-given link never opens
    // a local file or another kind of address.
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // The address is left out of the log on purpose to keep: one built by openLtiTool carries
        // the user's token.
        qCInfo(lcLaunch) << "Link refused: not a web address";
        showUnsupportedFormat();
        return;
    }
    Utility::openSafariControllerWithURL(address);
}

QString ProductLauncher::launchToken()
{
    const QString token = TokenServices::savedToken();
    return token.isEmpty() ? QStringLiteral("(null)") : token;
}

// Builds the launch address and passes it through openLink, so the web address rule holds here
// too: with an empty server address the text starts at "/ltiConsumerLauncher", has no scheme or
// host, and ends in the unsupported-format alert. A missing token is sent as "%28null%29".
void ProductLauncher::openLtiTool(const QString &productId)
{
    const QString token = launchToken();
    const QString server = WebServices::singletonInstance()->strServerURL().get();
    // Each value encoded on its own: a "+" or "&" in the token stays in the token.
    const QString address = server + QStringLiteral("/ltiConsumerLauncher/ltiLauncher.htm?productid=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(productId)) + QStringLiteral("&token=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(token));
    openLink(address);
}
