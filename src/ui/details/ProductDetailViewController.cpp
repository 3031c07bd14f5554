// The detail screen: its elements, their layout and the product's data in them
// (actions in ProductDetailActions.cpp, reading statistics in ProductDetailStatistics.cpp).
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
#include "platform/RunThenOnMain.h"
#include "ui/common/FocusMark.h"
#include "ui/common/LibraryImages.h"
#include "ui/common/LoaderImageView.h"
#include "ui/common/ViewDecoration.h"
#include "ui/details/CustomProductAnalyticsCell.h"
#include "ui/details/DetailBox.h"
#include "ui/details/KeloCollectionView.h"
#include "ui/details/ProductDetailShared.h"
#include "ui/shell/ProductPathScreen.h"
#include "ui/shell/StoryboardSegue.h"

#include <QApplication>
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

constexpr int kCoverX = 40;
constexpr int kCoverTop = 30;
constexpr int kCoverWidth = 240;
constexpr int kCoverHeight = 320;
// 40 + 240 + 40 puts the text column at x 320, with equal gaps on both sides of the cover.
constexpr int kColumnX = kCoverX + kCoverWidth + 40;
constexpr int kColumnRightMargin = 20;
constexpr int kLaunchWidth = 200;
constexpr int kLaunchHeight = 40;
constexpr int kArchiveWidth = 130;
constexpr int kStatisticsHeight = 200;

// Sized in pixels and not in points, to agree with the fixed pixel geometry used throughout this
// screen.
QFont fontOf(const char *family, int pixels)
{
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixels);
    return font;
}

// Makes a top-left aligned label; callers that need another alignment set it afterwards. With wrap
// on, the height depends on the width, which is why setSubviewsLayout measures such texts.
QLabel *plainLabel(QWidget *parent, const char *name, bool wrap)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Titles, authors and descriptions come from the server: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPushButton *flatButton(QWidget *parent, const char *name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Return and the keypad's Enter press the focused button as Space does;
    // outside a dialog a button takes neither unless told.
    button->setAutoDefault(true);
    return button;
}

} // namespace

QString ProductDetailViewController::wordText(LaunchWord word)
{
    switch (word) {
    case LaunchWord::Download:
        return key(kWordDownload);
    case LaunchWord::PauseDownload:
        return key(kWordPauseDownload);
    case LaunchWord::Launch:
        return key(kWordLaunch);
    case LaunchWord::ForceUpdate:
        return key(kWordForceUpdate);
    case LaunchWord::OptionalUpdate:
        return key(kWordOptionalUpdate);
    case LaunchWord::None:
        break;
    }
    // None has no text of its own and becomes an empty string.
    return {};
}

// The reverse of wordText, by exact comparison. A new word has to be added both to that switch and
// to this list; otherwise its text comes back as None and a press does nothing.
ProductDetailViewController::LaunchWord ProductDetailViewController::wordFromText(const QString &text)
{
    for (LaunchWord word : {LaunchWord::Download, LaunchWord::PauseDownload, LaunchWord::Launch,
                            LaunchWord::ForceUpdate, LaunchWord::OptionalUpdate}) {
        if (text == wordText(word))
            return word;
    }
    return LaunchWord::None;
}

ProductDetailViewController::ProductDetailViewController(LibraryAccess library, QWidget *parent)
    : ViewController(parent), m_library(std::move(library))
{
    setObjectName(QStringLiteral("ProductDetailViewController"));
}

ProductDetailViewController::~ProductDetailViewController()
{
    // Members are destroyed after this body, so the service is cut off first and cannot call into
    // a screen that is being torn down.
    if (m_analyticsServices)
        m_analyticsServices->setDelegate(nullptr);
}

// Looked up afresh on each call, so delayed work sees the shelf as it is when it runs. Methods
// that need one consistent view keep the result in a local.
ProductRecord ProductDetailViewController::record() const
{
    return m_library.shelf().productRecord(m_selectedProductID);
}

// --- building -----------------------------------------------------------------

void ProductDetailViewController::viewDidLoad()
{
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);
    // The elements are created before the screen is presented, so that a layout or focus request
    // finds them. Fonts, colours and product data follow at the first appearance, in
    // addInterfaceContent.
    buildElements();
    Utility::presentViewController(this);
}

