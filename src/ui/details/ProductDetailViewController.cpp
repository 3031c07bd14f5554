#include "ui/details/ProductDetailViewController.h"

#include "core/app/ApplicationRoot.h"
#include "core/bookshelf/ProductRecord.h"
#include "core/state/BookshelfStores.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityScreens.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/ValueText.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

ProductDetailViewController::ProductDetailViewController(QWidget *parent)
    : StandInScreen("ID_DETAIL_STANDIN_TITLE", "ID_DETAIL_STANDIN_TEXT", parent)
{
    setObjectName(QStringLiteral("ProductDetailViewController"));
}

void ProductDetailViewController::setSelectedProductID(const QString &productId)
{
    m_selectedProductID = productId;
    if (m_productLabel) {
        const auto record = ApplicationRoot::bookshelfStores().records.bookShelfProductsData().get().value(productId);
        m_productLabel->setText(ValueText::textForm(record.value(QStringLiteral("title"))));
    }
}

void ProductDetailViewController::viewDidLoad()
{
    setStyleSheet(QStringLiteral("ProductDetailViewController { background: white; }"));
    setAttribute(Qt::WA_StyledBackground);
    StandInScreen::viewDidLoad();
    m_productLabel = new QLabel(this);
    m_productLabel->setObjectName(QStringLiteral("productTitle"));
    m_productLabel->setAlignment(Qt::AlignCenter);
    m_productLabel->setTextFormat(Qt::PlainText);
    auto *backButton = new QPushButton(CustomLocalizedString("ID_BUTTON_TITLE_BACK"), this);
    backButton->setObjectName(QStringLiteral("btnBack"));
    connect(backButton, &QPushButton::clicked, this, &ProductDetailViewController::back);
    if (auto *box = qobject_cast<QBoxLayout *>(layout())) {
        box->insertWidget(box->count() - 1, m_productLabel);
        box->insertWidget(box->count() - 1, backButton, 0, Qt::AlignHCenter);
    }
    setSelectedProductID(m_selectedProductID);
}

void ProductDetailViewController::back()
{
    Utility::dismissViewController(this);
    if (ScreenPlatform *screens = UiServices::screens())
        screens->viewWillAppear(PresentationStack::shared().top());
}
