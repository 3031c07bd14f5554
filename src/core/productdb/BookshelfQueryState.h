#pragma once

#include <QString>
#include <QVariantMap>

#include <cstdint>

// The shelf state the bookshelf query reads, taken as one value on the main
// queue when a redraw is queued, so a filter changed meanwhile cannot tear it.
struct BookshelfQueryState
{
    enum class UserType { Teacher, Student, Other };

    // Category id -> list of chosen values, as the filter screens keep them in
    // FilterState::dicFilterForSQLQuery ('Grade 3', 'true', bare codes); the
    // bookshelf takes the snapshot.
    QVariantMap filters;
    UserType userType = UserType::Other;
    // 0 class, 1 teacher, 2 own resources; all bits set when none is offered.
    std::uint64_t selectedResourceType = ~std::uint64_t(0);
    // Id of the open folder; empty at the top level.
    QString currentFolderParentId;
    QString sortType;
};
