#include "ui/details/FiltersScrollView.h"

#include "core/state/FilterState.h"
#include "core/util/LocalizedStrings.h"
#include "core/bookshelf/FilterSelection.h"
#include "ui/details/FilterViewController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

FiltersScrollView::FiltersScrollView(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FiltersScrollView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#FiltersScrollView { background: white; }"
                                 "#collectionViewFilters { border: 0; background: transparent; }"
                                 ".chip { background: rgb(51, 83, 173); border-radius: 12px; }"
                                 ".chip QLabel, .chip QToolButton { color: white; border: 0; }"));
    setGeometry(frame);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 5, 10, 5);
    m_chips = new QListWidget(this);
    m_chips->setObjectName(QStringLiteral("collectionViewFilters"));
    m_chips->setFlow(QListView::LeftToRight);
    m_chips->setSpacing(4);
    m_chips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chips->setFocusPolicy(Qt::NoFocus);
    m_clearAll = new QPushButton(CustomLocalizedString("ID_LABEL_CLEAR_ALL_FILTERS"), this);
    m_clearAll->setObjectName(QStringLiteral("btnClearAll"));
    layout->addWidget(m_chips, 1);
    layout->addWidget(m_clearAll);
    connect(m_clearAll, &QPushButton::clicked, this, &FiltersScrollView::clearAllFilters);
}

void FiltersScrollView::reloadData()
{
    m_chips->clear();
    for (const QString &key : FilterState::shared().arrFilterSelectionOrder().get()) {
        auto *chip = new QWidget;
        chip->setProperty("class", QStringLiteral("chip"));
        chip->setAttribute(Qt::WA_StyledBackground);
        chip->setObjectName(QStringLiteral("chip_") + key);
        auto *chipLayout = new QHBoxLayout(chip);
        chipLayout->setContentsMargins(10, 2, 4, 2);
        chipLayout->addWidget(new QLabel(FilterSelection::optionName(key), chip));
        auto *remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("btnRemoveFilter"));
        remove->setText(QStringLiteral("×"));
        chipLayout->addWidget(remove);
        // Queued: the removal rebuilds the chips, this button's among them.
        connect(
            remove, &QToolButton::clicked, this, [this, key] { removeFilter(key); }, Qt::QueuedConnection);
        auto *item = new QListWidgetItem(m_chips);
        item->setData(Qt::UserRole, key);
        item->setSizeHint(chip->sizeHint());
        m_chips->setItemWidget(item, chip);
    }
}

void FiltersScrollView::removeFilter(const QString &key)
{
    FilterSelection::remove(key);
    if (m_delegate)
        m_delegate->updateFilters();
}

void FiltersScrollView::clearAllFilters()
{
    FilterSelection::clearAll();
    if (m_delegate)
        m_delegate->updateFilters();
}
