#pragma once

#include <QImage>
#include <QString>

// What the media picker hands its user. Every method has a default that does
// nothing, so a user implements only what it asks for. The picker holds its
// delegate guarded: a delegate that is also a QObject gets nothing once it is gone.
class CaptureManagerDelegate
{
public:
    virtual ~CaptureManagerDelegate() = default;

    // The cropped picture, the selection's size in points at one pixel per point.
    virtual void captureManagerToCaptureImage(const QImage &image) { Q_UNUSED(image); }
    // Declared for a failed camera capture; the picker shows its own alert instead.
    virtual void captureManagerDidFailWithError(const QString &error) { Q_UNUSED(error); }
    // The full path of a file chosen for the kinds "video", "audio" and "doc".
    virtual void captureManagerToCaptureVideo(const QString &path) { Q_UNUSED(path); }
    virtual void captureManagerToCaptureAudio(const QString &path) { Q_UNUSED(path); }
    virtual void captureManagerToAttachDoc(const QString &path) { Q_UNUSED(path); }
    // A file chosen for the kind "collaboration", with the picker's page function name.
    virtual void captureManagerToCollaborationAttach(const QString &path, const QString &responseFunction)
    {
        Q_UNUSED(path);
        Q_UNUSED(responseFunction);
    }
};
