/*
 * Keeps the one camera factory that the whole process shares, and implements a camera that sends a
 * fixed picture from a timer. Starting sends a frame on the next event loop turn and again at each
 * timer tick. A capture is also answered from the event loop, so no signal fires inside the call
 * that asked for it.
 */
#include "ui/capture/CameraSource.h"

#include <QPainter>

namespace {

CameraSource::Factory &installedFactory()
{
    static CameraSource::Factory factory;
    return factory;
}

int &running()
{
    static int count = 0;
    return count;
}

} // namespace

void CameraSource::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}

const CameraSource::Factory &CameraSource::factory()
{
    return installedFactory();
}

GeneratedCameraSource::GeneratedCameraSource(Options options) : m_options(std::move(options))
{
    if (m_options.frame.isNull())
        m_options.frame = testPattern();
    m_frames.setInterval(100);
    connect(&m_frames, &QTimer::timeout, this, [this] { Q_EMIT frameReady(m_options.frame); });
}

GeneratedCameraSource::~GeneratedCameraSource()
{
    // Without this, a source destroyed while running would stay in the shared count for good.
    stop();
}

CameraSource::Factory GeneratedCameraSource::factory(const Options &options)
{
    return [options] { return std::make_unique<GeneratedCameraSource>(options); };
}

QImage GeneratedCameraSource::testPattern()
{
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient ramp(0, 0, 640, 0);
    ramp.setColorAt(0, Qt::black);
    ramp.setColorAt(1, Qt::white);
    painter.fillRect(image.rect(), ramp);
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
    // 640 / 7 + 1 is 92, so seven bars span 644 pixels: the last one runs past the right edge
    // rather than leaving a strip of ramp beside it.
    const int width = 640 / 7 + 1;
    for (int i = 0; i < 7; ++i)
        painter.fillRect(i * width, 0, width, 320, bars[i]);
    return image;
}

int GeneratedCameraSource::runningCount()
{
    return running();
}

bool GeneratedCameraSource::start()
{
    if (m_options.failStart)
        return false;
    // A repeated start restarts the timer but must not count this source twice, since stop() takes
    // off only one.
    if (!m_running) {
        m_running = true;
        ++running();
    }
    m_frames.start();
    // The timer's first tick is 100 ms away; this fills the preview sooner. The flag is read again
    // because stop() may run before this turn.
    QTimer::singleShot(0, this, [this] {
        if (m_running)
            Q_EMIT frameReady(m_options.frame);
    });
    return true;
}

void GeneratedCameraSource::capture()
{
    // The state is read when the answer is due, so a stop() right after capture() turns the
    // picture into an error.
    QTimer::singleShot(0, this, [this] {
        if (m_options.failCapture || !m_running)
            Q_EMIT errorOccurred(QStringLiteral("capture failed"));
        else
            Q_EMIT captured(m_options.frame);
    });
}

void GeneratedCameraSource::stop()
{
    m_frames.stop();
    if (m_running) {
        m_running = false;
        --running();
    }
}
