/*
 * Lets the user take a photo or choose a file and hands the result to a CaptureManagerDelegate.
 * One picker sits in a process-wide slot; a chosen row starts the camera or a file dialog. Both
 * picture paths meet in openCropWindow, and uploadImage cuts out the selection and delivers it,
 * while files of the other kinds go from fileChosen straight to the delegate. Emptying the slot
 * closes the picker's windows and stops its camera, but the shared pointers held by running
 * methods and pending callbacks keep the object alive until they are done.
 */
#include "ui/capture/BrowseMedia_VC.h"

#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/ui/UiLog.h"
#include "core/util/LocalizedStrings.h"
#include "platform/RunThenOnMain.h"
#include "ui/capture/CameraSource.h"
#include "ui/capture/CropImageView.h"
#include "ui/common/FileChooser.h"
#include "ui/shell/AppDelegate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Returned by reference so that the callers can fill and empty it. This is the long-lived owner of
// the picker; the other shared pointers taken here last for a call or a callback.
std::shared_ptr<BrowseMedia_VC> &slot()
{
    static std::shared_ptr<BrowseMedia_VC> picker;
    return picker;
}

struct FileKind
{
    QString name;
    QStringList types;
};

// The suffix check in fileChosen is case-sensitive, so each accepted spelling is listed: jpg and
// JPG pass, Jpg does not. In a list split over two literals the space before the break matters:
// without it "ogg" and "wav" would become one type.
const QList<FileKind> &fileKinds()
{
    const auto kind = [](const char *name, const char *types) {
        return FileKind{QString::fromLatin1(name), QString::fromLatin1(types).split(QLatin1Char(' '))};
    };
    static const QList<FileKind> kinds = {
        kind("image", "jpg jpeg png JPG JPEG PNG"),
        kind("video", "mov mp4 MOV MP4"),
        kind("audio", "wav mp3 WAV MP3"),
        kind("doc", "pdf PDF doc docx html HTML htm HTM xls xlsx XLS XLSX"),
        kind("collaboration", "jpg jpeg png JPG JPEG PNG mov mp4 MOV MP4 mp3 MP3 mpeg MPEG bmp BMP avi ogv ogg "
                              "wav mpg AVI OGG WAV MPG OGV"),
    };
    return kinds;
}

