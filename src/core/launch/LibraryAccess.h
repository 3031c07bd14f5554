#pragma once

#include "core/state/ShelfView.h"

#include <functional>
#include <memory>
#include <utility>

class BookshelfManager;
class ProductLauncher;

// What the library's screens are handed by whoever makes them: the
// bookshelf's operations, a read-only view of its holders and the door for
// opening a product. The bookshelf and the launcher are asked at each use, as
// sign-out replaces the one and a stop the other; the holders live for the
// whole process. Screens write the shelf's state only through the bookshelf's
// operations.
class LibraryAccess
{
public:
    using BookshelfSource = std::function<std::shared_ptr<BookshelfManager>()>;
    using LauncherSource = std::function<std::shared_ptr<ProductLauncher>()>;

    LibraryAccess(BookshelfSource bookshelf, BookshelfStores &stores, LauncherSource launcher)
        : m_bookshelf(std::move(bookshelf)), m_shelf(stores), m_launcher(std::move(launcher))
    {
    }

    std::shared_ptr<BookshelfManager> bookshelf() const { return m_bookshelf(); }
    const ShelfView &shelf() const { return m_shelf; }
    std::shared_ptr<ProductLauncher> launcher() const { return m_launcher(); }

private:
    BookshelfSource m_bookshelf;
    ShelfView m_shelf;
    LauncherSource m_launcher;
};
