/*
 * Keeps four replaceable callbacks for opening, preparing, warming and releasing the reader, each
 * in a function-local static made on first use. The set functions overwrite a callback and the
 * matching calls run it. No lock guards them, so installing and calling belong on one thread.
 */
#include "core/ui/ReaderScreen.h"

#include "core/ui/UiLog.h"

namespace {

ReaderScreen::Opener &storage()
{
    // Returned by reference, so setOpener and open work on the same object; it starts empty.
    static ReaderScreen::Opener opener;
    return opener;
}

ReaderScreen::Preparer &preparerStorage()
{
    static ReaderScreen::Preparer preparer;
    return preparer;
}

ReaderScreen::Preparer &warmerStorage()
{
    static ReaderScreen::Preparer warmer;
    return warmer;
}

ReaderScreen::Preparer &releaserStorage()
{
    static ReaderScreen::Preparer releaser;
    return releaser;
}

} // namespace

namespace ReaderScreen {

void setOpener(Opener opener)
{
    storage() = std::move(opener);
}

bool open(const QUrl &launchUrl)
{
    // Calling an empty std::function throws std::bad_function_call, so emptiness is tested first.
    if (!storage()) {
        qCWarning(lcUi) << "No reader screen installed; the book stays closed";
        return false;
    }
    return storage()(launchUrl);
}

void setPreparer(Preparer preparer)
{
    preparerStorage() = std::move(preparer);
}

void prepare()
{
    // Silent when empty, unlike open: the caller gets no sign that nothing was readied.
    if (preparerStorage())
        preparerStorage()();
}

void setWarmer(Preparer warmer)
{
    warmerStorage() = std::move(warmer);
}

void warmUp()
{
    if (warmerStorage())
        warmerStorage()();
}

void setReleaser(Preparer releaser)
{
    releaserStorage() = std::move(releaser);
}

void release()
{
    if (releaserStorage())
        releaserStorage()();
}

} // namespace ReaderScreen
