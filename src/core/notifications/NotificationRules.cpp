/*
 * Turns the texts of a notification record into what its row shows and what a click opens, with no
 * state and no side effects. Category and entity type are reduced to small indices: the first
 * picks the icon, the second is what decide tests before it looks at the record's category and
 * type. The indices are positions in the name lists, so the order of those lists is part of the
 * rules.
 */
#include "core/notifications/NotificationRules.h"

#include "core/util/Validity.h"

#include <QStringList>

#include <cmath>

namespace NotificationRules {

int categoryIndex(const QString &category)
{
    // A name's position is its index, so a name put in the middle would shift the icons that
    // categoryImage picks for all names after it.
    static const QStringList names = {
        QStringLiteral("Product"),  QStringLiteral("CONTENT"),       QStringLiteral("Assignment"),
        QStringLiteral("HOMEWORK"), QStringLiteral("Individual"),    QStringLiteral("Assessment"),
        QStringLiteral("Blog"),     QStringLiteral("Collaboration"), QStringLiteral("Bulkproduct")};
    const int index = int(names.indexOf(category));
    // The ninth name has no index of its own and shares that of "Product".
    if (index == 8)
        return 0;
    return index < 0 ? 4 : index;
}

QString categoryImage(int categoryIndex)
{
    switch (categoryIndex) {
    case 0:
    case 1:
        return QStringLiteral("content_notification.png");
    case 2:
    case 3:
        return QStringLiteral("homework_notification.png");
    case 4:
        return QStringLiteral("update_notification.png");
    case 5:
        return QStringLiteral("assessment_notification.png");
    case 6:
        return QStringLiteral("blog_notification.png");
    case 7:
        return QStringLiteral("collaboration_notification.png");
    default:
        return QString();
    }
}

int actionIndex(const QString &entityType)
{
    static const QStringList types = {QStringLiteral("Assessment"), QStringLiteral("Assignment"),
                                      QStringLiteral("Blog"),       QStringLiteral("Collaboration"),
                                      QStringLiteral("Product"),    QStringLiteral("PRODUCTEXPIRATION")};
    if (entityType.isEmpty())
        return 6;
    const int index = int(types.indexOf(entityType));
    // An expired product is handled like a product, so its click opens the library too.
    if (index == 5)
        return 4;
    return index < 0 ? 6 : index;
}

int extraTextWidth(const QString &actionName)
{
    return actionName == QLatin1String("none") || actionName == QLatin1String("delete") ? 20 : 0;
}

bool showsDetails(const NotificationVO &record)
{
    return record.strNotificationDescription() != record.strNotificationMessage() &&
           Validity::isStringValid(record.strNotificationDescription());
}

int rowHeight(bool productRow, double messageHeight, bool detailsShown, double detailsHeight)
{
    // Heights are rounded up so that the last line of text is not cut. A basic row with a message
    // of 32.4 gives 84 + 33 - 16 = 101; details of 20.2 add 21 + 5, which makes 127.
    int height = (productRow ? 159 : 84) + int(std::ceil(messageHeight)) - 16;
    if (detailsShown)
        height += int(std::ceil(detailsHeight)) + 5;
    return height;
}

MarkAllButton markAllButton(qint64 unreadCount)
{
    return unreadCount > 0 ? MarkAllButton{true, 1.0} : MarkAllButton{false, 0.6};
}

Decision decide(int actionIndex, const NotificationVO &record)
{
    // These indices decide without the category; only the others reach the tests below.
    if (actionIndex == 3 || actionIndex == 4)
        return {Outcome::OpenInLibrary, 0, record.strEntityID()};
    if (actionIndex == 0)
        return {Outcome::OpenFeature, 2, record.notificationTypeID()};
    const QString &category = record.strNotificationCategory();
    const bool assignment = category == QLatin1String("Assignment");
    // An unlisted category gives the default decision, which opens nothing.
    if (!assignment && category != QLatin1String("AssignmentQuestion") && category != QLatin1String("Question"))
        return {};
    const QString &type = record.strNotificationType();
    if (type == QLatin1String("feedback-prompt") || type == QLatin1String("evaluate-prompt")) {
        // The two prompts open homework only from the assignment itself: "feedback-prompt" opens
        // it for "Assignment" but does nothing for "Question".
        if (assignment)
            return {Outcome::OpenFeature, 1, record.notificationTypeID()};
        return {};
    }
    // There is nothing left to open, so no id goes with this outcome.
    if (type == QLatin1String("delete-assignment"))
        return {Outcome::AssignmentMissing, 0, QString()};
    return {Outcome::OpenFeature, 1, record.notificationTypeID()};
}

} // namespace NotificationRules
