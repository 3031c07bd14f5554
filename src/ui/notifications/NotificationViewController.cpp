#include "ui/notifications/NotificationViewController.h"

#include "core/notifications/NotificationDataManager.h"
#include "core/util/ValueText.h"

#include <QListWidget>
#include <QVBoxLayout>

NotificationViewController::NotificationViewController(QWidget *parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("NotificationViewController"));
}

void NotificationViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("notificationList"));
    for (const QVariant &entry : NotificationDataManager::notificationList()) {
        const QVariantMap notification = entry.toMap();
        m_list->addItem(notification.isEmpty() ? ValueText::textForm(entry)
                                               : ValueText::textForm(notification.value(QStringLiteral("title"))));
    }
    layout->addWidget(m_list);
}
