/*
 * Loads a Lottie animation once and turns elapsed time into the frame to draw. play() starts the
 * clock and the timer, tick() works out the frame and asks for a repaint only when it changed, and
 * pause() adds the run to m_playedFrames so that the next one goes on from there. A failed load
 * leaves m_animation null; play() then starts nothing, which is why tick() and pause() use the
 * pointer unchecked.
 */
#include "ui/common/LottieView.h"

#include "core/ui/UiLog.h"
#include "platform/Bundle.h"

#include <QFile>
#include <QPainter>

#include <rlottie.h>

#include <cmath>

LottieView::LottieView(const QString &animationName, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QString path = Bundle::pathForResource(animationName, QStringLiteral("json"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcUi) << "No animation resource named" << animationName;
    } else {
        m_animation = rlottie::Animation::loadFromData(file.readAll().toStdString(), animationName.toStdString(), "");
        if (!m_animation)
            qCWarning(lcUi) << "Unreadable animation resource" << animationName;
    }
    // About 30 redraws a second are enough for a loader.
    m_timer.setInterval(33);
    connect(&m_timer, &QTimer::timeout, this, &LottieView::tick);
}

LottieView::~LottieView() = default;

void LottieView::play()
{
    // A second call while running must not restart the clock, or the time since the first would be
    // lost.
    if (!m_animation || m_timer.isActive())
        return;
    m_clock.start();
    m_timer.start();
}

void LottieView::pause()
{
    if (!m_timer.isActive())
        return;
    m_playedFrames += m_clock.elapsed() / 1000.0 * m_animation->frameRate() * m_speed;
    m_timer.stop();
}

void LottieView::tick()
{
    const size_t total = m_animation->totalFrame();
    if (total == 0)
        return;
    // With 500 ms on the clock, 30 frames a second and speed 0.8 this adds 12 frames; late ticks
    // skip frames rather than slow the animation.
    const double played = m_playedFrames + m_clock.elapsed() / 1000.0 * m_animation->frameRate() * m_speed;
    size_t frame = size_t(std::floor(played));
    if (m_loop) {
        frame %= total;
    } else if (frame >= total) {
        frame = total - 1;
        pause();
    }
    if (frame != m_frame) {
        m_frame = frame;
        update();
    }
}

void LottieView::paintEvent(QPaintEvent *)
{
    if (!m_animation || width() <= 0 || height() <= 0)
        return;
    size_t aw = 0, ah = 0;
    m_animation->size(aw, ah);
    QSize target = size();
    if (aw > 0 && ah > 0 && m_contentMode != ContentMode::ScaleToFill) {
        const double sx = double(width()) / double(aw);
        const double sy = double(height()) / double(ah);
        // The larger factor fills the view, the smaller fits inside it: for a 100x100 animation in
        // a 300x150 view they are 3 and 1.5, so filling draws 300x300 from y = -75 and clips the
        // rest.
        const double s = m_contentMode == ContentMode::AspectFill ? std::max(sx, sy) : std::min(sx, sy);
        target = QSize(qMax(1, int(std::ceil(aw * s))), qMax(1, int(std::ceil(ah * s))));
    }
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = target * dpr;
    if (m_buffer.size() != pixels)
        m_buffer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_buffer.fill(Qt::transparent);
    rlottie::Surface surface(reinterpret_cast<uint32_t *>(m_buffer.bits()), size_t(pixels.width()),
                             size_t(pixels.height()), size_t(m_buffer.bytesPerLine()));
    m_animation->renderSync(m_frame, surface, false);
    // rlottie fills device pixels; the ratio makes drawImage() show them at the logical target
    // size.
    m_buffer.setDevicePixelRatio(dpr);
    QPainter painter(this);
    painter.setClipRect(rect());
    const QPoint origin((width() - target.width()) / 2, (height() - target.height()) / 2);
    painter.drawImage(origin, m_buffer);
}