// The kind's name matches in any case. The pointer goes into the static list and stays valid; an
// unknown kind gives null.
const FileKind *fileKind(const QString &kind)
{
    for (const FileKind &entry : fileKinds()) {
        if (kind.compare(entry.name, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

void showAlert(const char *messageKey)
{
    KLAlert::displayAlert(SessionState::shared().strAppName(), CustomLocalizedString(messageKey),
                          CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
}

// Null without an application delegate; the picker's windows then have no parent and
// showAboveMainWindow leaves their place alone.
QWidget *mainWindow()
{
    AppDelegate *delegate = AppDelegate::sharedDelegate();
    return delegate ? delegate->mainWindow() : nullptr;
}

// Shown centred over the main window, in front, with the keyboard.
void showAboveMainWindow(QWidget *window)
{
    // The size has to be final before the move, which centres the window by its width and height.
    window->adjustSize();
    if (QWidget *main = window->parentWidget(); main && main->isVisible()) {
        const QPoint centre = main->mapToGlobal(main->rect().center());
        window->move(centre - QPoint(window->width() / 2, window->height() / 2));
    }
    window->show();
    window->raise();
    window->activateWindow();
}

// A window of the picker above the main window; closing it by its title bar is a cancel.
class PickerWindow : public QWidget
{
public:
    PickerWindow(QWidget *parent, std::function<void()> onClose)
        : QWidget(parent, Qt::Window), m_onClose(std::move(onClose))
    {
        // The picker deletes its windows itself with deleteLater, so a close must not do it as
        // well.
        setAttribute(Qt::WA_DeleteOnClose, false);
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->accept();
        // Run on a later turn of the event loop, once the close event is finished, because the
        // callback hides this window and schedules its deletion. A mere hide() sends no close
        // event, so the picker can hide its windows without causing a cancel.
        if (m_onClose)
            QTimer::singleShot(0, qApp, m_onClose);
    }

private:
    std::function<void()> m_onClose;
};

} // namespace

void VideoPreviewView::setFrame(const QImage &frame)
{
    m_frame = frame;
    update();
}

void VideoPreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_frame.isNull())
        return;
    // The frame fills the view and its overhang is cut evenly. A frame of 1280 × 720 in a view of
    // 480 × 360 scales to 640 × 360 and starts at x = (480 - 640) / 2 = -80, losing 80 points on
    // each side.
    const QSize filled = m_frame.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRect target(QPoint((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_frame);
}

BrowseMedia_VC::BrowseMedia_VC() = default;

BrowseMedia_VC::~BrowseMedia_VC()
{
    // A picker still in its slot at exit outlives the application object: nothing of Qt is left to close.
    if (!QCoreApplication::instance())
        return;
    stopSession();
    closeOwnWindows();
    // A view that sits in a popover belongs to that parent and goes with it.
    if (m_view && !m_view->parent())
        m_view->deleteLater();
}

std::shared_ptr<BrowseMedia_VC> BrowseMedia_VC::sharedInstance()
{
    if (!slot()) {
        slot() = std::shared_ptr<BrowseMedia_VC>(new BrowseMedia_VC);
        // The camera is never left running at quit.
        static const bool stopsAtQuit = [] {
            // Connected once per process, not once per picker: the handler releases whichever
            // picker is in the slot at quit.
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { releaseSharedInstance(); });
            return true;
        }();
        Q_UNUSED(stopsAtQuit);
    }
    return slot();
}

// Unlike sharedInstance, makes nothing: the result is empty when no picker is in the slot.
std::shared_ptr<BrowseMedia_VC> BrowseMedia_VC::currentInstance()
{
    return slot();
}

void BrowseMedia_VC::releaseSharedInstance()
{
    // The slot is emptied first, so code reached from the closing below finds no picker there. The
    // local pointer keeps the object alive through both calls; afterwards it lives on for as long
    // as a popover or a pending callback holds it.
    std::shared_ptr<BrowseMedia_VC> picker = std::move(slot());
    slot().reset();
    if (!picker)
        return;
    // Only the picker's own windows go: an alert or a dialog still waiting for an answer stays.
    picker->closeOwnWindows();
    picker->stopSession();
}

// An unknown kind gives an empty list, which no file suffix matches.
QStringList BrowseMedia_VC::allowedFileTypes(const QString &kind)
{
    const FileKind *entry = fileKind(kind);
    return entry ? entry->types : QStringList();
}

// Gives a null image on failure. It runs on a worker thread, so it must stay free of widgets and
// of the picker's members.
QImage BrowseMedia_VC::decodePicture(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (size.isValid()) {
        // The reader reports and scales the stored picture, before the turn is applied. The bit
        // tested is also set for 270 degrees and for the mirrored quarter turns. With a box side
        // of 400, a stored 4000 × 3000 picture to be turned counts as 3000 × 4000, fits as 300 ×
        // 400 and is requested as 400 × 300.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        if (turned)
            size.transpose();
        const QSize box(kCropViewSide, kCropViewSide);
        // Decoded at the size the views show, which lets a JPEG decoder skip most of the work.
        if (size.width() > box.width() || size.height() > box.height()) {
            // A very long, thin picture could round to a side of 0: 10000 × 5 in a box of 400
            // gives 400 × 0, which is raised to 400 × 1.
            QSize fitted = size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
            if (turned)
                fitted.transpose();
            reader.setScaledSize(fitted);
        }
    }
    const QImage image = reader.read();
    if (image.isNull())
        qCWarning(lcUi) << "A chosen picture did not decode:" << reader.errorString();
    return image;
}

// Estimates the full decoded size at 4 bytes a pixel against Qt's limit, which is in megabytes and
// where 0 means no limit. With a limit of 256, a picture of 10000 × 10000 needs 400,000,000 bytes
// against 268,435,456 and is too large. The 64-bit factors keep such products from overflowing an
// int. An unknown size counts as not too large.
bool BrowseMedia_VC::isTooLargeToDecode(const QString &path)
{
    const QSize size = QImageReader(path).size();
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    return size.isValid() && limitBytes > 0 && qint64(size.width()) * size.height() * 4 > limitBytes;
}

// Built on the first call, which fixes the rows by the media type of that moment; a view already
// built is returned as it is. The type therefore has to be set before.
QWidget *BrowseMedia_VC::view()
{
    if (!m_view)
        viewDidLoad();
    return m_view;
}

void BrowseMedia_VC::viewDidLoad()
{
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("browseMediaView"));
    // Two rows plus the layout's margins of 2 above and below. BrowseMediaPopover takes this size
    // as its own.
    m_view->resize(220, 2 * kRowHeight + 4);
    m_table = new QTableWidget(m_view);
    m_table->setObjectName(QStringLiteral("browseMediaTableView"));
    m_table->setColumnCount(1);
    m_table->horizontalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_table);

    setupLocalizationOfControls();
    if (m_mediaType == Photo)
        m_arrOptionMenuTitle << CustomLocalizedString("ID_TAKE_PHOTO_LABEL")
                             << CustomLocalizedString("ID_CHOOSE_PHOTO_LABEL");
    else if (m_mediaType == Video)
        m_arrOptionMenuTitle << CustomLocalizedString("ID_TAKE_VIDEO_LABEL")
                             << CustomLocalizedString("ID_CHOOSE_VIDEO_LABEL");
    m_table->setRowCount(int(m_arrOptionMenuTitle.size()));
    for (int row = 0; row < m_arrOptionMenuTitle.size(); ++row) {
        auto *item = new QTableWidgetItem(m_arrOptionMenuTitle.at(row));
        item->setForeground(Qt::black);
        m_table->setItem(row, 0, item);
    }
    // Connected last, so nothing done while the table is being filled can count as a choice.
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] { tableViewSelectionDidChange(); });
}

