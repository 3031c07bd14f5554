/*
 * Runs the notification popover: it builds the list and the button, refills the rows when the list
 * is replaced, and turns a click into an action. selectRow asks NotificationRules for a decision,
 * closes the popover, marks the record read and hands the decision to act, which opens the target.
 * Marking everything read goes through the database queue and back to the main thread before the
 * screen is refreshed.
 */
#include "ui/notifications/NotificationViewController.h"

#include "core/notifications/NotificationDataManager.h"
#include "core/notifications/NotificationRules.h"
#include "core/services/UtilityNetwork.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/ScreenInterfaces.h"
#include "core/util/LocalizedStrings.h"
#include "platform/MainQueue.h"
#include "ui/bookshelf/LibraryViewController.h"
#include "ui/header/HeaderScenes.h"
#include "ui/notifications/NotificationCellDelegate.h"
#include "ui/notifications/NotificationListModel.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Opens a portal view for the given feature and id. Without a connection it shows the network
// error and creates no screen.
void openFeature(int featureType, const QString &id)
{
    if (!Utility::checkInternetConnectivity()) {
        KLAlert::showNetworkErrorMessage();
        return;
    }
    ViewController *portal = HeaderScenes::make(QString::fromLatin1(HeaderScenes::kOnlineFeatures));
    if (!portal)
        return;
    // Both values are set before the screen is presented, so it can read them as it comes up.
    // setProperty finds them by name, and a misspelt name would raise no compile error.
    portal->setProperty("featureType", featureType);
    portal->setProperty("launchID", id);
    HeaderScenes::presentOnTop(portal);
}

void act(const NotificationRules::Decision &decision)
{
    using NotificationRules::Outcome;
    switch (decision.outcome) {
    case Outcome::Nothing:
        break;
    case Outcome::OpenInLibrary:
        // Only the library opens products; on any other screen nothing opens.
        if (ScreenInterfaces::topScreenKind() == ScreenKind::Library) {
            // The kind check alone does not give a usable pointer; if the top object is not a
            // LibraryViewController, the cast gives null and nothing opens.
            if (auto *library = qobject_cast<LibraryViewController *>(PresentationStack::shared().top()))
                library->manageProductLaunchThroughNotificationForProductId(decision.id);
        }
        break;
    case Outcome::OpenFeature:
        openFeature(decision.featureType, decision.id);
        break;
    case Outcome::AssignmentMissing:
        KLAlert::displayAlert(SessionState::shared().strAppName(), CustomLocalizedString("ID_ASSIGNMENT_NOT_FOUND_MSG"),
                              CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
        break;
    }
}

} // namespace

NotificationViewController::NotificationViewController(ShelfView shelf, QWidget *parent)
    : ViewController(parent), m_shelf(shelf)
{
    setObjectName(QStringLiteral("NotificationViewController"));
}

void NotificationViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("NotificationViewController { background: white; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_model = new NotificationListModel(m_shelf, this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("notificationList"));
    m_list->setModel(m_model);
    m_delegate = new NotificationCellDelegate(m_model, m_list);
    m_list->setItemDelegate(m_delegate);
    // Lays the rows out again when the width changes, which makes the view ask the delegate for
    // heights at the new width.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows are never highlighted as selected; clicked is still emitted and drives selectRow.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListView { background: white; }"));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { selectRow(index.row()); });
    layout->addWidget(m_list, 1);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 6);
    m_loader = new QProgressBar(this);
    m_loader->setObjectName(QStringLiteral("otlLoaderView"));
    // An empty range turns the bar into a busy indicator with no progress value.
    m_loader->setRange(0, 0);
    m_loader->setTextVisible(false);
    m_loader->setFixedSize(60, 8);
    m_loader->hide();
    m_markAll = new QPushButton(this);
    m_markAll->setObjectName(QStringLiteral("btnMarkAllAsRead"));
    m_markAll->setFlat(true);
    QFont font = m_markAll->font();
    font.setPointSizeF(16);
    m_markAll->setFont(font);
    // Must be in place before configureBtnMarkAllAsRead runs, which fetches this effect from the
    // button and sets its opacity.
    m_markAll->setGraphicsEffect(new QGraphicsOpacityEffect(m_markAll));
    connect(m_markAll, &QPushButton::clicked, this, [this] { btnMarkAllAsClicked(); });
    bar->addWidget(m_loader);
    bar->addStretch(1);
    bar->addWidget(m_markAll);
    layout->addLayout(bar);

    // A replaced list (a fetch, mark-all, sign-out) shows at once.
    connect(NotificationListNotifier::instance(), &NotificationListNotifier::listReplaced, this,
            [this] { fillDataSource(); });
    fillDataSource();
    // Called here once all widgets exist, since it writes the button's text and state.
    viewWillAppear();
}

void NotificationViewController::viewWillAppear()
{
    ViewController::viewWillAppear();
    m_markAll->setText(CustomLocalizedString("ID_MARK_ALL_READ"));
    configureBtnMarkAllAsRead();
}

void NotificationViewController::fillDataSource()
{
    m_model->reload();
}

void NotificationViewController::configureBtnMarkAllAsRead()
{
    const NotificationRules::MarkAllButton state =
        NotificationRules::markAllButton(NotificationDataManager::unreadNotificationCount());
    m_markAll->setEnabled(state.enabled);
    // The unchecked cast holds because viewDidLoad installs a QGraphicsOpacityEffect on the
    // button; another kind of effect there would break it.
    static_cast<QGraphicsOpacityEffect *>(m_markAll->graphicsEffect())->setOpacity(state.alpha);
    m_markAll->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: white; border: none; }")
            .arg(state.enabled ? QStringLiteral("rgb(19, 193, 220)") : QStringLiteral("rgb(113, 113, 113)")));
}

void NotificationViewController::selectRow(int row)
{
    const NotificationListModel::Entry *entry = m_model ? m_model->row(row) : nullptr;
    if (!entry)
        return;
    // Keeps its own handle on the record, because entry points into the model's rows and a reload
    // would leave it dangling.
    const NotificationRecord record = entry->record;
    // Decided before the record is marked read, so the rules see it as it was when clicked.
    const NotificationRules::Decision decision =
        NotificationRules::decide(NotificationRules::actionIndex(record->strEntityType()), *record);
    // Comes before act, whose library branch asks which screen is on top; the popover should be
    // out of the way by then.
    close();
    NotificationDataManager::markNotification(record, true);
    m_model->recordChanged(row);
    act(decision);
}

void NotificationViewController::btnMarkAllAsClicked()
{
    // The list stays disabled until the last step below, so no row can be clicked while the
    // records are changing.
    m_loader->show();
    m_list->setEnabled(false);
    m_markAll->setEnabled(false);
    NotificationDataManager::markAllNotificationAs(true);
    // Behind the list manager's work on the serial database queue; every
    // screen step is dropped once the popover is gone.
    const QPointer<QObject> self(this);
    // The block on the database queue touches no widget; it only waits its turn there and sends
    // the refresh to the main thread.
    Queues::shared().databaseQueue().async([self, this] {
        MainQueue::async(self, [self, this] {
            // Counts the unread records again, so the button comes back only if some are left.
            configureBtnMarkAllAsRead();
            fillDataSource();
            // Holds the loader for another 500 ms after the refresh, so that it can be seen even
            // when the work is quick.
            MainQueue::after(500, self, [this] {
                m_loader->hide();
                m_list->setEnabled(true);
            });
        });
    });
}
