/*
 * Shows a row of statistic tiles made from a list of dictionaries. At each reloadData the strip
 * asks its data source for the list, drops the old tiles and makes new ones; a tile sets its fixed
 * look in its constructor and gets its content from configure.
 */
#include "ui/details/CustomProductAnalyticsCell.h"

#include "ui/common/LibraryImages.h"
#include "ui/common/ViewDecoration.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

CustomProductAnalyticsCell::CustomProductAnalyticsCell(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AnalyticsCell"));
    setFixedSize(Width, Height);
    m_stats = new QLabel(this);
    m_stats->setObjectName(QStringLiteral("labelAnnotationStats"));
    m_stats->setAlignment(Qt::AlignCenter);
    m_stats->setTextFormat(Qt::PlainText);
    m_stats->setGeometry(0, 20, Width, 70);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("btnAnnotationType"));
    m_button->setFlat(true);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setIconSize(QSize(20, 20));
    m_button->setGeometry(0, 100, Width, 40);
    themeCustomizations();
}

void CustomProductAnalyticsCell::themeCustomizations()
{
    QFont font(QStringLiteral("SFUIText-Medium"));
    font.setPixelSize(30);
    m_stats->setFont(font);
    QPalette palette = m_stats->palette();
    palette.setColor(QPalette::WindowText, QColor(70, 70, 70));
    m_stats->setPalette(palette);
}

void CustomProductAnalyticsCell::configure(const QVariantMap &tile)
{
    m_stats->setText(tile.value(QStringLiteral("stats")).toString());
    m_button->setIcon(LibraryImages::icon(tile.value(QStringLiteral("image")).toString()));
    m_button->setText(tile.value(QStringLiteral("type")).toString());
    // Each call adds one more line, so a tile is configured once; reloadData makes new tiles
    // instead of refilling.
    Utility::addBottomBorderOnView(m_button, QColor(199, 199, 199));
    QFont font(QStringLiteral("SFUIText-Regular"));
    font.setPixelSize(14);
    // Follows setText, as it draws the title the button has at that moment.
    Utility::setButtonTitleTextColor(QColor(108, 108, 108), m_button, font);
}

AnalyticsCollectionView::AnalyticsCollectionView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("collectionViewAnalytics"));
}

void AnalyticsCollectionView::reloadData()
{
    // Deleted at once: pointers taken from items() earlier are invalid from here on.
    qDeleteAll(m_items);
    m_items.clear();
    const QList<QVariantMap> tiles = m_source ? m_source() : QList<QVariantMap>();
    int x = Inset;
    for (const QVariantMap &tile : tiles) {
        auto *item = new CustomProductAnalyticsCell(this);
        item->configure(tile);
        item->move(x, Inset);
        // A child made while its parent is already on screen stays hidden until shown.
        item->show();
        m_items.append(item);
        x += CustomProductAnalyticsCell::Width + Spacing;
    }
    // x stands one gap past the last tile: three tiles give 20 + 3 × 120 = 380, and 380 - 20 + 20
    // is the width. Without tiles it is 20, or the parent's width if larger.
    resize(std::max(x - Spacing + Inset, parentWidget() ? parentWidget()->width() : 0),
           CustomProductAnalyticsCell::Height + 2 * Inset);
}
