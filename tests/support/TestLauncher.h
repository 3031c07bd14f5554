#pragma once

#include "core/launch/ProductLauncher.h"

#include <memory>

// The screens' launcher for a widget test, in place of the root's: its
// reader-data pull opens the book at once, one opening at a time (the launch
// guard, freed by the launch), and its reader engine install fails; a test
// that watches the pull gives its own. Undone by uninstall() or the next reset.
namespace TestLauncher {

std::shared_ptr<ProductLauncher> install(ProductLauncher::PullReaderData pull = {});
void uninstall();

} // namespace TestLauncher
