#pragma once

#include "ui/capture/CameraSource.h"

#include <QPointer>

#include <memory>

class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QVideoSink;

// The computer's camera through Qt Multimedia: the first of the video inputs,
// a capture session with a still-image capture (to memory) and a video sink
// for the preview. No audio input: a still needs no microphone. Qt 6.4 has no
// permission request; a camera that cannot be opened is the no-camera path.
class QtCameraSource : public CameraSource
{
    Q_OBJECT
public:
    QtCameraSource();
    ~QtCameraSource() override;

    bool start() override;
    void capture() override;
    void stop() override;
    bool isRunning() const override;

private:
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QImageCapture> m_imageCapture;
    std::unique_ptr<QVideoSink> m_sink;
};
