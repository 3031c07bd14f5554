// The detail screen's actions: launch, update and archive through the
// library's operations, the download control, and the bookshelf's events.
#include "ui/details/ProductDetailViewController.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/LibraryTiles.h"
#include "core/bookshelf/ProductDetail.h"
#include "core/launch/ProductLauncher.h"
#include "core/services/TenantSettingsManager.h"
#include "core/services/UtilityNetwork.h"
#include "core/state/LaunchContext.h"
#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityScreens.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/ProductKind.h"
#include "core/util/UtilityHelpers.h"
#include "core/util/ValueText.h"
#include "platform/MainQueue.h"
#include "ui/common/LibraryImages.h"
#include "ui/common/LoaderImageView.h"
#include "ui/common/ViewDecoration.h"
#include "ui/details/CustomProductAnalyticsCell.h"
#include "ui/details/DetailBox.h"
#include "ui/details/KeloCollectionView.h"
#include "ui/details/ProductDetailShared.h"
#include "ui/shell/ProductPathScreen.h"
#include "ui/shell/StoryboardSegue.h"

#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <cfloat>

using namespace ProductDetail;
using namespace ProductDetailShared;

namespace {

const QColor kLight(200, 200, 200);

bool isBookType(const ProductRecord &record)
{
    return isReaderBook(productKindOf(record.value(key(ProductRecordKeys::kProductType)).toString()));
}

// Looks up the shelf's preprocessing entry for one product and gives nothing when there is none.
// The callers read its "message" and "shouldAnimate" values.
std::optional<QVariantMap> preprocessingEntry(const ShelfView &shelf, const QString &productId)
{
    // Held in a local because the iterator below points into it.
    const auto messages = shelf.preprocessingMessages();
    const auto it = messages.constFind(productId);
    if (it == messages.cend())
        return std::nullopt;
    return *it;
}

} // namespace

// --- actions ------------------------------------------------------------------

void ProductDetailViewController::buttonProductLaunchClicked(QPushButton *sender)
{
    if (!sender)
        return;
    const QString productId = m_selectedProductID;
    // For the launch button the action comes from m_word. For another sender it is read back from
    // the accessible name, and a name that matches no word gives None, so the press does nothing.
    const LaunchWord word = sender == m_launch ? m_word : wordFromText(sender->accessibleName());
    const QString appName = SessionState::shared().strAppName();
    switch (word) {
    case LaunchWord::Download:
    case LaunchWord::PauseDownload:
        // Both words go the same way: updateProductDetailView works out from the record and the
        // running downloads whether the press starts, cancels or opens.
        updateProductDetailView();
        return;
    case LaunchWord::ForceUpdate:
        // The answer keeps only the id: it acts whatever became of the screen.
        KLAlert::displayAlert(appName, CustomLocalizedString("ID_FORCE_CONTENT_UPDATE_MSG"),
                              CustomLocalizedString("ID_CONTENT_NOT_NOW_TITLE"),
                              CustomLocalizedString("ID_CONTENT_UPDATE_TITLE"),
                              [library = m_library, productId](int response) {
                                  // The second button is the update one; another answer leaves the
                                  // product as it is and does not open it.
                                  if (response == KLAlert::AlertSecondButtonReturn)
                                      library.bookshelf()->updateContentWithProductID(productId);
                              });
        return;
    case LaunchWord::OptionalUpdate: {
        // The answer acts on this screen: gone by then, it is dropped.
        const QPointer<ProductDetailViewController> self(this);
        KLAlert::displayAlert(appName, CustomLocalizedString("ID_OPTIONAL_CONTENT_UPDATE_MSG"),
                              CustomLocalizedString("ID_CONTENT_NOT_NOW_TITLE"),
                              CustomLocalizedString("ID_CONTENT_UPDATE_TITLE"), [self](int response) {
                                  if (!self)
                                      return;
                                  // Here the first button, "not now", still opens the product in
                                  // its present state, unlike the forced update above.
                                  if (response == KLAlert::AlertFirstButtonReturn)
                                      self->openProduct();
                                  else if (response == KLAlert::AlertSecondButtonReturn)
                                      self->m_library.bookshelf()->updateContentWithProductID(
                                          self->m_selectedProductID);
                              });
        return;
    }
    case LaunchWord::Launch:
        openProduct();
        return;
    case LaunchWord::None:
        return;
    }
}

