/*
 * Turns the first camera into a live preview and still images, delivered as signals. start()
 * builds a capture session around the camera, capture() asks that session for a still, and stop()
 * takes it all apart, as the destructor does too.
 */
#include "ui/media/QtCameraSource.h"

#include "core/ui/UiLog.h"

#include <QCamera>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

QtCameraSource::QtCameraSource() = default;

QtCameraSource::~QtCameraSource()
{
    stop();
}

bool QtCameraSource::start()
{
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    if (inputs.isEmpty()) {
        qCInfo(lcUi) << "No camera";
        return false;
    }
    m_session = std::make_unique<QMediaCaptureSession>();
    m_camera = std::make_unique<QCamera>(inputs.first());
    m_imageCapture = std::make_unique<QImageCapture>();
    m_sink = std::make_unique<QVideoSink>();
    m_session->setCamera(m_camera.get());
    m_session->setImageCapture(m_imageCapture.get());
    m_session->setVideoSink(m_sink.get());
    // A frame that can't be converted gives a null image and is dropped, so frameReady carries
    // only usable pictures.
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        const QImage image = frame.toImage();
        if (!image.isNull())
            Q_EMIT frameReady(image);
    });
    connect(m_imageCapture.get(), &QImageCapture::imageCaptured, this,
            [this](int, const QImage &image) { Q_EMIT captured(image); });
    connect(m_imageCapture.get(), &QImageCapture::errorOccurred, this,
            [this](int, QImageCapture::Error, const QString &message) { Q_EMIT errorOccurred(message); });
    connect(m_camera.get(), &QCamera::errorOccurred, this,
            [this](QCamera::Error, const QString &message) { Q_EMIT errorOccurred(message); });
    m_camera->start();
    // Catches a failure already known when start() returns; a later one arrives only through
    // errorOccurred.
    if (m_camera->error() != QCamera::NoError) {
        qCWarning(lcUi) << "The camera could not be opened:" << m_camera->errorString();
        stop();
        return false;
    }
    return true;
}

void QtCameraSource::capture()
{
    // The null test comes first because there is no capture object before start() or after stop().
    // A refused request returns a negative id, such as -1. The error is queued, so it is emitted
    // only after capture() has returned.
    if (!m_imageCapture || !m_imageCapture->isAvailable() || m_imageCapture->capture() < 0) {
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT errorOccurred(QStringLiteral("no still capture")); }, Qt::QueuedConnection);
    }
}

void QtCameraSource::stop()
{
    if (m_camera)
        m_camera->stop();
    // The session refers to parts it doesn't own, so they are detached before being destroyed. The
    // null checks allow repeated calls.
    if (m_session) {
        m_session->setCamera(nullptr);
        m_session->setImageCapture(nullptr);
        m_session->setVideoSink(nullptr);
    }
    m_imageCapture.reset();
    m_sink.reset();
    m_camera.reset();
    m_session.reset();
}

bool QtCameraSource::isRunning() const
{
    return m_camera && m_camera->isActive();
}
