#include "ui/shell/MyCustomAnimator.h"

#include "ui/common/Autoresizing.h"
#include "ui/shell/ViewController.h"

#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVariantAnimation>

namespace {

// Both fades' course: from one opacity to another in ms, eased at both ends.
template <typename Animation> Animation *timed(Animation *animation, double from, double to, int ms)
{
    animation->setDuration(ms);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(from);
    animation->setEndValue(to);
    return animation;
}

QPropertyAnimation *fade(QWidget *view, double from, double to, int ms)
{
    auto *effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(from);
    view->setGraphicsEffect(effect);
    return timed(new QPropertyAnimation(effect, "opacity", effect), from, to, ms);
}

// A still picture of the presenting screen, laid over the new one and fading
// out: on screen the same cross-fade as the new screen fading in, but each
// frame draws one picture. Fading the new screen itself would draw it through
// an effect at every frame, and its web or video views would not draw at all
// until the end (a web page's animation frames wait for them).
//
// It is drawn at most every kFrameMs: a window that holds a web view is
// composed whole at each frame (by the processor where there is no graphics
// card), and the new screen's page loads beside the fade on the same cores.
class FadingPicture : public QWidget
{
public:
    static constexpr int kFrameMs = 30;

    FadingPicture(QWidget *parent, QPixmap picture) : QWidget(parent), m_picture(std::move(picture))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        if (m_drawn.isValid() && m_drawn.elapsed() < kFrameMs)
            return;
        m_drawn.start();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    QElapsedTimer m_drawn;
    double m_opacity = 1.0;
};

// The fade's course counts from the presentation. The animation's clock
// starts only when the event loop next runs, after the new screen has been
// shown and has taken its first frame; its first tick catches up with them,
// so the fade still ends 0.3 s after the presentation.
class PresentationFade : public QVariantAnimation
{
public:
    explicit PresentationFade(QObject *parent) : QVariantAnimation(parent) { m_course.start(); }

protected:
    void updateCurrentTime(int time) override
    {
        const int course = int(qMin<qint64>(m_course.elapsed(), duration()));
        if (!m_caughtUp && time > 0) {
            m_caughtUp = true;
            if (course > time) {
                setCurrentTime(course); // comes back here once, and may end the animation
                return;
            }
        }
        QVariantAnimation::updateCurrentTime(time);
    }

private:
    QElapsedTimer m_course;
    bool m_caughtUp = false;
};

} // namespace

void MyCustomAnimator::animatePresentationOfViewController(ViewController *viewController,
                                                           ViewController *fromViewController)
{
    if (!viewController || !fromViewController)
        return;
    // What the presenting screen shows now, before the new one covers it.
    auto *picture = new FadingPicture(fromViewController, fromViewController->grab());
    auto *animation = timed(new PresentationFade(picture), 1.0, 0.0, PresentationMs);
    animation->setObjectName(QLatin1String(PresentationAnimationName));
    QObject::connect(animation, &QVariantAnimation::valueChanged, picture,
                     [picture](const QVariant &value) { picture->setOpacity(value.toDouble()); });
    // The picture goes at once: it must not cover the screen for another frame.
    QObject::connect(animation, &QVariantAnimation::finished, picture, [picture] {
        picture->hide();
        picture->deleteLater();
    });
    // Running before the screen shows: whoever sees it show finds its presentation under way.
    animation->start();
    viewController->setParent(fromViewController);
    viewController->setGeometry(fromViewController->rect());
    Autoresizing::setMask(viewController, Autoresizing::AllFlexible);
    picture->setGeometry(fromViewController->rect());
    Autoresizing::setMask(picture, Autoresizing::AllFlexible);
    viewController->show();
    viewController->raise();
    picture->show();
    picture->raise();
}

void MyCustomAnimator::animateDismissalOfViewController(ViewController *viewController, ViewController *)
{
    if (!viewController)
        return;
    QPropertyAnimation *animation = fade(viewController, 1.0, 0.0, DismissalMs);
    QPointer<ViewController> closing(viewController);
    QObject::connect(animation, &QPropertyAnimation::finished, viewController,
                     [closing] { ViewController::removeFromSuperview(closing); });
    animation->start();
}
