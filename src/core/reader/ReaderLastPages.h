#pragma once

#include <QString>

#include <optional>

// The page where each user stopped reading each book, kept on this computer
// only (never an annotation, never pushed): one property list in the data
// folder, user name to book id to page. Called on the reader database queue,
// which keeps the reads and writes in order.
namespace ReaderLastPages {

inline constexpr char kFileName[] = "ReaderLastPages.plist";
// The highest page kept; a book has fewer.
inline constexpr int kMaxPage = 100000;

// The page (from 1) kept for the user and book; none when there is none or
// nothing can be kept (no data folder, no user, no book).
std::optional<int> page(const QString &userName, const QString &bookId);
// Keeps the page for the user and book; a page out of 1…kMaxPage is refused.
bool keep(const QString &userName, const QString &bookId, int page);

} // namespace ReaderLastPages
