#include "ui/details/FiltersScrollView.h"

#include "core/util/LocalizedStrings.h"

#include <QHBoxLayout>
#include <QPushButton>

FiltersScrollView::FiltersScrollView(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FiltersScrollView"));
    setGeometry(frame);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 5, 10, 5);
    m_chips = new QListWidget(this);
    m_chips->setObjectName(QStringLiteral("collectionViewFilters"));
    m_chips->setFlow(QListView::LeftToRight);
    m_clearAll = new QPushButton(CustomLocalizedString("ID_LABEL_CLEAR_ALL_FILTERS"), this);
    m_clearAll->setObjectName(QStringLiteral("btnClearAll"));
    layout->addWidget(m_chips, 1);
    layout->addWidget(m_clearAll);
}
