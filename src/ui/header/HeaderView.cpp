/*
 * Lays out a row of item views from the right edge and carries out their clicks. A table of
 * records, built from the update counters and a bookshelf check, decides which items exist, in
 * what order and how wide. configureHeaderOptions fills the table and makes the views; later
 * layouts find those views again by the record's tag and move them. Clicks on the option buttons
 * and the user name meet in menuOptionsButtonPressed, which picks an action by the same tag, while
 * the profile picture has its own path through the media picker to the upload queue.
 */
#include "ui/header/HeaderView.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/notifications/NotificationDataManager.h"
#include "core/services/ProfileImageServices.h"
#include "core/services/SyncManager.h"
#include "core/services/UtilityNetwork.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/UpdateNotifier.h"
#include "core/ui/KLAlert.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UiLog.h"
#include "core/util/LocalizedStrings.h"
#include "platform/MainQueue.h"
#include "ui/capture/BrowseMediaPopover.h"
#include "ui/capture/BrowseMedia_VC.h"
#include "ui/common/ViewDecoration.h"
#include "ui/header/BundleImage.h"
#include "ui/header/CustomHeaderButton.h"
#include "ui/header/CustomHeaderProfileBox.h"
#include "ui/header/HeaderItems.h"
#include "ui/header/HeaderPopover.h"
#include "ui/header/HeaderScenes.h"
#include "ui/header/MenuOptionsViewController.h"
#include "ui/shell/ViewController.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSaveFile>

#include <limits>

namespace {

// Both properties hold the record's "Tag", on different widgets: this one is set on the item's
// outer view, which the layout looks up, and kTag on the button inside it, which the click handler
// reads.
constexpr char kAccessibilityIndex[] = "accessibilityIndex";
constexpr char kTag[] = "tag";

// A missing key or a value that is no number gives 0, so a record without "Width" asks only for
// the room its title needs.
int intValue(const QVariantMap &record, const char *key)
{
    return record.value(QLatin1String(key)).toInt();
}

QString textValue(const QVariantMap &record, const char *key)
{
    return record.value(QLatin1String(key)).toString();
}

// Before every action the search field (or any text field) gives up the keyboard focus.
void clearSearchFocus(QWidget *view)
{
    ViewCustom::customizedResignFirstResponder(view);
}

} // namespace

HeaderView::HeaderView(LibraryAccess library, QWidget *parent) : QWidget(parent), m_library(std::move(library))
{
    setObjectName(QStringLiteral("headerView"));
}

HeaderView::~HeaderView()
{
    disconnect(m_counterConnection);
}

// Order matters: the counters are loaded before the table is built from them, and the table is
// built before the views are made from it. Meant to run once, since addHeaderBarOptions makes new
// views without looking for earlier ones.
void HeaderView::configureHeaderOptions()
{
    SessionState::shared().initializeCurrentUpdatesCount();
    // On the first call the handle is still empty and this does nothing; on a later one it keeps
    // updateCounters from being called twice per notification.
    disconnect(m_counterConnection);
    m_counterConnection = connect(UpdateNotifier::instance(), &UpdateNotifier::updateNotificationCount, this,
                                  &HeaderView::updateCounters);
    initializeData();
    addHeaderBarOptions();
}

void HeaderView::initializeData()
{
    m_optionsArray = HeaderItems::buildOptions(SessionState::shared().dicCurrentUpdatesCountData().snapshot(), [this] {
        // Without a bookshelf the answer is false.
        const auto bookshelf = m_library.bookshelf();
        return bookshelf && bookshelf->shouldShowAssesmentIconToTeacherTypeUser();
    });
}

// Index i of the result belongs to record i of the table, and callers rely on that. The first pass
// gives each item the larger of its own width and its title's need; the second takes back extra
// width only when the sum exceeds the bar. If all the extra together is not enough, each item ends
// at its own width and the row stays wider than the bar.
QList<int> HeaderView::itemWidths() const
{
    QList<int> widths;
    QList<int> extras;
    int total = 0;
    int totalExtra = 0;
    for (const QVariantMap &record : std::as_const(m_optionsArray)) {
        const int least = intValue(record, "Width");
        const QString title = textValue(record, "Title");
        // An item without a title keeps its own width; otherwise the title can widen it but not
        // narrow it. With a "Width" of 100 and a title needing 160, natural is 160 and the extra
        // is 60.
        const int natural = title.isEmpty() ? least : qMax(least, CustomHeaderButton::widthForTitle(title));
        widths.append(natural);
        extras.append(natural - least);
        total += natural;
        totalExtra += natural - least;
    }
    // Too narrow a bar: the longer titles give up their extra width, in
    // proportion, down to the item's own width (and are cut with "…").
    const int over = total - int(width());
    if (over > 0 && totalExtra > 0) {
        // Capped at the extra there is, so no item falls below its own width. This running rest
        // also ends the loop once enough has been taken.
        int toGive = qMin(over, totalExtra);
        for (qsizetype i = 0; i < widths.size() && toGive > 0; ++i) {
            // The share is rounded up, so that the shares together cover the whole excess, and the
            // product is made in 64 bits so that it cannot overflow. Extras of 60, 30 and 0 with
            // 10 too many: the first gives (10*60+89)/90 = 7, the second would give 4 but only 3
            // are left, so widths of 160, 130 and 100 become 153, 127 and 100, which is 380 in
            // place of 390.
            const int give = qMin(extras.at(i), int((qint64(over) * extras.at(i) + totalExtra - 1) / totalExtra));
            const int given = qMin(give, toGive);
            widths[i] -= given;
            toGive -= given;
        }
    }
    return widths;
}

