#pragma once

#include <QString>

namespace TestSupport {

// Copies the reader engine of the source tree (resources/reader-engine) into
// "<data folder>/ostrel", where the engine install puts it; true when its page
// is in place. The data folder is DataFolders' current one.
bool placeReaderEngine();
// The engine page's path under the current data folder.
QString readerEnginePage();

} // namespace TestSupport
