#pragma once

#include <QString>

// Opens a product's document (a PDF, a word-processor or spreadsheet file) in
// the desktop's default application, through the opener the widget layer
// installs (UiServices::documents). Browser refuses local files; this is the
// one door for them, and it takes only an absolute path to an existing
// regular file, never an address. Main queue.
namespace DocumentOpener {

// True when an application took the file; false when the path is refused,
// nothing is installed or no application opens that kind of file.
bool openFile(const QString &path);

} // namespace DocumentOpener