void HeaderView::resizeEvent(QResizeEvent *event)
{
    // Before configureHeaderOptions the table is empty, so an early resize moves nothing.
    QWidget::resizeEvent(event);
    placeItems();
}

// Makes, shows and hides nothing, which is why it can follow every resize and end both layouts.
// The first record lands at the right edge: in a bar of 380 with widths 153, 127 and 100, the
// frames start at 227, 100 and 0.
void HeaderView::placeItems()
{
    const QList<int> widths = itemWidths();
    int x = int(width());
    for (qsizetype i = 0; i < m_optionsArray.size(); ++i) {
        const QVariantMap &record = m_optionsArray.at(i);
        x -= widths.at(i);
        const QRect frame(x, 0, widths.at(i), height());
        // The profile box is reached through its own pointer and the other items by tag. A record
        // whose view is not found still uses up its width, so its neighbours keep their places.
        if (textValue(record, "Element") == QLatin1String(HeaderItems::kProfileElement)) {
            if (m_headerProfileBox)
                m_headerProfileBox->setGeometry(frame);
        } else if (QWidget *view = Utility::viewWithAccessibilityIndex(intValue(record, "Tag"), this)) {
            view->setGeometry(frame);
        }
    }
}

void HeaderView::addHeaderBarOptions()
{
    const QList<int> widths = itemWidths();
    int x = int(width());
    for (qsizetype i = 0; i < m_optionsArray.size(); ++i) {
        const QVariantMap &record = m_optionsArray.at(i);
        x -= widths.at(i);
        if (textValue(record, "Element") == QLatin1String(HeaderItems::kProfileElement))
            createCustomHeaderProfileBoxWithXAxis(x, record);
        else
            createCustomHeaderOptionWithXAxis(x, record);
    }
    // Made at the items' own widths: each takes the width its title needs.
    placeItems();
}

// Views are reused, not rebuilt: an item that has left the table stays alive but hidden, and is
// shown again if its record returns. A view already there is only moved and shown; its badge
// changes through updateCounters.
void HeaderView::updateHeaderBarOptions()
{
    // Direct children only: the labels and buttons inside an item keep their own visibility and
    // come back with the item.
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        child->hide();
    initializeData();
    const QList<int> widths = itemWidths();
    int x = int(width());
    for (qsizetype i = 0; i < m_optionsArray.size(); ++i) {
        const QVariantMap &record = m_optionsArray.at(i);
        const int itemWidth = widths.at(i);
        x -= itemWidth;
        const QRect frame(x, 0, itemWidth, height());
        if (textValue(record, "Element") == QLatin1String(HeaderItems::kProfileElement)) {
            if (m_headerProfileBox)
                m_headerProfileBox->setGeometry(frame);
            else
                createCustomHeaderProfileBoxWithXAxis(x, record);
            // The pointer is set on both ways here, as the create method stores the box it makes.
            m_headerProfileBox->show();
        } else if (QWidget *view = Utility::viewWithAccessibilityIndex(intValue(record, "Tag"), this)) {
            view->setGeometry(frame);
            view->show();
        } else {
            createCustomHeaderOptionWithXAxis(x, record);
        }
    }
    // A view made in this pass has the record's bare "Width"; this gives it the computed one.
    placeItems();
}

