#pragma once

#include "ui/shell/PresentationAnimator.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class StoryboardSegue;

// A screen: its own view, shown either as a window's content or presented
// over another screen's view. Subclasses build their widgets in viewDidLoad()
// and end it with Utility::presentViewController(this); they close themselves
// with Utility::dismissViewController(this). Subclasses need Q_OBJECT so that
// the presentation stack can find them by class.
class ViewController : public QWidget
{
    Q_OBJECT
public:
    explicit ViewController(QWidget *parent = nullptr);
    ~ViewController() override;

    QWidget *view() { return this; }
    // Runs viewDidLoad() once.
    void loadViewIfNeeded();
    bool isViewLoaded() const { return m_viewLoaded; }

    // The screen that presented this one; none for a window's content.
    ViewController *presentingViewController() const { return m_presentingViewController; }
    QList<ViewController *> presentedViewControllers() const;
    PresentationAnimator *presentationAnimator() const { return m_animator; }

    // Shows the screen over this one's view; the screen takes the animator.
    // Without an animator the screen covers this view at once.
    void presentViewController(ViewController *viewController, PresentationAnimator *animator = nullptr);
    // Takes away a screen this one presented, through its animator.
    void dismissViewController(ViewController *viewController);

    // The identifier the storyboard made it under.
    QString storyboardIdentifier() const { return m_storyboardIdentifier; }
    void setStoryboardIdentifier(const QString &identifier) { m_storyboardIdentifier = identifier; }
    // Runs the storyboard segue of that identifier from this screen.
    Q_INVOKABLE bool performSegueWithIdentifier(const QString &identifier);

    // The widget that takes the keyboard when the screen is presented; none
    // for the widget the screen last focused, or the screen itself.
    virtual QWidget *preferredFocusWidget() { return nullptr; }

    // The appearing hook; screens refresh themselves here. It runs when the
    // screen is first shown, however it came into the window, and again each
    // time a screen closing above it announces the return.
    virtual void viewWillAppear() {}
    // Called before a segue from this screen presents its destination.
    virtual void prepareForSegue(StoryboardSegue *segue);

    // Hides the view, detaches it and lets it go (the end of a dismissal).
    static void removeFromSuperview(QWidget *view);
    // Brings every screen still fading or sliding in within `view` to its end.
    static void finishPresentationsIn(QWidget *view);

protected:
    virtual void viewDidLoad() {}
    void showEvent(QShowEvent *event) override;

private:
    void appearFirstTime();

    bool m_viewLoaded = false;
    bool m_appeared = false;
    QPointer<ViewController> m_presentingViewController;
    QList<QPointer<ViewController>> m_presented;
    QPointer<PresentationAnimator> m_animator;
    // The widget of the presenting screen that had the keyboard when this one opened.
    QPointer<QWidget> m_focusBelow;
    QString m_storyboardIdentifier;
};
