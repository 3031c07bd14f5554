#pragma once

#include <QImage>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

// A camera as the media picker uses it: started, it sends preview frames;
// capture() answers with one still picture or an error; stop() ends it. The
// real one (Qt Multimedia) lives in ui/media and is installed as the factory
// at start-up; without a factory there is no camera. Main thread only.
class CameraSource : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<CameraSource>()>;
    static void setFactory(Factory factory);
    static const Factory &factory();

    // False when no camera can be opened; nothing is sent then.
    virtual bool start() = 0;
    // Answers later with captured() or errorOccurred().
    virtual void capture() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

Q_SIGNALS:
    void frameReady(const QImage &frame);
    void captured(const QImage &image);
    void errorOccurred(const QString &message);
};

// A camera made of one picture, for tests and screenshots: its frames are the
// picture, a capture is the current frame, and it fails on demand.
class GeneratedCameraSource : public CameraSource
{
    Q_OBJECT
public:
    struct Options
    {
        QImage frame;
        bool failStart = false;
        bool failCapture = false;
    };
    explicit GeneratedCameraSource(Options options);
    ~GeneratedCameraSource() override;

    // A factory making such sources; the picture defaults to testPattern().
    static Factory factory(const Options &options);
    static Factory factory() { return factory(Options()); }
    // A colour-bar pattern over a grey ramp, 640 × 480.
    static QImage testPattern();
    // How many generated sources run now, across all of them.
    static int runningCount();

    bool start() override;
    void capture() override;
    void stop() override;
    bool isRunning() const override { return m_running; }

private:
    Options m_options;
    QTimer m_frames;
    bool m_running = false;
};