// Creates the elements once and wires their signals. Creation order matters wherever siblings
// overlap, because Qt stacks a later child above an earlier one; most positions are left to
// placeElements and setSubviewsLayout.
void ProductDetailViewController::buildElements()
{
    m_header = new DetailBox(this);
    m_header->setObjectName(QStringLiteral("boxProductDetailHeader"));
    m_back = flatButton(m_header, "btnBackLogoDodizi");
    m_back->setIcon(LibraryImages::icon(QStringLiteral("back")));
    m_back->setIconSize(QSize(28, 28));
    m_back->setAccessibleName(CustomLocalizedString("ID_BUTTON_TITLE_BACK"));
    connect(m_back, &QPushButton::clicked, this, &ProductDetailViewController::buttonBackLogoClicked);
    m_headerTitle = plainLabel(m_header, "labelLibraryHeaderTitle", false);
    m_headerTitle->setAlignment(Qt::AlignCenter);

    m_content = new DetailBox(this);
    m_content->setObjectName(QStringLiteral("boxContentView"));
    m_coverBox = new DetailBox(m_content);
    m_coverBox->setObjectName(QStringLiteral("boxProductImage"));
    m_cover = flatButton(m_coverBox, "buttonProductImage");
    // The cover is a button only to carry the picture as its icon: it takes no focus, shows the
    // plain arrow and has no click connected.
    m_cover->setFocusPolicy(Qt::NoFocus);
    m_cover->setCursor(Qt::ArrowCursor);
    // Inset by 2 on each side, which leaves the cover box's 2-wide border uncovered; the picture
    // area is 236 by 316.
    m_cover->setGeometry(2, 2, kCoverWidth - 4, kCoverHeight - 4);
    m_cover->setIconSize(m_cover->size());

    // Shares its parent with the cover box and comes later, so it lies over the cover. The update
    // button is its child and disappears whenever the mask is hidden.
    m_mask = new DetailBox(m_content);
    m_mask->setObjectName(QStringLiteral("otlMaskView"));
    m_update = new QPushButton(m_mask);
    m_update->setObjectName(QStringLiteral("buttonProductUpdate"));
    m_update->setFlat(true);
    m_update->setAutoDefault(true);
    m_update->setIconSize(QSize(48, 48));
    connect(m_update, &QPushButton::clicked, this, &ProductDetailViewController::buttonProductUpdateClicked);

    m_messageView = new QWidget(m_content);
    m_messageView->setObjectName(QStringLiteral("otlPreprocessingMsgView"));
    m_messageLabel = plainLabel(m_messageView, "otlPreprocessingMsgLabel", true);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_dots = new LoaderImageView(m_messageView);
    m_dots->setObjectName(QStringLiteral("otlPreprocessingIndicator"));

    // The column scrolls: a long description never pushes the launch row
    // out of the window.
    m_column = new QScrollArea(m_content);
    m_column->setObjectName(QStringLiteral("columnScrollArea"));
    m_column->setFrameShape(QFrame::NoFrame);
    m_column->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // setSubviewsLayout sizes the content itself; with automatic resizing on, the scroll area
    // would override the height worked out there.
    m_column->setWidgetResizable(false);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    m_metadata = new DetailBox;
    m_metadata->setObjectName(QStringLiteral("boxProductMetadata"));
    m_column->setWidget(m_metadata);

    m_title = plainLabel(m_metadata, "labelProductTitle", true);
    m_author = plainLabel(m_metadata, "labelProductAuthor", true);
    m_launchBox = new DetailBox(m_metadata);
    m_launchBox->setObjectName(QStringLiteral("boxProductLaunch"));
    m_launchBox->resize(kLaunchWidth, kLaunchHeight);
    // The bar lies in the launch box, under the button's title.
    m_filledProgress = new DetailBox(m_launchBox);
    m_filledProgress->setObjectName(QStringLiteral("boxFilledProgress"));
    m_emptyProgress = new DetailBox(m_launchBox);
    m_emptyProgress->setObjectName(QStringLiteral("boxEmptyProgress"));
    // Created after the two bars, so its title is painted over them and they do not take its
    // clicks.
    m_launch = flatButton(m_launchBox, "buttonProductLaunch");
    m_launch->setGeometry(0, 0, kLaunchWidth, kLaunchHeight);
    // The lambda is needed to pass the button as sender; the clicked signal itself carries only a
    // bool.
    connect(m_launch, &QPushButton::clicked, this, [this] { buttonProductLaunchClicked(m_launch); });
    m_progressLabel = plainLabel(m_metadata, "labelProductProgress", false);
    m_progressLabel->resize(kLaunchWidth, 18);

    m_archiveBox = new DetailBox(m_metadata);
    m_archiveBox->setObjectName(QStringLiteral("boxProductArchive"));
    m_archiveBox->resize(kArchiveWidth, kLaunchHeight);
    m_archiveImage = new QLabel(m_archiveBox);
    m_archiveImage->setObjectName(QStringLiteral("imageViewArchive"));
    m_archiveImage->setGeometry(10, 8, 24, 24);
    m_archiveLabel = plainLabel(m_archiveBox, "labelProductArchive", false);
    m_archiveLabel->setGeometry(40, 0, kArchiveWidth - 44, kLaunchHeight);
    m_archiveLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Comes after the image and the label and covers the whole box, so a click anywhere in it
    // reaches the button.
    m_archive = flatButton(m_archiveBox, "buttonProductArchive");
    m_archive->setGeometry(0, 0, kArchiveWidth, kLaunchHeight);
    connect(m_archive, &QPushButton::clicked, this, &ProductDetailViewController::buttonProductArchiveClicked);
    m_spinner = new DetailSpinner(m_metadata);
    m_spinner->setObjectName(QStringLiteral("activityIndicatorProduct"));
    m_spinner->resize(28, 28);

    m_description = plainLabel(m_metadata, "labelProductDescription", true);
    // Tab order: launch, archive, update.
    setTabOrder(m_launch, m_archive);
    setTabOrder(m_archive, m_update);
    // Lets eventFilter notice when the button becomes usable again.
    m_launch->installEventFilter(this);
    // The scrolling column and the statistics' strip are stops of their own, where the arrows scroll, but show no
    // focus of their own (the buttons do).
    new FocusMark(this, [](QWidget *focused) -> QWidget * {
        return qobject_cast<QAbstractScrollArea *>(focused) ? focused : nullptr;
    });
    // The column scrolls to a stop of its own only when Tab comes from inside it; from the update button on the
    // cover, the strip at its foot would take the keyboard out of sight.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // The new focus widget is null when the focus goes to no widget of the application.
        if (now && m_metadata->isAncestorOf(now))
            m_column->ensureWidgetVisible(now);
    });
}

