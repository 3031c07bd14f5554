#include "ui/details/FilterViewController.h"

#include "core/util/LocalizedStrings.h"

#include <QLabel>
#include <QVBoxLayout>

FilterViewController::FilterViewController(QWidget *parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("FilterViewController"));
}

void FilterViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(CustomLocalizedString("ID_FILTER_STANDIN_TEXT"), this);
    label->setObjectName(QStringLiteral("filterOptions"));
    label->setWordWrap(true);
    layout->addWidget(label);
}
