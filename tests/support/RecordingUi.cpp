/*
 * Replaces the screen, loader, alert and web data platforms with one object that records calls and
 * keeps loader overlays as plain child objects. The constructor remembers what was installed and
 * the destructor puts it back, so several of these must be destroyed in the reverse order of their
 * making. Screens are never really closed or dismissed: only the call is noted. Overlays are
 * really added and deleted, so a search reflects the present state.
 */
#include "support/RecordingUi.h"

#include <QVariant>

namespace {
const char *const kPresenter = "presenter";

// Searches depth first below view; view itself is not tested. A match is not searched further, so
// an overlay inside another overlay is not listed.
void collect(QObject *view, QList<QObject *> &found)
{
    for (QObject *child : view->children()) {
        if (child->objectName() == QLatin1String("HSProgressView"))
            found.append(child);
        else if (!child->children().isEmpty())
            collect(child, found);
    }
}
} // namespace

RecordingUi::RecordingUi()
    : m_previousScreens(UiServices::screens()), m_previousLoaders(UiServices::loaders()),
      m_previousAlerts(UiServices::alerts()), m_previousWebData(UiServices::webData()),
      m_previousLoaderStopObserver(UiServices::loaderStopObserver())
{
    UiServices::setScreens(this);
    UiServices::setLoaders(this);
    UiServices::setAlerts(this);
    UiServices::setWebData(this);
    // The installed observer (the synchronisation's finish check) keeps running.
    UiServices::setLoaderStopObserver([this] {
        // Counted before the previous observer runs, so that observer already sees the new count.
        ++loaderStops;
        if (m_previousLoaderStopObserver)
            m_previousLoaderStopObserver();
    });
}

RecordingUi::~RecordingUi()
{
    // The installed observer captures this object and must not stay behind after it is gone.
    UiServices::setLoaderStopObserver(m_previousLoaderStopObserver);
    UiServices::setScreens(m_previousScreens);
    UiServices::setLoaders(m_previousLoaders);
    UiServices::setAlerts(m_previousAlerts);
    UiServices::setWebData(m_previousWebData);
}

QObject *RecordingUi::makeScreen(const QString &name, QObject *presenter, QObject *parent)
{
    auto *screen = new QObject(parent);
    screen->setObjectName(name);
    screen->setProperty(kPresenter, QVariant::fromValue(presenter));
    return screen;
}

void RecordingUi::answerAlert(int index, int response)
{
    const AlertRequest &request = alertRequests.at(index);
    if (request.handler)
        request.handler(response);
}

QObject *RecordingUi::presentingScreen(QObject *screen)
{
    // A screen without the property, or one made with a null presenter, yields null here.
    return screen ? screen->property(kPresenter).value<QObject *>() : nullptr;
}

void RecordingUi::dismissFromPresenter(QObject *, QObject *screen)
{
    // The presenter is ignored and the screen stays alive with its presenter property unchanged,
    // so presentingScreen still answers as before.
    calls << QStringLiteral("dismiss:") + screen->objectName();
}

void RecordingUi::closeWindowOfScreen(QObject *screen)
{
    calls << QStringLiteral("close:") + screen->objectName();
}

void RecordingUi::setControlsEnabled(QObject *screen, bool enabled)
{
    calls << QStringLiteral("controls:%1:%2")
                 .arg(screen->objectName(), enabled ? QStringLiteral("on") : QStringLiteral("off"));
}

void RecordingUi::viewWillAppear(QObject *screen)
{
    calls << QStringLiteral("appear:") + screen->objectName();
}

void RecordingUi::performSegue(QObject *screen, const QString &identifier)
{
    calls << QStringLiteral("segue:%1:%2").arg(screen->objectName(), identifier);
}

QList<QObject *> RecordingUi::allHSLoadersForView(QObject *view)
{
    QList<QObject *> found;
    if (view)
        collect(view, found);
    return found;
}

bool RecordingUi::isLoaderOverlay(QObject *view)
{
    // An object without a "tag" property converts to 0 and so is not taken for an overlay.
    return view && view->property("tag").toLongLong() == 29000;
}

bool RecordingUi::addLoaderOverlay(QObject *host, const QString &message, const QString &percentage)
{
    // As a child of host the overlay is found by collect and is deleted together with host.
    auto *overlay = new QObject(host);
    overlay->setObjectName(QStringLiteral("HSProgressView"));
    overlay->setProperty("tag", 29000);
    setLoaderTexts(overlay, percentage, message);
    return true;
}

void RecordingUi::setLoaderTexts(QObject *overlay, const QString &percentage, const QString &message)
{
    overlay->setProperty("percentage", percentage);
    overlay->setProperty("message", message);
}

void RecordingUi::removeLoaderOverlay(QObject *overlay)
{
    // Deleted at once rather than later, so it leaves its parent's children before the next
    // search.
    delete overlay;
}

void RecordingUi::beginAlertSheet(const AlertRequest &request)
{
    alertRequests.append(request);
}