bool ProductDetailViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The launch button usable again (the download unpacked, the theme in): the keyboard the screen held for it
    // while it was off comes back to it.
    if (watched == m_launch && event->type() == QEvent::EnabledChange && m_launch->isEnabled() &&
        window()->focusWidget() == this)
        m_launch->setFocus(Qt::OtherFocusReason);
    // The change is only observed, never consumed, so the button still handles it itself.
    return ViewController::eventFilter(watched, event);
}

// Places everything whose position depends only on the window size and the constants. The contents
// of the column are left to setSubviewsLayout, which also needs the product's texts.
void ProductDetailViewController::placeElements()
{
    // A resize can come before viewDidLoad has built the elements.
    if (!m_header)
        return;
    m_header->setGeometry(0, 0, width(), kHeaderHeight);
    m_back->setGeometry(10, 10, 40, 40);
    // The same 60 is left free on both sides, so the title stays centred in the window although
    // only the left side holds a button.
    m_headerTitle->setGeometry(60, 0, std::max(0, width() - 120), kHeaderHeight);
    m_content->setGeometry(0, kHeaderHeight, width(), std::max(0, height() - kHeaderHeight));
    m_coverBox->setGeometry(kCoverX, kCoverTop, kCoverWidth, kCoverHeight);
    m_mask->setGeometry(m_coverBox->geometry());
    // Centred on the cover: (240 - 150) / 2 = 45 from the left and (320 - 90) / 2 = 115 from the
    // top, in the mask's coordinates.
    m_update->setGeometry((kCoverWidth - 150) / 2, (kCoverHeight - 90) / 2, 150, 90);
    // Covers the lowest 80 of the cover: 30 + 320 - 80 gives y 270.
    m_messageView->setGeometry(kCoverX, kCoverTop + kCoverHeight - 80, kCoverWidth, 80);
    m_messageLabel->setGeometry(10, 8, kCoverWidth - 20, 44);
    m_dots->setGeometry((kCoverWidth - 40) / 2, 54, 40, 16);
    // A window 1000 wide leaves 1000 - 320 - 20 = 660 for the column. The floor of 0 avoids a
    // negative width in a window narrower than 340.
    m_column->setGeometry(kColumnX, kCoverTop, std::max(0, width() - kColumnX - kColumnRightMargin),
                          std::max(0, m_content->height() - kCoverTop));
}

