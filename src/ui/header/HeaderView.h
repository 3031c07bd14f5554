#pragma once

#include "core/launch/LibraryAccess.h"
#include "core/ui/ProfileImageHeader.h"
#include "ui/capture/CaptureManagerDelegate.h"
#include "ui/header/CustomHeaderProfileBox.h"

#include <QImage>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class QAbstractButton;

// The library screen's top bar: a row of fixed-width items laid out from the
// right edge: profile picture and name, sync, the items of the user's role and
// the tenant's switches (notifications, assessments, homework, admin) and the
// library. The library screen sizes it and calls configureHeaderOptions once,
// then updateHeaderBarOptions after feature updates; the bookshelf starts and
// stops the sync spinner through the screen, and the picture service asks the
// screen to show the picture again (the screen forwards to showProfileImage).
// Main thread only.
class HeaderView : public QWidget, public ProfileImageHeader, public CaptureManagerDelegate
{
    Q_OBJECT
    Q_INTERFACES(ProfileImageHeader)
public:
    explicit HeaderView(LibraryAccess library, QWidget *parent = nullptr);
    ~HeaderView() override;

    // One-time set-up: counters reloaded, the bar follows "UpdateNotificationCount",
    // the item table built and one view made per item.
    void configureHeaderOptions();
    // Builds a new item table (the views are not touched).
    void initializeData();
    // The first layout: one new view per record.
    void addHeaderBarOptions();
    // The re-layout: every child hidden, the table rebuilt, and the views of
    // its items shown and moved (or made when new).
    void updateHeaderBarOptions();

    // The stored picture ("ProfileImage.png"), or "default_profile" when there is no file.
    static QPixmap getProfileImage();
    void showProfileImage() override;
    // Refreshes every item's badge from the counters.
    void updateCounters();

    void startSyncAnimation();
    void stopSyncAnimation();
    bool isSyncViewAnimating() const { return m_isSyncViewAnimating; }
    void setIsSyncViewAnimating(bool animating) { m_isSyncViewAnimating = animating; }

    // The picker's answer: the picture is written as "ProfileImage_Upload.png"
    // and its upload queued; it is shown once the service has accepted it.
    void captureManagerToCaptureImage(const QImage &image) override;

    CustomHeaderProfileBox *headerProfileBox() const { return m_headerProfileBox; }
    void setHeaderProfileBox(CustomHeaderProfileBox *box) { m_headerProfileBox = box; }
    QList<QVariantMap> optionsArray() const { return m_optionsArray; }
    QLabel *syncImageView() const { return m_syncImageView; }

    // The clicked item's action, chosen by the button's "tag" property.
    void menuOptionsButtonPressed(QAbstractButton *sender);
    // Online: the media picker's popover under the button, with this bar as its delegate.
    void profilePicButtonPressed(QAbstractButton *sender);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Each item's width in the order of the table: its own width, or more
    // when its title needs it; less only when the bar is too narrow.
    QList<int> itemWidths() const;
    // Moves the items' views to their places from the right edge.
    void placeItems();
    void createCustomHeaderProfileBoxWithXAxis(int x, const QVariantMap &record);
    void createCustomHeaderOptionWithXAxis(int x, const QVariantMap &record);
    void openAccountMenu();
    void startSync(QAbstractButton *sender);
    void openPortalFeature(int featureType);
    void openNotifications(QAbstractButton *sender);

    LibraryAccess m_library;
    QList<QVariantMap> m_optionsArray;
    QPointer<QLabel> m_syncImageView;
    QPointer<CustomHeaderProfileBox> m_headerProfileBox;
    QMetaObject::Connection m_counterConnection;
    bool m_isSyncViewAnimating = false;
};