// Called for the menu, the camera window and the crop window in turn, which have different
// buttons; those that do not exist at the time are skipped.
void BrowseMedia_VC::setupLocalizationOfControls()
{
    if (m_otlBrowseMediaCancel)
        m_otlBrowseMediaCancel->setText(CustomLocalizedString("ID_CANCEL_TITLE"));
    if (m_otlBrowseMediaCapture)
        m_otlBrowseMediaCapture->setText(CustomLocalizedString("ID_CAPTURE_TEXT"));
    if (m_otlBrowseMediaUpload)
        m_otlBrowseMediaUpload->setText(CustomLocalizedString("ID_UPLOAD_TEXT"));
}

void BrowseMedia_VC::tableViewSelectionDidChange()
{
    // Held to the end of the method, because a receiver of optionChosen or the steps after it may
    // release the picker.
    const auto self = shared_from_this();
    const QList<QTableWidgetSelectionRange> ranges = m_table->selectedRanges();
    const int row = ranges.isEmpty() ? -1 : ranges.first().topRow();
    // Only the two photo rows act; a deselection or any other list starts nothing.
    if (m_mediaType != Photo || (row != 0 && row != 1))
        return;
    // Sent before the action starts, so the popover has already queued its close when the camera
    // window or the file dialog comes up.
    Q_EMIT optionChosen(row);
    if (row == 0)
        setupSession();
    else
        openFinderToChooseFile(QStringLiteral("image"));
}

// A delegate that is a QObject is tracked, and null is returned once it has been destroyed. Any
// other delegate cannot be tracked and has to be taken back with setDelegate(nullptr) before it
// dies.
CaptureManagerDelegate *BrowseMedia_VC::delegate() const
{
    if (m_delegateGuarded && !m_delegateGuard)
        return nullptr;
    return m_delegate;
}

void BrowseMedia_VC::setDelegate(CaptureManagerDelegate *delegate)
{
    m_delegate = delegate;
    // A cross-cast, which gives null for a delegate that is no QObject. The flag records the
    // outcome now, since later a null guard alone could not tell an untracked delegate from a
    // destroyed one.
    m_delegateGuard = dynamic_cast<QObject *>(delegate);
    m_delegateGuarded = m_delegateGuard != nullptr;
}