void ProductDetailViewController::showEvent(QShowEvent *event)
{
    // The first showing is also the first appearance (ViewController).
    ViewController::showEvent(event);
    setSubviewsLayout();
}

void ProductDetailViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    placeElements();
    if (m_built)
        setSubviewsLayout();
}

// The tenant's setting is tested first, so the connection is not checked when the feature is off.
bool ProductDetailViewController::statisticsWanted() const
{
    return TenantSettingsManager::isFeatureAvailable(FeatureIds::kStudentAnalyticsOptionVisibility) &&
           Utility::checkInternetConnectivity();
}

// The first appearance fills the screen; later ones only ask for fresh statistics. The first one
// returns early because setProductData has already made that request.
void ProductDetailViewController::viewWillAppear()
{
    if (!m_built) {
        // Set before the call below, since setProductData and setSubviewsLayout both return at
        // once while it is false.
        m_built = true;
        addInterfaceContent();
        return;
    }
    if (statisticsWanted())
        initiateAnalyticsServices();
}

void ProductDetailViewController::addInterfaceContent()
{
    // Makes sure buildElements has run: the statistics strip needs the column as its parent, and
    // the theming touches all the elements.
    loadViewIfNeeded();
    m_statistics = new KeloCollectionView(m_metadata);
    m_statistics->setObjectName(QStringLiteral("libraryScrollView"));
    m_tiles = new AnalyticsCollectionView;
    // Read at each reload and not copied now, so populateAnnotationView only has to replace the
    // list and call reloadData.
    m_tiles->setDataSource([this] { return m_arrAnnotationList; });
    m_statistics->setWidget(m_tiles);
    m_statistics->resize(m_metadata->width(), kStatisticsHeight);
    placeElements();
    // The order counts: fonts come first because the layout measures texts with them, then the
    // data, which decides what is shown, and the layout last.
    themeCustomizations();
    setProductData();
    setSubviewsLayout();
}

// Sets fonts and base colours once, at the first appearance. The colours of the launch and archive
// boxes are only starting values, which the enabled and disabled states change later.
void ProductDetailViewController::themeCustomizations()
{
    m_header->setFillColor(QColor(51, 83, 173));
    m_headerTitle->setFont(fontOf("SFUIText-Medium", 17));
    colourText(m_headerTitle, Qt::white);
    m_content->setFillColor(Qt::white);
    m_coverBox->setFillColor(Qt::white);
    m_coverBox->setBorderColor(QColor(199, 199, 199));
    m_coverBox->setBorderWidth(2);
    m_metadata->setFillColor(Qt::white);
    m_title->setFont(fontOf("SFUIText-Regular", 18));
    colourText(m_title, kDark);
    m_author->setFont(fontOf("SFUIText-Regular", 15));
    colourText(m_author, QColor(152, 152, 152));
    m_launchBox->setFillColor(kDark);
    m_launch->setFont(fontOf("SFUIText-Medium", 15));
    Utility::setButtonTitleTextColor(Qt::white, m_launch, m_launch->font());
    m_progressLabel->setFont(fontOf("SFUIText-Regular", 10));
    colourText(m_progressLabel, QColor(108, 108, 108));
    m_emptyProgress->setFillColor(QColor(167, 231, 244));
    m_filledProgress->setFillColor(QColor(46, 191, 222));
    m_archiveBox->setBorderColor(kDark);
    m_archiveBox->setBorderWidth(1);
    m_archiveLabel->setFont(fontOf("SFUIText-Regular", 14));
    colourText(m_archiveLabel, kDark);
    m_description->setFont(fontOf("SFUIText-Regular", 16));
    colourText(m_description, kDark);
    // An alpha of 204 out of 255 is 80 percent black, so the cover still shows faintly through the
    // mask.
    m_mask->setFillColor(QColor(0, 0, 0, 204));
    m_messageView->setAutoFillBackground(true);
    QPalette overlay = m_messageView->palette();
    overlay.setColor(QPalette::Window, QColor(0, 0, 0, 204));
    m_messageView->setPalette(overlay);
    m_messageLabel->setFont(fontOf("SFUIText-Regular", 13));
    colourText(m_messageLabel, Qt::white);
    m_dots->setAlignment(Qt::AlignCenter);
    m_dots->setAnimatingImagesArray(
        {QStringLiteral("dot3.png"), QStringLiteral("dot2.png"), QStringLiteral("dot1.png")});
}

