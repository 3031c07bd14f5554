#pragma once

#include "ui/capture/CaptureManagerDelegate.h"
#include "ui/capture/CropImageView.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QWidget>

#include <memory>

class CameraSource;

// The capture window's live view: the latest frame filling the view, aspect
// kept, cut at the edges.
class VideoPreviewView : public QWidget
{
    Q_OBJECT
public:
    explicit VideoPreviewView(QWidget *parent = nullptr) : QWidget(parent) {}
    QImage frame() const { return m_frame; }
    void setFrame(const QImage &frame);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_frame;
};

// The media picker: one shared object at a time. Its view lists the options of
// its media type (photo: take, choose); choosing one starts the camera capture
// or the file choice of kind "image", which lead to the crop window, whose
// upload hands the cropped picture to the delegate. The file choice by kind
// also serves other users (kind "collaboration" for the reader). A release
// hides the picker's own windows, stops its camera and empties the slot; work
// still running (a file choice, a capture, the upload's last step) keeps the
// old picker alive until it is done. Main thread only.
class BrowseMedia_VC : public QObject, public std::enable_shared_from_this<BrowseMedia_VC>
{
    Q_OBJECT
public:
    enum MediaType : quint64 { Photo = 0, Video = 1 };
    // The crop views' size in points.
    static constexpr int kCropViewSide = 400;
    static constexpr int kRowHeight = 35;

    static std::shared_ptr<BrowseMedia_VC> sharedInstance();
    // The picker in the slot, or none; makes nothing.
    static std::shared_ptr<BrowseMedia_VC> currentInstance();
    static void releaseSharedInstance();

    // The kind's allowed file types (kinds compared without regard to case);
    // empty for an unknown kind.
    static QStringList allowedFileTypes(const QString &kind);
    // A picture file decoded for the crop views: oriented, scaled down to fit
    // them. A null image when it does not decode. Any thread.
    static QImage decodePicture(const QString &path);
    // True when the picture's own header gives a size whose decoding would pass
    // the image reader's memory limit: too large, not a wrong format. Any thread.
    static bool isTooLargeToDecode(const QString &path);

    ~BrowseMedia_VC() override;

    // The options view, made (and its option list built) on first use.
    QWidget *view();
    bool isViewLoaded() const { return m_view != nullptr; }
    QTableWidget *browseMediaTableView() const { return m_table; }
    QStringList arrOptionMenuTitle() const { return m_arrOptionMenuTitle; }

    quint64 mediaType() const { return m_mediaType; }
    void setMediaType(quint64 type) { m_mediaType = type; }
    // A delegate that is also a QObject is held guarded.
    CaptureManagerDelegate *delegate() const;
    void setDelegate(CaptureManagerDelegate *delegate);
    QString responseFunction() const { return m_responseFunction; }
    void setResponseFunction(const QString &name) { m_responseFunction = name; }

    // The choice of one file of the kind; returns at once.
    void openFinderToChooseFile(const QString &kind);
    // Starts the camera and opens the capture window; false (after the camera
    // alert) when no camera could be opened. An earlier session is dropped.
    bool setupSession();
    void captureStillImage();
    void cancelStillImage();
    void uploadImage();
    // Opens the crop window on the picture (key, above the main window).
    void openCropWindow(const QImage &picture);

    CameraSource *session() const { return m_session.get(); }
    QWidget *previewWindow() const { return m_previewWindow; }
    VideoPreviewView *videoPreviewView() const { return m_videoPreviewView; }
    QWidget *previewCrop() const { return m_previewCrop; }
    CropImageView *cropImageView() const { return m_cropImageView; }
    FittedImageView *tempCropImageView() const { return m_tempCropImageView; }
    QPushButton *otlBrowseMediaCancel() const { return m_otlBrowseMediaCancel; }
    QPushButton *otlBrowseMediaCapture() const { return m_otlBrowseMediaCapture; }
    QPushButton *otlBrowseMediaUpload() const { return m_otlBrowseMediaUpload; }

Q_SIGNALS:
    // A row's choice was acted on (the popover closes on it).
    void optionChosen(int row);
    // The crop window is shown with a picture.
    void cropWindowOpened();

private:
    BrowseMedia_VC();
    void viewDidLoad();
    void setupLocalizationOfControls();
    void tableViewSelectionDidChange();
    void fileChosen(const QString &kind, const QString &path);
    void pictureChosen(const QString &path);
    void cameraFailed();
    void stopSession();
    void closeOwnWindows();
    QWidget *makeChildWindow(const QString &name);

    quint64 m_mediaType = Photo;
    QStringList m_arrOptionMenuTitle;
    QPointer<QWidget> m_view;
    QPointer<QTableWidget> m_table;
    CaptureManagerDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateGuard;
    bool m_delegateGuarded = false;
    QString m_responseFunction;

    std::unique_ptr<CameraSource> m_session;
    QPointer<QWidget> m_previewWindow;
    QPointer<VideoPreviewView> m_videoPreviewView;
    QPointer<QWidget> m_previewCrop;
    QPointer<CropImageView> m_cropImageView;
    QPointer<FittedImageView> m_tempCropImageView;
    QPointer<QPushButton> m_otlBrowseMediaCancel;
    QPointer<QPushButton> m_otlBrowseMediaCapture;
    QPointer<QPushButton> m_otlBrowseMediaUpload;
};