void BrowseMedia_VC::openFinderToChooseFile(const QString &kind)
{
    const FileKind *entry = fileKind(kind);
    if (!entry) {
        qCWarning(lcUi) << "Invalid File Type...";
        return;
    }
    // The completion holds the picker: a release meanwhile does not end the choice.
    FileChooser::chooseExistingFile(
        mainWindow(), SessionState::shared().strAppName(), entry->types,
        [self = shared_from_this(), name = entry->name](const QString &path) { self->fileChosen(name, path); });
}

// An empty path means that nothing was chosen. For a picture, a cancel or a refused file also ends
// the picker; for the other kinds it stays in its slot for another try.
void BrowseMedia_VC::fileChosen(const QString &kind, const QString &path)
{
    const bool image = kind == QLatin1String("image");
    if (path.isEmpty()) {
        if (image)
            releaseSharedInstance();
        return;
    }
    // The dialog accepts a typed name of any existing file: only a readable regular file of the kind goes on.
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable() || !allowedFileTypes(kind).contains(file.suffix())) {
        showAlert("ID_FILE_TYPE_NOT_ALLOWED_MSG");
        if (image)
            releaseSharedInstance();
        return;
    }
    const QString fullPath = file.absoluteFilePath();
    if (image) {
        pictureChosen(fullPath);
        return;
    }
    // Asked for after the dialog, not before, as the delegate may have gone while it was open; the
    // file is then dropped.
    CaptureManagerDelegate *receiver = delegate();
    if (!receiver)
        return;
    if (kind == QLatin1String("video"))
        receiver->captureManagerToCaptureVideo(fullPath);
    else if (kind == QLatin1String("audio"))
        receiver->captureManagerToCaptureAudio(fullPath);
    else if (kind == QLatin1String("doc"))
        receiver->captureManagerToAttachDoc(fullPath);
    else if (kind == QLatin1String("collaboration"))
        receiver->captureManagerToCollaborationAttach(fullPath, m_responseFunction);
}

void BrowseMedia_VC::pictureChosen(const QString &path)
{
    // Decoded off the main thread; the picker stays alive until the answer is back.
    struct Decoded
    {
        QImage picture;
        bool tooLarge = false;
    };
    // The work captures the path alone and calls static methods, so nothing of the picker is
    // touched off the main thread. Size is checked after a failed decode, just to pick the alert's
    // text.
    runThenOnMain(
        this,
        [path] {
            Decoded decoded{decodePicture(path)};
            decoded.tooLarge = decoded.picture.isNull() && isTooLargeToDecode(path);
            return decoded;
        },
        [self = shared_from_this()](const Decoded &decoded) {
            if (decoded.picture.isNull()) {
                showAlert(decoded.tooLarge ? "ID_LARGE_PROFILE_IMAGE_MSG" : "ID_INCORRECT_FORMAT_PROFILE_IMAGE_MSG");
                releaseSharedInstance();
                return;
            }
            self->openCropWindow(decoded.picture);
        });
}

QWidget *BrowseMedia_VC::makeChildWindow(const QString &name)
{
    // Weak, because the callback lives as long as the window: a strong pointer here would keep the
    // picker alive through its own window.
    std::weak_ptr<BrowseMedia_VC> weak = shared_from_this();
    auto *window = new PickerWindow(mainWindow(), [weak] {
        if (auto self = weak.lock())
            self->cancelStillImage();
    });
    window->setObjectName(name);
    window->setWindowTitle(SessionState::shared().strAppName());
    return window;
}

