// The detail screen's reading statistics: the requests, their replies and the
// two boxes that show them.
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

// --- reading statistics -----------------------------------------------------------

AnalyticsServices *ProductDetailViewController::analyticsServices()
{
    // Made on first use and again after leave() has dropped it.
    if (!m_analyticsServices)
        m_analyticsServices = std::make_unique<AnalyticsServices>();
    // Set again on each use when it differs, so replies come to this screen.
    if (m_analyticsServices->delegate() != this)
        m_analyticsServices->setDelegate(this);
    return m_analyticsServices.get();
}

void ProductDetailViewController::initiateAnalyticsServices()
{
    analyticsServices()->initializeAllAnalyticsOperationsForProduct(m_selectedProductID);
}

void ProductDetailViewController::analyticsBookReadData(const QVariant &reply, bool isSuccess)
{
    // Both the transport flag and the status must be good; a reply delivered with another status
    // counts as an error.
    if (!isSuccess || statusCode(reply) != 200) {
        showBookReadInfoErrorMessageWithCode(bookReadReply(reply, isSuccess).errorCode);
        return;
    }
    showBookReadInfo(reply);
}

void ProductDetailViewController::showBookReadInfo(const QVariant &reply)
{
    // The status was fine, but the body can still be refused; then the error path runs and the
    // previously kept data stays.
    const ReplyOutcome outcome = bookReadReply(reply, true);
    if (!outcome.accepted) {
        showBookReadInfoErrorMessageWithCode(103);
        return;
    }
    // Kept as well as shown: updateViewAfterUnzippingOfProduct applies it again when a download
    // has been unpacked.
    m_dicBookReadInfo = outcome.value;
    populateBookReadInfoView(m_dicBookReadInfo);
}

// Turns the reading data into the state of the launch row. readingStepFor decides from the data,
// the record, the current word and the themes still downloading; this method only carries the
// decision out.
void ProductDetailViewController::populateBookReadInfoView(const std::optional<QVariantMap> &bookRead)
{
    const ReadingStep step =
        readingStepFor(bookRead, record(), wordText(m_word), m_library.shelf().readerThemesDownloading());
    switch (step.reading) {
    case Reading::Unusable:
        // The error state may change word and title; the buttons are enabled afterwards in either
        // case.
        showBookReadInfoErrorMessageWithCode(103);
        setEnabledStateForActions();
        return;
    // Returns before the label and the word are touched, so the row stays exactly as it was.
    case Reading::Unchanged:
        return;
    case Reading::NotStarted:
        m_launch->show();
        m_emptyProgress->hide();
        m_filledProgress->hide();
        setEnabledStateForActions();
        break;
    case Reading::Started:
        setEnabledStateForActions();
        // The text is set before displayProgressForValue, which shows the label and lays out the
        // column if the label was hidden.
        m_progressLabel->setText(step.labelText);
        setLaunchTitle("ID_RESUME_READING");
        whiteLaunchTitle();
        displayProgressForValue(step.wholePercent);
        break;
    }
    // Has the last word on the label, even if drawing the bar has just shown it.
    m_progressLabel->setVisible(step.labelVisible);
    setLaunchWord(wordFromText(step.word));
}

// The code makes no difference to the display: readyStateOnError decides from the record and the
// current word whether anything changes.
void ProductDetailViewController::showBookReadInfoErrorMessageWithCode(int)
{
    const ReadyState ready = readyStateOnError(record(), wordText(m_word));
    if (!ready.changes)
        return;
    m_progressLabel->hide();
    setLaunchWord(wordFromText(ready.word));
    setLaunchTitle(ready.titleKey.toUtf8().constData());
    whiteLaunchTitle();
}

void ProductDetailViewController::analyticsAnnotationData(const QVariant &reply, bool isSuccess)
{
    if (!isSuccess || statusCode(reply) != 200) {
        showAnnotationErrorMessageWithCode(annotationReply(reply, isSuccess).errorCode);
        return;
    }
    showAnnotation(reply);
}

void ProductDetailViewController::showAnnotation(const QVariant &reply)
{
    // Old tiles go before the new reply is judged, so a refused one leaves none on show. The strip
    // is null until addInterfaceContent has run.
    if (m_statistics)
        m_statistics->hide();
    const ReplyOutcome outcome = annotationReply(reply, true);
    if (!outcome.accepted) {
        showAnnotationErrorMessageWithCode(103);
        return;
    }
    populateAnnotationView(outcome.value);
}

void ProductDetailViewController::showAnnotationErrorMessageWithCode(int)
{
    if (m_statistics)
        m_statistics->hide();
}

void ProductDetailViewController::populateAnnotationView(const QVariantMap &counts)
{
    const AnnotationTiles tiles = annotationTilesFor(counts);
    // Stored before the early return and before reloadData: the tiles' data source reads this
    // member, and setProductData checks whether it is empty.
    m_arrAnnotationList = tiles.tiles;
    if (!tiles.showArea || !m_built)
        return;
    m_description->hide();
    m_statistics->show();
    m_tiles->reloadData();
    // The strip was just shown and the column's frames are worked out anew.
    setSubviewsLayout();
}
