#pragma once

#include <QUrl>

#include <functional>

// How the logic opens the book reader screen: the web layer installs the
// opener at start-up; logic tests install a recording one. Main queue only.
namespace ReaderScreen {

// Presents the reader screen from the screen on top with the launch address;
// false when nothing was presented. A presented screen takes down the main
// content's loader as its fade-in starts (from the dimmed picture).
using Opener = std::function<bool(const QUrl &launchUrl)>;

void setOpener(Opener opener);
// False when no opener is installed or it presented nothing.
bool open(const QUrl &launchUrl);

// Readies what the next opening needs ahead of it (the web page and its
// process), e.g. while the book's reader data are pulled; opens nothing.
using Preparer = std::function<void()>;
void setPreparer(Preparer preparer);
void prepare();

// Starts the web engine and readies the first opening's page while nothing
// else is going on (the library shown after a resumed start or a sign-in);
// holds no other web work back. Does nothing without a warmer.
void setWarmer(Preparer warmer);
void warmUp();

// Drops what prepare() and warmUp() readied (the next opening's page) and a
// warm-up still waiting: they belong to the signed-in user. Sign-out calls it.
void setReleaser(Preparer releaser);
void release();

} // namespace ReaderScreen
