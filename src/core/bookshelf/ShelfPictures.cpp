/*
 * Adds a batch of found pictures to the bookshelf's display map in one modify call; a picture for
 * an id already there replaces its entry.
 */
#include "core/bookshelf/ShelfPictures.h"

#include "core/bookshelf/BookshelfManager.h"
#include "platform/MainQueue.h"

namespace ShelfPictures {

void storeShown(BookshelfManager &bookshelf, const QMap<QString, QVariantMap> &pictures)
{
    Q_ASSERT(MainQueue::isMainThread());
    if (pictures.isEmpty())
        return;
    bookshelf.dicDataOnDisplay().modify([&](auto &entries) {
        for (auto it = pictures.cbegin(); it != pictures.cend(); ++it)
            entries.insert(it.key(), it.value());
    });
}

} // namespace ShelfPictures