// Sets what a press on the launch button will do. The accessible name follows the word, while the
// visible title is set separately by setLaunchTitle, so a caller that changes the action usually
// has to set both.
void ProductDetailViewController::setLaunchWord(LaunchWord word)
{
    m_word = word;
    m_launch->setAccessibleName(wordText(word));
}

void ProductDetailViewController::setLaunchTitle(const char *messageKey)
{
    m_launch->setText(CustomLocalizedString(messageKey));
}

// The alpha is a fraction: 1 is solid white, and the disabled state passes 0.6. Callers run this
// after changing the title.
void ProductDetailViewController::whiteLaunchTitle(double alpha)
{
    QColor white(Qt::white);
    white.setAlphaF(float(alpha));
    Utility::setButtonTitleTextColor(white, m_launch, m_launch->font());
}

void ProductDetailViewController::setArchiveImage(const char *name)
{
    m_archiveImageName = QString::fromLatin1(name);
    m_archiveImage->setPixmap(LibraryImages::icon(m_archiveImageName).pixmap(m_archiveImage->size()));
}

void ProductDetailViewController::setUpdateImage(const QString &name)
{
    m_updateImageName = name;
    m_update->setIcon(LibraryImages::icon(name));
}

void ProductDetailViewController::showCover()
{
    const QVariantMap pictures = m_library.shelf().shownPictures().value(m_selectedProductID);
    const QString path = pictures.value(QStringLiteral("gridImage")).toString();
    // Numbered before the empty path is handled, so that a picture still being decoded for an
    // earlier call is dropped even when there is nothing new to load.
    const quint64 request = ++m_coverRequests;
    // The old picture goes at once; the cover stays empty until the new one is ready, or for good
    // if it cannot be read.
    m_cover->setIcon(QIcon());
    if (path.isEmpty())
        return;
    // Decoded off the GUI thread; a screen gone or a newer request drops it.
    const QPointer<QObject> self(this);
    // Copied here so that the worker does not touch the widget.
    const QSize size = m_cover->size();
    runThenOnMain(
        self,
        [path, size] {
            // The worker deals only in QImage, which may be used off the GUI thread; the
            // conversion to QPixmap waits for the callback on the main thread.
            QImage image(path);
            if (!image.isNull())
                image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            return image;
        },
        [this, request](const QImage &image) {
            // With two calls in quick succession the counter stands at 2, so the result of request
            // 1 is ignored even if it arrives last.
            if (request != m_coverRequests || image.isNull())
                return;
            m_cover->setIcon(QIcon(QPixmap::fromImage(image)));
            ++m_coversShown;
        });
}