void ProductDetailViewController::openProduct()
{
    m_library.launcher()->open(m_selectedProductID);
}

void ProductDetailViewController::buttonProductUpdateClicked()
{
    // Passing m_launch makes the press follow m_word, so the button on the cover does just what
    // the launch button would do at that moment.
    buttonProductLaunchClicked(m_launch);
}

// Asks first and archives only on the second button. The screen may be gone when the answer comes,
// hence the guarded pointer.
void ProductDetailViewController::buttonProductArchiveClicked()
{
    const QPointer<ProductDetailViewController> self(this);
    KLAlert::displayAlert(CustomLocalizedString("ID_ARCHIVE"), CustomLocalizedString("ID_ARCHIVE_CONTENT"),
                          CustomLocalizedString("ID_ALERT_BUTTON_TITLE_CANCEL"),
                          CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"), [self](int response) {
                              if (!self || response != KLAlert::AlertSecondButtonReturn)
                                  return;
                              // The old percentage is cleared before the archive call, so the
                              // label holds no text from the earlier download or reading.
                              self->m_progressLabel->setText(QString());
                              self->m_library.bookshelf()->archiveProduct(self->m_selectedProductID);
                          });
}

void ProductDetailViewController::buttonBackLogoClicked()
{
    // Dismissed first: leave() tells the screen at the top of the presentation stack that it will
    // appear, and it reads that top after this call.
    Utility::dismissViewController(this);
    leave();
}

void ProductDetailViewController::leave()
{
    // The statistics service goes; replies still under way reach nobody.
    if (m_analyticsServices)
        m_analyticsServices->setDelegate(nullptr);
    // Let go only after the delegate is cleared. analyticsServices() makes a new service if
    // statistics are asked for again.
    m_analyticsServices.reset();
    if (ScreenPlatform *screens = UiServices::screens())
        screens->viewWillAppear(PresentationStack::shared().top());
}

