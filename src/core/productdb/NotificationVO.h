#pragma once

#include "core/productdb/TextField.h"
#include "core/util/ValueText.h"

#include <QMetaType>
#include <QString>

#include <memory>

// One notification of the signed-in user: the list reply's fields, a row of
// User_Notifications, an entry of the in-memory list. Every field is text,
// ids, flags and dates included; "no string" is a null QString. A new record
// holds empty texts. It holds values only: no checks, no conversion.
class NotificationVO
{
public:
    NotificationVO() = default;

    DODIZI_TEXT_FIELD(strNotificationId, setStrNotificationId)
    DODIZI_TEXT_FIELD(strNotificationDescription, setStrNotificationDescription)
    DODIZI_TEXT_FIELD(strNotificationIsRead, setStrNotificationIsRead)
    DODIZI_TEXT_FIELD(strNotificationCreatedOn, setStrNotificationCreatedOn)
    DODIZI_TEXT_FIELD(strNotificationType, setStrNotificationType)
    DODIZI_TEXT_FIELD(strCreatorUserName, setStrCreatorUserName)
    DODIZI_TEXT_FIELD(strNotificationTitle, setStrNotificationTitle)
    DODIZI_TEXT_FIELD(strNotificationGroup, setStrNotificationGroup)
    DODIZI_TEXT_FIELD(strNotificationCategory, setStrNotificationCategory)
    DODIZI_TEXT_FIELD(strNotificationMessage, setStrNotificationMessage)
    DODIZI_TEXT_FIELD(notificationTypeID, setNotificationTypeID)
    DODIZI_TEXT_FIELD(notificationTypeTitle, setNotificationTypeTitle)
    DODIZI_TEXT_FIELD(notificationTypeDescription, setNotificationTypeDescription)
    DODIZI_TEXT_FIELD(strEntityID, setStrEntityID)
    DODIZI_TEXT_FIELD(strEntityTitle, setStrEntityTitle)
    DODIZI_TEXT_FIELD(strEntityAuthor, setStrEntityAuthor)
    DODIZI_TEXT_FIELD(strEntityDescription, setStrEntityDescription)
    DODIZI_TEXT_FIELD(strEntityType, setStrEntityType)
    DODIZI_TEXT_FIELD(strEntityObjectID, setStrEntityObjectID)
    DODIZI_TEXT_FIELD(strActionName, setStrActionName)
    DODIZI_TEXT_FIELD(strActionURL, setStrActionURL)

    // The read test every reader uses: "1", "true", " 01", "Yes" are read.
    bool isRead() const { return ValueText::truth(m_strNotificationIsRead); }

private:
    QString m_strNotificationId{QStringLiteral("")}, m_strNotificationDescription{QStringLiteral("")},
        m_strNotificationIsRead{QStringLiteral("")}, m_strNotificationCreatedOn{QStringLiteral("")},
        m_strNotificationType{QStringLiteral("")}, m_strCreatorUserName{QStringLiteral("")},
        m_strNotificationTitle{QStringLiteral("")}, m_strNotificationGroup{QStringLiteral("")},
        m_strNotificationCategory{QStringLiteral("")}, m_strNotificationMessage{QStringLiteral("")},
        m_notificationTypeID{QStringLiteral("")}, m_notificationTypeTitle{QStringLiteral("")},
        m_notificationTypeDescription{QStringLiteral("")}, m_strEntityID{QStringLiteral("")},
        m_strEntityTitle{QStringLiteral("")}, m_strEntityAuthor{QStringLiteral("")},
        m_strEntityDescription{QStringLiteral("")}, m_strEntityType{QStringLiteral("")},
        m_strEntityObjectID{QStringLiteral("")}, m_strActionName{QStringLiteral("")},
        m_strActionURL{QStringLiteral("")};
};

// The list holds shared records: the screen and the list manager see one
// record, whose read flag alone changes after it is listed (main thread).
using NotificationRecord = std::shared_ptr<NotificationVO>;
Q_DECLARE_METATYPE(NotificationRecord)