// Starts the source before it builds the window, so a missing factory, a null source or a failed
// start ends in an alert with no window left behind. The result tells whether the camera is
// running and shown.
bool BrowseMedia_VC::setupSession()
{
    const auto self = shared_from_this();
    // One camera session at most: an earlier one and its window go first.
    stopSession();
    if (m_previewWindow) {
        m_previewWindow->hide();
        m_previewWindow->deleteLater();
    }
    const CameraSource::Factory &factory = CameraSource::factory();
    std::unique_ptr<CameraSource> source = factory ? factory() : nullptr;
    if (!source || !source->start()) {
        showAlert("ID_CAMERA_ERROR_MSG");
        return false;
    }
    m_session = std::move(source);

    m_previewWindow = makeChildWindow(QStringLiteral("videoPreviewWindow"));
    m_videoPreviewView = new VideoPreviewView(m_previewWindow);
    m_videoPreviewView->setObjectName(QStringLiteral("videoPreviewView"));
    m_videoPreviewView->setFixedSize(480, 360);
    m_otlBrowseMediaCancel = new QPushButton(m_previewWindow);
    m_otlBrowseMediaCancel->setObjectName(QStringLiteral("otlBrowseMediaCancel"));
    m_otlBrowseMediaCapture = new QPushButton(m_previewWindow);
    m_otlBrowseMediaCapture->setObjectName(QStringLiteral("otlBrowseMediaCapture"));
    m_otlBrowseMediaCapture->setDefault(true);
    setupLocalizationOfControls();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_otlBrowseMediaCancel);
    buttons->addWidget(m_otlBrowseMediaCapture);
    auto *layout = new QVBoxLayout(m_previewWindow);
    layout->addWidget(m_videoPreviewView);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The handlers below compare this pointer with m_session, because a stopped source lives until
    // its deferred deletion and may still signal. If source A has been replaced by B, a late
    // picture or error of A finds B in m_session and is not acted on.
    CameraSource *session = m_session.get();
    connect(session, &CameraSource::frameReady, m_videoPreviewView, &VideoPreviewView::setFrame);
    connect(session, &CameraSource::errorOccurred, this, [this, session](const QString &message) {
        qCWarning(lcUi) << "Camera:" << message;
        if (m_session.get() == session)
            cameraFailed();
    });
    connect(session, &CameraSource::captured, this, [this, session](const QImage &image) {
        if (m_session.get() != session)
            return;
        const auto keep = shared_from_this();
        // One picture is enough: the camera is off before the alert or the crop window appears.
        stopSession();
        if (image.isNull()) {
            showAlert("ID_CAMERA_ERROR_MSG");
            return;
        }
        openCropWindow(image);
    });
    connect(m_otlBrowseMediaCapture, &QPushButton::clicked, this, [this] { captureStillImage(); });
    connect(m_otlBrowseMediaCancel, &QPushButton::clicked, this, [this] { cancelStillImage(); });

    showAboveMainWindow(m_previewWindow);
    return true;
}

// The window is hidden, not closed, so this does not count as a cancel and the picker stays in its
// slot.
void BrowseMedia_VC::cameraFailed()
{
    const auto self = shared_from_this();
    stopSession();
    if (m_previewWindow)
        m_previewWindow->hide();
    showAlert("ID_CAMERA_ERROR_MSG");
}

// The window goes at once, but the source runs on until its captured signal arrives, whose handler
// stops it and opens the crop window.
void BrowseMedia_VC::captureStillImage()
{
    const auto self = shared_from_this();
    if (m_previewWindow)
        m_previewWindow->hide();
    if (m_session)
        m_session->capture();
}

void BrowseMedia_VC::cancelStillImage()
{
    const auto self = shared_from_this();
    // The release below stops the camera of the picker in the slot, which need not be this one any
    // more, so this one's own is stopped first. Stopping twice does no harm: the second call finds
    // no session.
    stopSession();
    releaseSharedInstance();
}