// Carries out a press on a download word. downloadActionFor picks the step from the record, the
// connection and the downloads under way, and this method turns it into shelf calls and screen
// changes. Open, Offline and Cancel return at once; Refused and Start set a new title and so go on
// to the recolouring at the end.
void ProductDetailViewController::updateProductDetailView()
{
    const QString productId = m_selectedProductID;
    auto bookshelf = m_library.bookshelf();
    // The connection check is handed over as a function, so it runs only if downloadActionFor
    // calls it.
    const DownloadStep step = downloadActionFor(
        record(), [] { return Utility::checkInternetConnectivity(); }, m_library.shelf().downloadsUnderWay());
    // Stored before the action runs, whichever action it is; an empty text means there is nothing
    // to store.
    if (!step.storedProgress.isEmpty())
        bookshelf->storeProgressText(productId, step.storedProgress);
    switch (step.action) {
    case DownloadAction::Open:
        m_library.launcher()->tap(productId);
        return;
    case DownloadAction::Offline:
        KLAlert::showNetworkErrorMessage();
        return;
    // Cancel and Start make the same shelf call with the same arguments. They differ in what this
    // screen does afterwards: a cancel leaves the bar and the title alone here.
    case DownloadAction::Cancel:
        m_update->hide();
        m_mask->hide();
        bookshelf->onClickProductThumbnail(productId, 0);
        return;
    case DownloadAction::Refused:
        // The download did not begin, so the button goes back to offering it before the alert
        // explains the limit.
        setLaunchTitle("ID_DOWNLOAD");
        m_launchBox->setFillColor(kDark);
        KLAlert::displayAlert(SessionState::shared().strAppName(), CustomLocalizedString("ID_MAX_DOWNLOAD_LIMIT_MSG"),
                              CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
        break;
    case DownloadAction::Start:
        m_update->hide();
        m_mask->hide();
        bookshelf->onClickProductThumbnail(productId, 0);
        // Draws the bar at once from the step's percentage instead of waiting for the first report
        // to reach updateProgressBar.
        displayProgressForValue(step.percentage);
        setLaunchTitle("ID_DOWNLOAD_CANCEL");
        break;
    }
    whiteLaunchTitle();
}

// Makes launch and archive usable and restores their dark colours. The progress bars are left as
// they are: callers that want them gone hide them, and callers that want them drawn call
// displayProgressForValue afterwards.
void ProductDetailViewController::setEnabledStateForActions()
{
    // If the screen was holding the keyboard for this button, the enabled change makes eventFilter
    // give it back.
    m_launch->setEnabled(true);
    m_archive->setEnabled(true);
    m_launchBox->setFillColor(kDark);
    whiteLaunchTitle();
    m_archiveBox->setBorderColor(kDark);
    colourText(m_archiveLabel, kDark);
    setArchiveImage("archive");
}

void ProductDetailViewController::setDisabledStateForActions()
{
    // A focused button that goes off hands the keyboard on along the chain, round to Back, where the next Return
    // would leave: the screen holds it instead until the launch button is usable again (eventFilter).
    QWidget *focused = window()->focusWidget();
    if (focused && (focused == m_launch || focused == m_archive))
        setFocus(Qt::OtherFocusReason);
    // Switched off only after the focus has been taken above; the other way round, Qt would
    // already have moved the keyboard to the next stop.
    m_launch->setEnabled(false);
    m_archive->setEnabled(false);
    m_launchBox->setFillColor(kLight);
    // Unlike the enabled state, this one also removes both parts of the bar, so a caller that
    // wants a bar must draw it after this call.
    m_filledProgress->hide();
    m_emptyProgress->hide();
    whiteLaunchTitle(0.6);
    m_archiveBox->setBorderColor(kLight);
    colourText(m_archiveLabel, kLight);
    setArchiveImage("archive_disabled");
}

// Splits the launch box into a filled part on the left and an empty part on the right. With a box
// 200 wide and barPercentage giving 25, the share is 0.25, the filled part is 50 wide and the
// empty part takes the other 150 from x 50.
void ProductDetailViewController::displayProgressForValue(long percentage)
{
    const ProductRecord productRecord = record();
    const int w = m_launchBox->width();
    const int h = m_launchBox->height();
    // Drawn within the launch box whatever the percentage says.
    const float share = float(barPercentage(percentage)) / 100.0f;
    // Rounded down; the empty part gets w minus this width, so the two meet without a gap whatever
    // the rounding.
    const int filled = int(float(w) * share);
    // While the product's reader theme downloads, a disabled button stays so.
    if (!LibraryTiles::isReaderThemeDownloading(productRecord, m_library.shelf().readerThemesDownloading())) {
        m_launch->setEnabled(true);
        m_launchBox->setFillColor(kDark);
    }
    // Showing the label adds its height to the column, so the layout must run again. The test
    // keeps later reports of the same download from repeating it.
    if (m_progressLabel->isHidden()) {
        m_progressLabel->show();
        setSubviewsLayout();
    }
    m_filledProgress->show();
    m_emptyProgress->show();
    m_filledProgress->setGeometry(0, 0, filled, h);
    m_emptyProgress->setGeometry(filled, 0, w - filled, h);
}

// --- bookshelf events -----------------------------------------------------------

void ProductDetailViewController::updateProgressBar(float fraction, const QString &)
{
    const long percentage = percentageOf(fraction);
    // Counted for each report, drawn or not: the delayed drawing in setProductData compares this
    // count to find out that its saved percentage is older.
    ++m_progressReports;
    setLaunchWord(LaunchWord::Download);
    m_progressLabel->setText(downloadPercentText(percentage));
    // A report that comes after the record has stopped downloading still changes the text but does
    // not bring the bar back.
    if (ValueText::truth(record().value(key(ProductRecordKeys::kIsProductDownloading))))
        displayProgressForValue(percentage);
}

// Returns the launch button to offering the download: usable, dark, without a bar, and with title
// and word both set to download. The percentage label and the archive box are not touched.
void ProductDetailViewController::hideBookDownloadingProgressAndArchive(const QString &)
{
    m_launch->setEnabled(true);
    m_launchBox->setFillColor(kDark);
    m_filledProgress->hide();
    m_emptyProgress->hide();
    setLaunchTitle("ID_DOWNLOAD");
    setLaunchWord(LaunchWord::Download);
    whiteLaunchTitle();
}

void ProductDetailViewController::updateBookShelfOnDownloadOfProduct()
{
    // A later turn with the screen as context: gone by then, it is dropped.
    MainQueue::async(QPointer<QObject>(this), [this] {
        // Read in the later turn, so it shows the record as it stands then and not as it was when
        // the event came.
        const ProductRecord productRecord = record();
        // A folder in the record is taken to mean that unpacking is over, so the waiting state
        // below is skipped.
        if (!productRecord.value(key(ProductRecordKeys::kFolder)).toString().isEmpty()) {
            updateViewAfterUnzippingOfProduct();
            return;
        }
        m_progressLabel->hide();
        m_archiveBox->show();
        m_spinner->startAnimation();
        m_spinner->show();
        setLaunchTitle("ID_START_READING");
        // Comes last because it sets the faded title and the light colours, and moves the keyboard
        // to the screen if one of the two buttons had it.
        setDisabledStateForActions();
    });
}

void ProductDetailViewController::updateViewAfterUnzippingOfProduct()
{
    MainQueue::async(QPointer<QObject>(this), [this] {
        const ProductRecord productRecord = record();
        m_filledProgress->hide();
        m_emptyProgress->hide();
        // Set before the reading data is applied: populateBookReadInfoView passes the current word
        // on to readingStepFor.
        setLaunchWord(LaunchWord::Launch);
        m_progressLabel->hide();
        m_archiveBox->show();
        m_spinner->stopAnimation();
        m_spinner->hide();
        setLaunchTitle("ID_START_READING");
        // For a reader book the last statistics reply kept by showBookReadInfo decides between
        // start and resume; it may still be empty. Other products have no reading position to show
        // and are simply enabled.
        if (isBookType(productRecord))
            populateBookReadInfoView(m_dicBookReadInfo);
        else
            setEnabledStateForActions();
    });
}

// Chooses what the strip over the cover says. The shelf's own message for the product comes first,
// then the note that its reader theme is downloading; with neither the strip is hidden. Products
// that are not downloaded, or are not reader books, get no new message here.
void ProductDetailViewController::managePreprocessingMessages()
{
    // Nothing is lost by returning: setProductData calls this method at its end once the screen is
    // built.
    if (!m_built)
        return;
    const ProductRecord productRecord = record();
    if (!ValueText::truth(productRecord.value(key(ProductRecordKeys::kIsProductDownloaded))) ||
        !isBookType(productRecord)) {
        hideMessage();
        return;
    }
    const std::optional<QVariantMap> entry = preprocessingEntry(m_library.shelf(), m_selectedProductID);
    if (entry) {
        const QVariant message = entry->value(QStringLiteral("message"));
        if (ValueText::isValidText(message)) {
            showMessage(message.toString(), false);
            // The message takes over from the spinner as the sign of work in progress.
            m_spinner->stopAnimation();
            m_spinner->hide();
            return;
        }
    }
    const QString themeId = productRecord.value(key(ProductRecordKeys::kReaderThemeId)).toString();
    // The empty id is ruled out first, so a product without a theme never matches the list. The
    // dots are asked for outright, since no entry may exist to request them.
    if (!themeId.isEmpty() && m_library.shelf().readerThemesDownloading().contains(themeId)) {
        showMessage(CustomLocalizedString("ID_PREPROCESSING_MESSAGE_STAGE6"), true);
        m_spinner->stopAnimation();
        m_spinner->hide();
        return;
    }
    hideMessage();
}

void ProductDetailViewController::showMessage(const QString &text, bool animate)
{
    m_messageView->show();
    // The strip lies over the lower part of the cover, where setProductData may have raised the
    // update mask, so it has to be brought to the front.
    m_messageView->raise();
    m_messageLabel->setText(text);
    const std::optional<QVariantMap> entry = preprocessingEntry(m_library.shelf(), m_selectedProductID);
    // The dots turn if the caller asks for them or if the shelf's entry does.
    if (animate || (entry && ValueText::truth(entry->value(QStringLiteral("shouldAnimate"))))) {
        m_dots->show();
        m_dots->startAnimating();
    } else {
        m_dots->hide();
    }
}

void ProductDetailViewController::hideMessage()
{
    const std::optional<QVariantMap> entry = preprocessingEntry(m_library.shelf(), m_selectedProductID);
    // A message still held by the shelf keeps the strip up, so a call to hide takes effect only
    // once that entry is gone or its text is no longer valid.
    if (entry && ValueText::isValidText(entry->value(QStringLiteral("message"))))
        return;
    m_messageView->hide();
}
