#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The hidden page that builds learning-record statements: no window, its own
// off-the-record profile, no HTTP cache. The web layer installs it at
// start-up; with none installed (logic tests) every call does nothing. Main
// queue only.
class LearningRecordPage
{
public:
    // Every navigation of the page, any frame, the page's own loads included:
    // true lets it proceed, false refuses it (the page stays as it was).
    using NavigationHandler = std::function<bool(const QUrl &url)>;
    // Called once a load has finished or a script has run.
    using StepFinishedHandler = std::function<void()>;

    virtual ~LearningRecordPage() = default;
    // Loads the address, making the page first when there is none.
    virtual void load(const QUrl &url) = 0;
    // Runs the script in the current page; scripts run in the order given.
    // Without a page it does nothing.
    virtual void runJavaScript(const QString &script) = 0;
    // Blanks the page and drops it; the next load makes a new one.
    virtual void drop() = 0;
    virtual void setNavigationHandler(NavigationHandler handler) = 0;
    virtual void setStepFinishedHandler(StepFinishedHandler handler) = 0;
};

namespace LearningRecordPages {

LearningRecordPage *page();
void setPage(LearningRecordPage *page);

} // namespace LearningRecordPages