// Brings the whole screen in line with the product's record. It first hides whatever depends on
// the state, then lets stateFor decide and switches on only what that asks for, so a repeated call
// leaves nothing behind from the former state.
void ProductDetailViewController::setProductData()
{
    if (!m_built)
        return;
    ++m_productDataRuns;
    m_spinner->stopAnimation();
    m_spinner->hide();
    m_filledProgress->hide();
    m_emptyProgress->hide();
    m_messageView->hide();
    m_progressLabel->hide();
    m_update->hide();
    m_mask->hide();
    // Tiles from an earlier reply stay on show until a new reply replaces them.
    if (m_arrAnnotationList.isEmpty())
        m_statistics->hide();
    m_headerTitle->setText(CustomLocalizedString("ID_BOOK_INFO"));

    const auto records = m_library.shelf().productRecords();
    const auto found = records.constFind(m_selectedProductID);
    // Kept optional so that stateFor can tell a product the shelf has no record of from one whose
    // record is merely sparse.
    const std::optional<ProductRecord> productRecord =
        found == records.cend() ? std::nullopt : std::optional<ProductRecord>(*found);
    showCover();
    m_archiveLabel->setText(CustomLocalizedString("ID_ARCHIVE"));
    setArchiveImage("archive");

    const DetailState state = stateFor(productRecord, m_library.shelf().readerThemesDownloading());
    m_launch->setText(CustomLocalizedString(state.launchTitleKey.toUtf8().constData()));
    // A look that is neither of the two leaves the buttons as they were.
    if (state.look == Look::Enabled)
        setEnabledStateForActions();
    else if (state.look == Look::Disabled)
        setDisabledStateForActions();
    m_archiveBox->setVisible(state.archiveVisible);
    m_spinner->setVisible(state.spinnerTurning);
    if (state.spinnerTurning)
        m_spinner->startAnimation();
    if (state.updateVisible) {
        m_mask->show();
        m_update->show();
        // Brought above the cover. A preprocessing message is raised in its turn by
        // managePreprocessingMessages at the end, so it stays readable over the mask.
        m_mask->raise();
        setUpdateImage(state.updateImage);
        m_update->setText(CustomLocalizedString("ID_STRING_CONTENT_UPDATE"));
        Utility::setButtonTitleTextColor(Qt::white, m_update, fontOf("SFUIText-Regular", 13));
    }
    if (state.darkLaunchBox)
        m_launchBox->setFillColor(kDark);
    if (state.whiteTitle)
        whiteLaunchTitle();
    // An empty word leaves the current action in force.
    if (!state.word.isEmpty())
        setLaunchWord(wordFromText(state.word));
    if (state.progressLabelVisible) {
        m_progressLabel->setText(downloadPercentText(state.percentage));
        m_progressLabel->show();
    }
    if (state.drawBarLater) {
        // Dropped when the screen is gone by then, and drawn only while the
        // download still runs: one stopped in between keeps its bar hidden.
        // A live report that came in meanwhile is newer than the saved
        // percentage, so the bar stays as that report drew it.
        const long percentage = state.percentage;
        const int reportsSoFar = m_progressReports;
        MainQueue::after(200, QPointer<QObject>(this), [this, percentage, reportsSoFar] {
            // With 3 reports counted when this was scheduled and 4 when it runs, the saved
            // percentage is out of date and is not drawn.
            if (m_progressReports == reportsSoFar &&
                ValueText::truth(record().value(key(ProductRecordKeys::kIsProductDownloading))))
                displayProgressForValue(percentage);
        });
    }
    if (statisticsWanted())
        initiateAnalyticsServices();
    else
        m_launchBox->setFillColor(kDark);
    // Has to follow the hiding at the top of this method, which also took away the message strip;
    // this call puts it back if there is still something to say.
    managePreprocessingMessages();
}

