#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace rlottie {
class Animation;
}

// Plays a vector animation of the application's bundle (a Lottie file)
// through rlottie: content mode, loop switch, speed factor, play and pause.
class LottieView : public QWidget
{
    Q_OBJECT
public:
    enum class ContentMode { ScaleToFill = 0, AspectFit = 1, AspectFill = 2 };

    // Loads "<name>.json" from the bundle; an unknown or broken resource
    // gives a view that shows nothing.
    explicit LottieView(const QString &animationName, QWidget *parent = nullptr);
    ~LottieView() override;

    bool isLoaded() const { return bool(m_animation); }
    void setContentMode(ContentMode mode) { m_contentMode = mode; }
    void setLoopAnimation(bool loop) { m_loop = loop; }
    void setAnimationSpeed(double speed) { m_speed = speed; }
    double animationSpeed() const { return m_speed; }
    void play();
    void pause();
    bool isAnimationPlaying() const { return m_timer.isActive(); }
    // The frame shown now.
    size_t currentFrame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void tick();

    std::unique_ptr<rlottie::Animation> m_animation;
    ContentMode m_contentMode = ContentMode::AspectFill;
    bool m_loop = false;
    double m_speed = 1.0;
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_playedFrames = 0; // frames played before the current run
    size_t m_frame = 0;
    QImage m_buffer;
};
