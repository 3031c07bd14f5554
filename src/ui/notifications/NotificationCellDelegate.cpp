/*
 * Measures and paints the rows of the notification list. Both sizeHint and paint fetch the model's
 * Entry through row() instead of data(), and both rely on measuredHeight and textFont, so the
 * space reserved for the message and details matches the way they wrap when drawn.
 * NotificationRules decides the extra text width, the icon, whether details show and the final row
 * height. A change to the vertical steps in paint therefore has to be matched by the height
 * sizeHint reports, or texts run into the date at the foot.
 */
#include "ui/notifications/NotificationCellDelegate.h"

#include "core/notifications/NotificationRules.h"
#include "core/util/DateAndTimeSettings.h"
#include "core/util/Validity.h"
#include "ui/common/LibraryImages.h"
#include "ui/notifications/NotificationListModel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <limits>

namespace {

constexpr int kTextLeft = 40;
constexpr int kTitleTop = 10;
constexpr int kTitleHeight = 20;
constexpr int kIconSize = 24;
constexpr QSize kCover(48, 64);

QFont font(double points, QFont::Weight weight)
{
    QFont f;
    f.setPointSizeF(points);
    f.setWeight(weight);
    return f;
}

// A row 350 wide with no extra width gives 290: the text starts at kTextLeft, 40, and ends at 330,
// leaving 20 free on the right. A very narrow row can give zero or less, which measuredHeight
// catches.
int textWidth(int rowWidth, int extraWidth)
{
    return rowWidth - 60 + extraWidth;
}

// "folder.png" becomes "folder". The match is case-sensitive, so a name ending in ".PNG" passes
// through whole.
QString imageName(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".png")) ? fileName.chopped(4) : fileName;
}

} // namespace

NotificationCellDelegate::NotificationCellDelegate(NotificationListModel *model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model)
{
    // The keys hold record addresses, and an address may be taken by another record once the old
    // rows are gone, so no height may outlive a reset.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_heights.clear(); });
}

QFont NotificationCellDelegate::titleFont(bool read)
{
    return font(15, read ? QFont::Medium : QFont::Bold);
}

QFont NotificationCellDelegate::textFont(bool read)
{
    return font(14, read ? QFont::Light : QFont::Normal);
}

QFont NotificationCellDelegate::dateFont(bool read)
{
    return font(13, read ? QFont::Light : QFont::Normal);
}

QFont NotificationCellDelegate::productFont(bool read, bool author)
{
    return font(author ? 12 : 13, read ? QFont::Light : QFont::Normal);
}

QColor NotificationCellDelegate::background(bool read)
{
    // The unread blue is translucent and counts on the white that paint lays down first. Red, for
    // example, comes out as 222 * 0.8 + 255 * 0.2, about 229.
    return read ? QColor(Qt::white) : QColor::fromRgbF(222 / 255.0, 229 / 255.0, 248 / 255.0, 0.8);
}

QColor NotificationCellDelegate::textColour(bool read)
{
    return read ? QColor(113, 113, 113) : QColor(82, 82, 82);
}

QString NotificationCellDelegate::shownTitle(const NotificationVO &record)
{
    if (Validity::isStringValid(record.strNotificationTitle()))
        return record.strNotificationTitle();
    return DateAndTimeSettings::preferredLanguageText(QStringLiteral("ID_LABEL_UPDATE"));
}

QString NotificationCellDelegate::shownDate(const NotificationVO &record)
{
    // When the helper yields no value, the row shows an empty date.
    return DateAndTimeSettings::userVisibleDateTimeStringForInputDateTimeString(
               record.strNotificationCreatedOn(), QStringLiteral("yyyy-MM-dd'T'HH:mm:ssZZZZ"), 0)
        .value_or(QString());
}

double NotificationCellDelegate::measuredHeight(const QString &text, bool read, int rowWidth, int extraWidth)
{
    const int width = textWidth(rowWidth, extraWidth);
    if (text.isEmpty() || width <= 0)
        return 0;
    // Read and unread texts differ in weight, so the same message can wrap into a different number
    // of lines in each state.
    const QFontMetricsF metrics(textFont(read));
    // The largest int as height leaves the width as the only bound on wrapping. The flags are
    // those paint uses for the message and details; different ones could break lines elsewhere
    // than measured.
    return metrics
        .boundingRect(QRectF(0, 0, width, std::numeric_limits<int>::max()), Qt::TextWordWrap | Qt::AlignLeft, text)
        .height();
}

QSize NotificationCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const NotificationListModel::Entry *row = m_model->row(index.row());
    if (!row)
        return {};
    const NotificationVO &record = *row->record;
    const bool read = record.isRead();
    // An option without a width is measured as if the row were 350 wide.
    const int width = option.rect.width() > 0 ? option.rect.width() : 350;
    // A read record at address 4096 in a row 350 wide gets the key "4096/350/1". With the read
    // state in the key, marking a record read leads to a new measurement instead of the height of
    // the heavier font.
    const QString key = QStringLiteral("%1/%2/%3").arg(quintptr(row->record.get())).arg(width).arg(read ? 1 : 0);
    auto cached = m_heights.constFind(key);
    if (cached != m_heights.cend())
        return {width, *cached};
    const int extra = NotificationRules::extraTextWidth(record.strActionName());
    const bool details = NotificationRules::showsDetails(record);
    const int height = NotificationRules::rowHeight(
        row->productRow, measuredHeight(record.strNotificationMessage(), read, width, extra), details,
        details ? measuredHeight(record.strNotificationDescription(), read, width, extra) : 0);
    m_heights.insert(key, height);
    return {width, height};
}

void NotificationCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    const NotificationListModel::Entry *row = m_model->row(index.row());
    if (!row)
        return;
    const NotificationVO &record = *row->record;
    const bool read = record.isRead();
    const QRect r = option.rect;
    const int extra = NotificationRules::extraTextWidth(record.strActionName());
    const int width = textWidth(r.width(), extra);
    const QColor colour = textColour(read);

    // The view's painter serves the other rows too, so the pen and font set below are undone by
    // the restore at the end.
    painter->save();
    painter->fillRect(r, Qt::white);
    painter->fillRect(r, background(read));

    // The category icon.
    const QString icon =
        NotificationRules::categoryImage(NotificationRules::categoryIndex(record.strNotificationCategory()));
    if (!icon.isEmpty())
        painter->drawImage(QPoint(r.left() + 8, r.top() + kTitleTop),
                           LibraryImages::image(imageName(icon), QSize(kIconSize, kIconSize)));

    // Title, message and details: plain text, never markup.
    int y = r.top() + kTitleTop;
    painter->setPen(QColor(82, 82, 82));
    painter->setFont(titleFont(read));
    const QRect titleRect(r.left() + kTextLeft, y, width, kTitleHeight);
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(titleFont(read)).elidedText(shownTitle(record), Qt::ElideRight, width));
    // The message starts 35 below the row's top: 10 above the title, 20 for the title and 5
    // between.
    y += kTitleHeight + 5;
    painter->setPen(colour);
    painter->setFont(textFont(read));
    // Takes the whole row width, because measuredHeight subtracts the margins itself. Rounding up
    // keeps the last line from losing a fraction of a pixel in the integer rectangle.
    const int message = int(std::ceil(measuredHeight(record.strNotificationMessage(), read, r.width(), extra)));
    painter->drawText(QRect(r.left() + kTextLeft, y, width, message), Qt::TextWordWrap | Qt::AlignLeft,
                      record.strNotificationMessage());
    y += message;
    if (NotificationRules::showsDetails(record)) {
        const int details = int(std::ceil(measuredHeight(record.strNotificationDescription(), read, r.width(), extra)));
        y += 5;
        painter->drawText(QRect(r.left() + kTextLeft, y, width, details), Qt::TextWordWrap | Qt::AlignLeft,
                          record.strNotificationDescription());
        y += details;
    }

    // The product: cover with a grey frame, title and author.
    if (row->productRow) {
        y += 8;
        const QRect cover(QPoint(r.left() + kTextLeft, y), kCover);
        painter->fillRect(cover, Qt::white);
        const QImage image = m_model->cover(row->coverPath);
        if (!image.isNull()) {
            // Fits the picture inside the 48 by 64 cover and centres it. One of 32 by 64 keeps its
            // size and sits 8 in from the left, with white on both sides.
            const QSize shown = image.size().scaled(kCover, Qt::KeepAspectRatio);
            painter->drawImage(QRect(cover.topLeft() + QPoint((kCover.width() - shown.width()) / 2,
                                                              (kCover.height() - shown.height()) / 2),
                                     shown),
                               image);
        }
        painter->setPen(QPen(QColor(224, 224, 224), 2));
        // A pen 2 wide straddles the line it draws, so the rectangle is pulled in by 1 to keep the
        // frame inside the cover.
        painter->drawRect(cover.adjusted(1, 1, -1, -1));
        const int textX = cover.right() + 10;
        // Ends the product texts at the same right edge as the message. With the row at 0 and a
        // text width of 290, the cover's right is 87, textX is 97 and 233 remain up to 330.
        const int productWidth = r.left() + kTextLeft + width - textX;
        painter->setPen(colour);
        painter->setFont(productFont(read, false));
        painter->drawText(
            QRect(textX, y + 8, productWidth, 20), Qt::AlignLeft | Qt::TextSingleLine,
            QFontMetrics(productFont(read, false)).elidedText(row->productTitle, Qt::ElideRight, productWidth));
        painter->setFont(productFont(read, true));
        painter->drawText(
            QRect(textX, y + 30, productWidth, 18), Qt::AlignLeft | Qt::TextSingleLine,
            QFontMetrics(productFont(read, true)).elidedText(row->productAuthor, Qt::ElideRight, productWidth));
    }

    // The date at the foot, the arrow on the right, the separator.
    painter->setPen(colour);
    painter->setFont(dateFont(read));
    // Placed from the row's bottom and not from y, so it stays at the foot whatever stands above
    // it.
    painter->drawText(QRect(r.left() + kTextLeft, r.bottom() - 26, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                      shownDate(record));
    // No extra width means the right margin was kept free, and the arrow goes there; a widened
    // text would run under it.
    if (extra == 0)
        painter->drawImage(QPoint(r.right() - 22, r.center().y() - 8),
                           LibraryImages::image(QStringLiteral("arrow"), QSize(16, 16)));
    painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor(224, 224, 224));
    painter->restore();
}