// x is the item's left edge. The box is made at the record's "Width", and placeItems corrects the
// width afterwards.
void HeaderView::createCustomHeaderProfileBoxWithXAxis(int x, const QVariantMap &record)
{
    auto *box = new CustomHeaderProfileBox(QRect(x, 0, intValue(record, "Width"), height()), this);
    m_headerProfileBox = box;
    box->setProperty(kAccessibilityIndex, intValue(record, "Tag"));
    QPushButton *picture = box->btnProfilePic();
    // The longer side is used for both, because a circle needs a square button: 40 by 44 becomes
    // 44 by 44, with a corner radius of 22.
    const int side = qMax(picture->width(), picture->height());
    picture->setGeometry(picture->x(), picture->y(), side, side);
    connect(picture, &QPushButton::clicked, this, [this, picture] { profilePicButtonPressed(picture); });
    QPushButton *userName = box->btnUsername();
    // The name button goes through the shared click handler and so needs the tag; the picture
    // button has a handler of its own and needs none.
    userName->setProperty(kTag, intValue(record, "Tag"));
    connect(userName, &QPushButton::clicked, this, [this, userName] { menuOptionsButtonPressed(userName); });
    // A circle with a 3-point border of grey 70 at alpha 0.8; the picture fills it.
    picture->setStyleSheet(QStringLiteral("QPushButton { border: 3px solid rgba(70, 70, 70, 204); "
                                          "border-radius: %1px; background: white; padding: 0px; }")
                               .arg(side / 2));
    // Has to come after the pointer is stored and the button made square: showProfileImage returns
    // at once without the box and takes the picture's size from the button's width.
    showProfileImage();
    box->show();
}

