#pragma once

#include <QFont>
#include <QFrame>
#include <QVariantMap>

class QLabel;
class QPushButton;

// One item of the top bar: icon, title under it, badge, a background image
// (the sync item's turning picture) and a clickable area over the whole item
// whose "tag" property is the item's tag.
class CustomHeaderButton : public QFrame
{
    Q_OBJECT
public:
    explicit CustomHeaderButton(const QRect &frame, QWidget *parent = nullptr);

    // The item's look: pill-shaped badge, colours and fonts.
    void themeCustomizations();
    // The title under the icon, cut with "…" only when the item is narrower than it.
    void setTitle(const QString &title);
    QString title() const { return m_titleText; }
    // The width the item needs to show its whole title.
    static int widthForTitle(const QString &title);
    static QFont titleFont();

    // Shows the badge with the count ("99+" above 99), or hides and empties it for "".
    void setBadgeText(const QString &count);
    void setselected();
    void setDeselected();

    QVariantMap dictInfo() const { return m_dictInfo; }
    void setDictInfo(const QVariantMap &record) { m_dictInfo = record; }

    QLabel *imageViewHeaderButton() const { return m_icon; }
    QLabel *labelHeaderButtonTitle() const { return m_title; }
    QLabel *labelHeaderButtonBadge() const { return m_badge; }
    QPushButton *btnHeaderButtonAction() const { return m_action; }
    QLabel *imageViewBackground() const { return m_background; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeParts();

    QVariantMap m_dictInfo;
    QString m_titleText;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_badge;
    QLabel *m_background;
    QPushButton *m_action;
};
