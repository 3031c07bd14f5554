#pragma once

#include <QMap>
#include <QString>
#include <QVariantMap>

class BookshelfManager;

// The bookshelf's record of the tile pictures the grid found.
namespace ShelfPictures {

// The pictures a grid population found (id → {"gridImage": a file or
// ":folder"}) added to the bookshelf's dicDataOnDisplay, the other ids'
// entries kept. Main queue, where the bookshelf's state is written.
void storeShown(BookshelfManager &bookshelf, const QMap<QString, QVariantMap> &pictures);

} // namespace ShelfPictures