void BrowseMedia_VC::openCropWindow(const QImage &picture)
{
    if (m_previewCrop) {
        m_previewCrop->hide();
        m_previewCrop->deleteLater();
    }
    m_previewCrop = makeChildWindow(QStringLiteral("previewCrop"));
    auto *stack = new QWidget(m_previewCrop);
    stack->setFixedSize(kCropViewSide, kCropViewSide);
    m_tempCropImageView = new FittedImageView(stack);
    m_tempCropImageView->setObjectName(QStringLiteral("tempCropImageView"));
    m_cropImageView = new CropImageView(stack);
    m_cropImageView->setObjectName(QStringLiteral("cropImageView"));
    // Both views get the same picture and geometry, so a selection made in the upper one marks the
    // same area in the plain one below, from which uploadImage takes the pixels.
    for (FittedImageView *view : {m_tempCropImageView.data(), static_cast<FittedImageView *>(m_cropImageView.data())}) {
        view->setGeometry(0, 0, kCropViewSide, kCropViewSide);
        view->setImage(picture);
    }
    m_otlBrowseMediaCancel = new QPushButton(m_previewCrop);
    m_otlBrowseMediaCancel->setObjectName(QStringLiteral("otlBrowseMediaCancel"));
    m_otlBrowseMediaUpload = new QPushButton(m_previewCrop);
    m_otlBrowseMediaUpload->setObjectName(QStringLiteral("otlBrowseMediaUpload"));
    m_otlBrowseMediaUpload->setDefault(true);
    setupLocalizationOfControls();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_otlBrowseMediaCancel);
    buttons->addWidget(m_otlBrowseMediaUpload);
    auto *layout = new QVBoxLayout(m_previewCrop);
    layout->addWidget(stack);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Nothing empty is handed on: the upload waits for a selection of at least 1 × 1 point.
    connect(m_cropImageView, &CropImageView::selectionChanged, m_otlBrowseMediaUpload,
            [button = m_otlBrowseMediaUpload](const QRectF &selection) {
                button->setEnabled(selection.width() >= 1 && selection.height() >= 1);
            });
    connect(m_otlBrowseMediaUpload, &QPushButton::clicked, this, [this] { uploadImage(); });
    connect(m_otlBrowseMediaCancel, &QPushButton::clicked, this, [this] { cancelStillImage(); });

    showAboveMainWindow(m_previewCrop);
    Q_EMIT cropWindowOpened();
}

void BrowseMedia_VC::uploadImage()
{
    // The release in the early return may drop the last other reference to the picker.
    const auto self = shared_from_this();
    if (!m_otlBrowseMediaUpload || !m_otlBrowseMediaUpload->isEnabled() || !m_cropImageView) {
        releaseSharedInstance();
        return;
    }
    // Blocks a second click during the wait below. The selection is read next, before the view
    // that holds it is hidden and given up.
    m_otlBrowseMediaUpload->setEnabled(false);
    const QRectF selection = m_cropImageView->cropMarker().selectedRect();
    const int viewHeight = m_cropImageView->height();
    m_cropImageView->hide();
    m_cropImageView->deleteLater();
    m_cropImageView = nullptr;
    // Taken from the plain view, whose y runs down.
    const QRect area =
        QRectF(selection.x(), viewHeight - selection.y() - selection.height(), selection.width(), selection.height())
            .toRect();
    // The event loop runs during the 200 ms, so the hidden crop view can be deleted and the window
    // repainted before the grab. If the plain view has gone by then, the crop is null and nothing
    // is delivered, but the picker still ends.
    QTimer::singleShot(200, qApp, [self, area] {
        const QImage cropped = self->m_tempCropImageView ? self->m_tempCropImageView->grabArea(area) : QImage();
        if (self->m_previewCrop)
            self->m_previewCrop->hide();
        if (CaptureManagerDelegate *receiver = self->delegate(); receiver && !cropped.isNull())
            receiver->captureManagerToCaptureImage(cropped);
        releaseSharedInstance();
        // The release acts on the picker in the slot, which may be empty or hold another by now,
        // so this one closes its own windows too.
        self->closeOwnWindows();
    });
}

// Does nothing without a session, so it can be called from several ends of the same flow.
// Afterwards m_session is null, which makes the handlers of setupSession ignore what the old
// source still sends.
void BrowseMedia_VC::stopSession()
{
    if (m_session) {
        m_session->stop();
        // Signals already queued by the source may still be on their way.
        m_session.release()->deleteLater();
    }
}

// The pointers are cleared at once because the deletion comes later; a second call then finds
// nothing to close. Buttons and image views are children of these windows and go with them.
void BrowseMedia_VC::closeOwnWindows()
{
    for (QWidget *window : {m_previewWindow.data(), m_previewCrop.data()}) {
        if (!window)
            continue;
        window->hide();
        window->deleteLater();
    }
    m_previewWindow = nullptr;
    m_previewCrop = nullptr;
}
