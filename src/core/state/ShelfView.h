#pragma once

#include "core/state/BookshelfStores.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The bookshelf's holders as the screens see them: every read is a copy taken
// now, and nothing can be written through it (a screen changes the shelf only
// through the bookshelf's operations). Any queue.
class ShelfView
{
public:
    explicit ShelfView(BookshelfStores &stores) : m_stores(&stores) {}

    // Product id → its record; one record, empty when the id has none.
    QMap<QString, QVariantMap> productRecords() const { return m_stores->records.bookShelfProductsData().get(); }
    QVariantMap productRecord(const QString &productId) const { return productRecords().value(productId); }
    // Product id → {"gridImage", "listImage"} pictures already loaded.
    QMap<QString, QVariantMap> shownPictures() const { return m_stores->records.dicDataOnDisplay().get(); }
    // Product id → {"message", "shouldAnimate"} shown while it is prepared.
    QMap<QString, QVariantMap> preprocessingMessages() const
    {
        return m_stores->records.dicPreprocessingMessage().get();
    }
    // Reader theme ids under download.
    QStringList readerThemesDownloading() const { return m_stores->themes.arrReaderThemesDownloading().get(); }
    // Product downloads started and not ended.
    qsizetype downloadsUnderWay() const { return m_stores->downloads.dicProductDownloadCounter().get().size(); }

private:
    BookshelfStores *m_stores;
};
