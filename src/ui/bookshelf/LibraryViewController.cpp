#include "ui/bookshelf/LibraryViewController.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/util/ValueText.h"

#include <QBoxLayout>
#include <QListWidget>

LibraryViewController::LibraryViewController(QWidget *parent)
    : StandInScreen("ID_STARTUP_LIBRARY_TITLE", "ID_STARTUP_LIBRARY_PLACEHOLDER", parent)
{
    setObjectName(QStringLiteral("LibraryViewController"));
}

void LibraryViewController::viewDidLoad()
{
    StandInScreen::viewDidLoad();
    m_shelfList = new QListWidget(this);
    m_shelfList->setObjectName(QStringLiteral("shelfList"));
    if (auto *box = qobject_cast<QBoxLayout *>(layout()))
        box->insertWidget(box->count() - 1, m_shelfList, 1);
}

void LibraryViewController::newIconsAdded()
{
    BookshelfManager::singletonInstance()->reloadBookshelf();
}

void LibraryViewController::updateFilters()
{
    BookshelfManager::singletonInstance()->forceReloadBookshelf();
}

void LibraryViewController::populateViewWithProducts(const QStringList &productIds, bool)
{
    if (!m_shelfList)
        return;
    const auto records = BookshelfManager::singletonInstance()->bookShelfProductsData().get();
    m_shelfList->clear();
    for (const QString &id : productIds)
        m_shelfList->addItem(ValueText::textForm(records.value(id).value(QStringLiteral("title"))));
}
