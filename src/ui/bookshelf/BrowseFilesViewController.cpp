/*
 * Builds the folder screen, a header strip with back button and title above the grid that
 * LibraryGridScreen supplies, and steers what happens as it appears and closes. viewDidLoad()
 * makes the widgets, which the other methods then use without null checks. The first
 * viewWillAppear() fills in the title and updates the bookshelf; later ones only reload the grid.
 * Going back closes this screen first and then tells the one below that it appears.
 */
#include "ui/bookshelf/BrowseFilesViewController.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityScreens.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/ValueText.h"
#include "platform/MainQueue.h"
#include "ui/bookshelf/LibraryGridView.h"
#include "ui/common/LibraryImages.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

BrowseFilesViewController::BrowseFilesViewController(LibraryAccess library, QWidget *parent)
    : LibraryGridScreen(LibraryTiles::Grid::Folder, std::move(library), parent)
{
    setObjectName(QStringLiteral("BrowseFilesViewController"));
}

void BrowseFilesViewController::viewDidLoad()
{
    LibraryGridScreen::viewDidLoad();
    Utility::presentViewController(this);
    // A plain QWidget subclass paints a style sheet background only with this attribute. The class
    // selector in the sheet keeps the white from spreading to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("BrowseFilesViewController { background: white; }"));
    auto *screenLayout = new QVBoxLayout(this);
    screenLayout->setContentsMargins(0, 0, 0, 0);
    screenLayout->setSpacing(0);
    m_boxLibraryHeader = new QFrame(this);
    m_boxLibraryHeader->setObjectName(QStringLiteral("boxLibraryHeader"));
    m_boxLibraryHeader->setFixedHeight(56);
    auto *headerLayout = new QHBoxLayout(m_boxLibraryHeader);
    headerLayout->setContentsMargins(10, 0, 16, 0);
    m_btnBack = new QToolButton(m_boxLibraryHeader);
    m_btnBack->setObjectName(QStringLiteral("btnBack"));
    m_btnBack->setIcon(LibraryImages::icon(QStringLiteral("back")));
    m_btnBack->setIconSize(QSize(24, 24));
    m_btnBack->setAutoRaise(true);
    m_btnBack->setToolTip(CustomLocalizedString("ID_BUTTON_TITLE_BACK"));
    m_btnBack->setAccessibleName(CustomLocalizedString("ID_BUTTON_TITLE_BACK"));
    connect(m_btnBack, &QToolButton::clicked, this, &BrowseFilesViewController::btnBackDodiziLogoClicked);
    m_labelTitle = new QLabel(m_boxLibraryHeader);
    m_labelTitle->setObjectName(QStringLiteral("labelLibraryHeaderTitle"));
    // The title comes from a product record, so any markup in it is shown as typed instead of
    // being rendered.
    m_labelTitle->setTextFormat(Qt::PlainText);
    headerLayout->addWidget(m_btnBack);
    headerLayout->addWidget(m_labelTitle, 1);

    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("boxLibraryContent"));
    auto *noContent = new QLabel(content);
    noContent->setObjectName(QStringLiteral("labelNoContentAvailable"));
    buildGrid(content, noContent);
    screenLayout->addWidget(m_boxLibraryHeader);
    screenLayout->addWidget(content, 1);
    // Must follow the building above, since it dereferences the header, the title label and the
    // no-content label.
    themeConfigurations();
    libraryCollectionView()->setFocus();
}

void BrowseFilesViewController::themeConfigurations()
{
    m_boxLibraryHeader->setStyleSheet(
        QStringLiteral("#boxLibraryHeader { background: rgb(51, 83, 173); border: 0; } QLabel { color: white; }"));
    m_labelTitle->setFont(LibraryFonts::medium(17));
    labelNoContentAvailable()->setStyleSheet(QStringLiteral("color: rgba(76, 76, 76, 0.6);"));
    labelNoContentAvailable()->setFont(LibraryFonts::medium(17));
}

void BrowseFilesViewController::viewWillAppear()
{
    // Despite its name, the flag is set here and not in viewDidLoad(): it marks that the screen
    // has appeared once.
    if (m_isViewDidLoadInvoked) {
        reloadCollectionView();
        return;
    }
    m_isViewDidLoadInvoked = true;
    auto bookshelf = library().bookshelf();
    // The title is read on the first appearance only, so a later change to the record does not
    // reach the label.
    const auto record = library().shelf().productRecord(bookshelf->currentFolderParentId());
    m_labelTitle->setText(ValueText::textForm(record.value(QStringLiteral("title"))));
    bookshelf->updateBookshelf();
}

// Shows either the label or the grid, never both: with show true the label is visible and the grid
// hidden. The work is queued on the main queue. The focus test has to come before the grid is
// hidden, because a hidden widget no longer has the focus.
void BrowseFilesViewController::displayContentMessage(bool show)
{
    MainQueue::async(QPointer<QObject>(this), [this, show] {
        // A hidden grid loses the keyboard: the screen keeps it (Escape goes back).
        if (show && libraryCollectionView()->hasFocus())
            setFocus(Qt::OtherFocusReason);
        labelNoContentAvailable()->setVisible(show);
        libraryCollectionView()->setVisible(!show);
    });
}

void BrowseFilesViewController::btnBackDodiziLogoClicked()
{
    // Dismissed first, so that top() is read after this screen has been asked to leave. Nothing
    // below touches a member of this object.
    Utility::dismissViewController(this);
    if (ScreenPlatform *screens = UiServices::screens())
        screens->viewWillAppear(PresentationStack::shared().top());
}
