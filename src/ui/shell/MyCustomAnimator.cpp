#include "ui/shell/MyCustomAnimator.h"

#include "ui/common/Autoresizing.h"
#include "ui/shell/ViewController.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>

namespace {

QPropertyAnimation *fade(QWidget *view, double from, double to, int ms)
{
    auto *effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(from);
    view->setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(ms);
    animation->setEasingCurve(MyCustomAnimator::FadeEasing);
    animation->setStartValue(from);
    animation->setEndValue(to);
    return animation;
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

} // namespace

PresentationFade::PresentationFade(int ms, QObject *parent) : QAbstractAnimation(parent), m_ms(ms)
{
    m_course.start();
}

void PresentationFade::updateCurrentTime(int)
{
    const double progress = qMin(1.0, double(m_course.elapsed()) / m_ms);
    Q_EMIT opacityChanged(1.0 - m_easing.valueForProgress(progress));
    // Of no set length, it is finished when stopped.
    if (progress >= 1.0)
        stop();
}

void MyCustomAnimator::animatePresentationOfViewController(ViewController *viewController,
                                                           ViewController *fromViewController)
{
    if (!viewController || !fromViewController)
        return;
    // What is shown now where the presenting screen lies, before the new one covers it: with what lies over it
    // there (a loader's dim, which its opening takes down as it presents), so that the fade starts from the
    // picture on screen.
    QWidget *holder = fromViewController->parentWidget();
    auto *picture = new FadingPicture(fromViewController, holder ? holder->grab(fromViewController->geometry())
                                                                 : fromViewController->grab());
    auto *animation = new PresentationFade(PresentationMs, picture);
    animation->setObjectName(QLatin1String(PresentationAnimationName));
    QObject::connect(animation, &PresentationFade::opacityChanged, picture,
                     [picture](double opacity) { picture->setOpacity(opacity); });
    // The picture goes at once: it must not cover the screen for another frame.
    QObject::connect(animation, &PresentationFade::finished, picture, [picture] {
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
    // An effect cannot draw within another one: the closing screen's own (a turning icon, a dimmed button) would
    // paint outside their turn at each frame of the fade. They rest, drawn plain, while it fades.
    const auto inside = viewController->findChildren<QWidget *>();
    for (QWidget *widget : inside) {
        if (QGraphicsEffect *effect = widget->graphicsEffect())
            effect->setEnabled(false);
    }
    QPropertyAnimation *animation = fade(viewController, 1.0, 0.0, DismissalMs);
    QPointer<ViewController> closing(viewController);
    QObject::connect(animation, &QPropertyAnimation::finished, viewController,
                     [closing] { ViewController::removeFromSuperview(closing); });
    animation->start();
}