// Like the profile box, the item starts at the record's "Width" and is fitted by placeItems. Its
// tag is stored twice, on the item for the layout and the counters, and on the inner button for
// the click.
void HeaderView::createCustomHeaderOptionWithXAxis(int x, const QVariantMap &record)
{
    auto *item = new CustomHeaderButton(QRect(x, 0, intValue(record, "Width"), height()), this);
    item->setDictInfo(record);
    const int tag = intValue(record, "Tag");
    item->setProperty(kAccessibilityIndex, tag);
    item->setTitle(textValue(record, "Title"));
    item->setDeselected();
    QPushButton *action = item->btnHeaderButtonAction();
    action->setProperty(kTag, tag);
    connect(action, &QPushButton::clicked, this, [this, action] { menuOptionsButtonPressed(action); });
    const QPixmap background = BundleImage::named(textValue(record, "BGImage"));
    // An image that cannot be found leaves the item's background as it was made.
    if (!background.isNull())
        item->imageViewBackground()->setPixmap(
            background.scaled(item->imageViewBackground()->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The sync item's background image is what the spinner turns, so it is remembered here for
    // startSyncAnimation and stopSyncAnimation.
    if (tag == HeaderItems::TagSync)
        m_syncImageView = item->imageViewBackground();
    // The badge as it stood when the table was built; later changes arrive through updateCounters.
    item->setBadgeText(textValue(record, "BadgeCount"));
    item->themeCustomizations();
    item->show();
}

QPixmap HeaderView::getProfileImage()
{
    const QString path = ProfileImageServices::profileImagePath();
    // Only a missing file selects the default; an unreadable one gives no picture.
    if (QFile::exists(path))
        return QPixmap(path);
    return BundleImage::named(QStringLiteral("default_profile"));
}

// Reads the picture anew on each call, so it can be called whenever the stored file has changed.
// Without a profile box it does nothing.
void HeaderView::showProfileImage()
{
    if (!m_headerProfileBox)
        return;
    QPushButton *picture = m_headerProfileBox->btnProfilePic();
    const QPixmap image = getProfileImage();
    // No usable picture: the old icon is removed, leaving the button's white circle and border.
    if (image.isNull()) {
        picture->setIcon(QIcon());
        return;
    }
    // Both axes scaled to the button, then cut to its circle.
    const int side = picture->width() - 6;
    QPixmap round(side, side);
    round.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is copied into the icon; a pixmap
        // should not be copied while it is being painted on.
        QPainter painter(&round);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(0, 0, side, side);
        // The clip has to be set before the picture is drawn, as it affects only later drawing.
        // Outside the circle the pixmap stays transparent.
        painter.setClipPath(circle);
        painter.drawPixmap(0, 0, image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    picture->setIcon(QIcon(round));
    picture->setIconSize(QSize(side, side));
}

void HeaderView::updateCounters()
{
    // One snapshot serves the whole loop, so the badges all show the same state of the counters.
    const QVariantMap counters = SessionState::shared().dicCurrentUpdatesCountData().snapshot();
    for (auto *item : findChildren<CustomHeaderButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString key = HeaderItems::counterKeyForTag(item->property(kAccessibilityIndex).toInt());
        // An item whose tag has no counter gets an empty badge text, which also clears one it had
        // before.
        item->setBadgeText(key.isEmpty() ? QString() : HeaderItems::badgeText(counters.value(key)));
        item->update();
    }
}

// The flag is kept apart from the animation itself: it is set even when the bar has no sync item
// to turn.
void HeaderView::startSyncAnimation()
{
    m_isSyncViewAnimating = true;
    Utility::runSpinAnimationOnView(m_syncImageView, 5.0, 1, std::numeric_limits<float>::infinity());
}

void HeaderView::stopSyncAnimation()
{
    m_isSyncViewAnimating = false;
    Utility::removeAnimationOnView(m_syncImageView);
}

// The search focus is given up before the sender is checked, so this happens for a null sender
// too. A tag without a case does nothing more.
void HeaderView::menuOptionsButtonPressed(QAbstractButton *sender)
{
    clearSearchFocus(this);
    if (!sender)
        return;
    switch (sender->property(kTag).toInt()) {
    case HeaderItems::TagProfile:
        openAccountMenu();
        break;
    case HeaderItems::TagSync:
        startSync(sender);
        break;
    case HeaderItems::TagHomework:
        // The number is handed to the portal screen as its "featureType"; the account menu opens
        // the same scene with 5 and 6.
        openPortalFeature(1);
        break;
    case HeaderItems::TagAssessment:
        openPortalFeature(2);
        break;
    case HeaderItems::TagAdmin:
        openPortalFeature(4);
        break;
    case HeaderItems::TagNotifications:
        openNotifications(sender);
        break;
    default:
        break;
    }
}

void HeaderView::openAccountMenu()
{
    const QString scene = QString::fromLatin1(HeaderScenes::kMenuOptions);
    // When this finds a popover for the scene, no second menu is made.
    if (HeaderPopover::openPopover(scene))
        return;
    auto *menu = qobject_cast<MenuOptionsViewController *>(HeaderScenes::make(scene));
    // Covers both a scene that could not be made and one of another type.
    if (!menu)
        return;
    // The rows must exist before the resize, since the height is counted from them: five rows give
    // 5 * 38 = 190. The menu builds them again when it loads, which replaces them.
    menu->configureMenuOptions();
    menu->resize(MenuOptionsViewController::kMenuWidth,
                 MenuOptionsViewController::kMenuRowSpacing * int(menu->menuOptionsArray().size()));
    HeaderPopover::show(menu, m_headerProfileBox, QRect(0, 0, 80, 0));
}

void HeaderView::startSync(QAbstractButton *sender)
{
    // While a synchronisation is running, a click changes nothing and the button stays enabled.
    if (SessionState::shared().isSynchingInProgress())
        return;
    // Disabled before the start, so a quick second click cannot begin another synchronisation.
    sender->setEnabled(false);
    SyncManager::beginSyncOperation();
    // The button comes back 2 seconds later whatever the synchronisation does.
    const QPointer<QAbstractButton> button(sender);
    MainQueue::after(2000, QPointer<QObject>(sender), [button] {
        if (button)
            button->setEnabled(true);
    });
}

void HeaderView::openPortalFeature(int featureType)
{
    if (!Utility::checkInternetConnectivity()) {
        KLAlert::showNetworkErrorMessage();
        return;
    }
    ViewController *portal = HeaderScenes::make(QString::fromLatin1(HeaderScenes::kOnlineFeatures));
    // Set before the screen is presented, so the number is already there when it appears.
    if (portal)
        portal->setProperty("featureType", featureType);
    HeaderScenes::presentOnTop(portal);
}

void HeaderView::openNotifications(QAbstractButton *sender)
{
    const QString scene = QString::fromLatin1(HeaderScenes::kNotifications);
    if (HeaderPopover::openPopover(scene))
        return;
    // An empty list is answered with an alert, before any screen is made.
    if (NotificationDataManager::notificationList().isEmpty()) {
        KLAlert::displayAlert(SessionState::shared().strAppName(),
                              CustomLocalizedString("ID_NOTIFICATIONS_NOT_AVAILABLE"),
                              CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
        return;
    }
    ViewController *notifications = HeaderScenes::make(scene);
    if (!notifications)
        return;
    notifications->resize(350, 600);
    HeaderPopover::show(notifications, sender->parentWidget(), QRect(0, 0, 20, 0));
}

void HeaderView::profilePicButtonPressed(QAbstractButton *sender)
{
    clearSearchFocus(this);
    if (!Utility::checkInternetConnectivity()) {
        KLAlert::showNetworkErrorMessage();
        return;
    }
    // The picker is one shared object, so the bar names itself as delegate each time a popover was
    // opened; the chosen image then arrives in captureManagerToCaptureImage.
    if (BrowseMediaPopover::initWithLocation(sender))
        BrowseMedia_VC::sharedInstance()->setDelegate(this);
}

void HeaderView::captureManagerToCaptureImage(const QImage &image)
{
    const QString path = ProfileImageServices::uploadImagePath();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an earlier upload file as it was.
    QSaveFile file(path);
    // A failed write is reported by the upload, which then shows the old picture again.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
        qCWarning(lcUi) << "The new profile picture could not be written";
    // The task captures the path by value and not the bar, so it does not depend on the bar still
    // existing when it runs. It is queued after a failed write too.
    Queues::shared().operationsQueue().async([path] { ProfileImageServices::create()->uploadProfileImage(path); });
}