// Stacks the column from the bottom up: statistics, description, progress label, the row of
// launch, archive and spinner, then author and title. Each piece is noted with its distance from
// the bottom, and all are turned into Qt's top-down coordinates once the total height is known. It
// must run again whenever a text, the width or the label's visibility changes.
void ProductDetailViewController::setSubviewsLayout()
{
    if (!m_built)
        return;
    ++m_layoutsRun;
    // The viewport's width leaves out the vertical scroll bar when there is one, so no text runs
    // beneath it.
    const int boxWidth = m_column->viewport()->width();
    const int labelWidth = std::max(0, boxWidth - kColumnRightMargin);
    const ProductRecord productRecord = record();
    const auto measure = [labelWidth](const QString &text, const QFont &font) {
        // Only the width limits the text; the huge height lets it wrap over as many lines as it
        // needs.
        return int(Utility::heightOfText(text, font, QSizeF(labelWidth, FLT_MAX)));
    };
    // Bottom-up frames as the column's own coordinates count them (y up from
    // its bottom edge); turned into y-down once the column's height is known.
    struct Frame
    {
        QWidget *widget;
        QRect upRect;
    };
    QList<Frame> frames;
    int offset = 10;
    m_statistics->resize(boxWidth, kStatisticsHeight);
    frames.append({m_statistics, QRect(0, 0, boxWidth, kStatisticsHeight)});
    // From 10 this gives 10 + 15 + 200 = 225, where the next piece starts. The room is reserved
    // whether or not the strip is shown.
    offset += 15 + m_statistics->height();

    const QString description = ValueText::textForm(productRecord.value(key(ProductRecordKeys::kDescription)));
    int height = 0;
    if (ValueText::isValidText(description)) {
        height = measure(description, m_description->font());
        m_description->show();
        m_description->setText(description);
    } else {
        m_description->setText(QString());
        m_description->hide();
    }
    frames.append({m_description, QRect(0, offset, labelWidth, height)});
    // Without a description neither its height nor the gap of 15 is added.
    offset += height != 0 ? height + 15 : 0;

    frames.append({m_progressLabel, QRect(0, offset, m_progressLabel->width(), m_progressLabel->height())});
    // isHidden looks only at the label's own flag. isVisible would also be false while the screen
    // itself is not yet on show, and the label would then get no room.
    if (!m_progressLabel->isHidden())
        offset += m_progressLabel->height();

    frames.append({m_launchBox, QRect(0, offset, m_launchBox->width(), m_launchBox->height())});
    // With the launch box at x 0 this is 0 + 200 + 15 = 215, and the spinner follows at 215 + 130
    // + 15 = 360. Hidden ones keep their places, so the row does not shift.
    const int archiveX = m_launchBox->x() + m_launch->width() + 15;
    frames.append({m_archiveBox, QRect(archiveX, offset, m_archiveBox->width(), m_launchBox->height())});
    frames.append({m_spinner, QRect(archiveX + m_archiveBox->width() + 15, offset + (kLaunchHeight - 28) / 2, 28, 28)});
    offset += 15 + m_launchBox->height();

    const QString author = ValueText::textForm(productRecord.value(key(ProductRecordKeys::kAuthor)));
    if (ValueText::isValidText(author)) {
        const QString line = CustomLocalizedString("ID_BY_AUTHOR") + author;
        height = measure(line, m_author->font());
        m_author->setText(line);
        m_author->show();
        // Placed only when there is an author; otherwise the label is emptied and hidden and the
        // title moves down into its place.
        frames.append({m_author, QRect(0, offset, labelWidth, height)});
        offset += height;
    } else {
        m_author->setText(QString());
        m_author->hide();
    }

    const QString title = ValueText::textForm(productRecord.value(key(ProductRecordKeys::kTitle)));
    if (ValueText::isValidText(title)) {
        height = measure(title, m_title->font());
        m_title->setText(title);
        frames.append({m_title, QRect(0, offset, labelWidth, height)});
        // The extra 20 is the margin above the title, at the top of the column.
        offset += height + 20;
    } else {
        m_title->setText(QString());
    }

    const int columnHeight = offset;
    for (const Frame &frame : frames) {
        const QRect &up = frame.upRect;
        // Turns a distance from the bottom into one from the top. With no description, the
        // progress label hidden, an author line of 18 and a title of 22, the column is 225 + 55 +
        // 18 + 42 = 340 high; the launch row at 225 lands at 340 - 225 - 40 = 75, and the title at
        // 340 - 298 - 22 = 20.
        frame.widget->setGeometry(up.x(), columnHeight - up.y() - up.height(), up.width(), up.height());
    }
    // Gives the scroll area its range: whatever exceeds the viewport's height can be scrolled to.
    m_metadata->resize(boxWidth, columnHeight);
}

void ProductDetailViewController::prepareForSegue(StoryboardSegue *segue)
{
    // Other segues need nothing from this screen.
    if (!segue || segue->identifier() != QLatin1String(kLaunchSegue))
        return;
    // A destination that does not implement ProductPathScreen is passed over without an error.
    if (auto *launch = dynamic_cast<ProductPathScreen *>(segue->destinationController()))
        launch->setProductPath(LaunchContext::shared().launchedProductPath());
}

QWidget *ProductDetailViewController::preferredFocusWidget()
{
    return m_launch;
}

void ProductDetailViewController::keyPressEvent(QKeyEvent *event)
{
    // Escape and Alt+Left do the same as the Back button.
    if (event->key() == Qt::Key_Escape || (event->key() == Qt::Key_Left && (event->modifiers() & Qt::AltModifier))) {
        // Accepted before the screen is dismissed, so the event is not touched again afterwards.
        event->accept();
        buttonBackLogoClicked();
        return;
    }
    ViewController::keyPressEvent(event);
}
