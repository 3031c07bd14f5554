// The media picker as real widgets: its option rows, the file choice by kind
// (answers queued on the file chooser), the crop window and its mouse, the
// upload's hand-over, and the capture through the generated camera.
#include "app/AppScenes.h"
#include "core/ui/UiServices.h"
#include "core/util/LocalizedStrings.h"
#include "support/TestSupport.h"
#include "ui/capture/BrowseMediaPopover.h"
#include "ui/capture/BrowseMedia_VC.h"
#include "ui/capture/CameraSource.h"
#include "ui/capture/CropImageView.h"
#include "ui/common/FileChooser.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/WidgetUiServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

// Drives the picker from its option rows to the delegate: a file choice or a camera capture leads
// to the crop window, and an upload hands the picture over. Alerts and hand-overs are recorded
// rather than shown or sent, so tests compare plain lists. The picker is one shared instance, and
// the chooser's answers, the camera factory and the alert platform are global as well, so the
// fixture sets them up and clears them around each test. Results arrive on later steps of the main
// loop, which is why tests wait with runMainUntil() before checking.
class RecordingAlerts : public AlertPlatform
{
public:
    void beginAlertSheet(const AlertRequest &request) override { messages << request.message; }
    QStringList messages;
};

// An attachment is kept as one string, path and function joined by a bar, so a single comparison
// checks both. Being a QObject, a delegate can be noticed as destroyed, which the test with a gone
// delegate relies on.
class RecordingDelegate : public QObject, public CaptureManagerDelegate
{
public:
    void captureManagerToCaptureImage(const QImage &image) override { images << image; }
    void captureManagerToCollaborationAttach(const QString &path, const QString &function) override
    {
        attachments << path + QLatin1Char('|') + function;
    }
    QList<QImage> images;
    QStringList attachments;
};

// Mouse events as the window system delivers them to the view.
void mouse(QWidget *view, QEvent::Type type, const QPoint &at)
{
    // Qt reports no causing button for a move but still lists the left one as held. A release is
    // the reverse: the left button caused it and is no longer held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(view->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

// The last point is where the button is released, so the list must not be empty. With a single
// point no move is sent at all, and the release alone must bring the selection to its final place.
void drag(QWidget *view, const QPoint &press, const QList<QPoint> &moves)
{
    mouse(view, QEvent::MouseButtonPress, press);
    for (qsizetype i = 0; i + 1 < moves.size(); ++i)
        mouse(view, QEvent::MouseMove, moves.at(i));
    mouse(view, QEvent::MouseButtonRelease, moves.last());
}

// Red follows x, green follows y (both y-down), blue is constant: every pixel tells where it came from.
QImage gradient(int width = 400, int height = 400)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Integer arithmetic: at width 400, x = 0 gives red 0, x = 200 gives 127 and x = 399 gives
    // 255. Both sides must be at least 2, or the division is by zero.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / (width - 1), y * 255 / (height - 1), 90));
    return image;
}

class Picker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        UiServices::installWidgetImplementations();
        AppScenes::install();
        // Read after the widget implementations are installed, so that TearDown() puts back the
        // platform they set.
        previousAlerts = UiServices::alerts();
        UiServices::setAlerts(&alerts);
        appDelegate = std::make_unique<AppDelegate>();
        window = std::make_unique<QMainWindow>();
        window->resize(900, 600);
        appDelegate->setMainWindow(window.get());
        window->show();
        // The two flags make the camera refuse to start and make the capture fail, as the failure
        // cases further down use them. Both are off here.
        CameraSource::setFactory(GeneratedCameraSource::factory({gradient(), false, false}));
        ASSERT_TRUE(folder.isValid());
        const QImage picture = gradient();
        ASSERT_TRUE(picture.save(file("photo.jpg")));
        // PNG keeps the exact pixels, which JPEG does not, so tests that compare pixels load this
        // file.
        ASSERT_TRUE(picture.save(file("exact.png")));
        writeText("notes.txt");
        // The name passes as a picture but the content cannot be decoded, which separates the
        // check of the extension from the check of the content.
        writeText("text.png");
        // A PNG of 30000 by 30000 pixels with no pixel data (its header, an empty data chunk and its end):
        // more than the image reader may allocate.
        QFile huge(file("huge.png"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        huge.write(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000075300000753008060000006627f8ba"
                                       "000000004944415435af061e0000000049454e44ae426082"));
        // Only text inside: the collaboration choice accepts it all the same, so that path does
        // not depend on the content being a real video.
        writeText("clip.mp4");
    }

    void TearDown() override
    {
        // The picker goes first, while the window, the application delegate and the recorders it
        // may use still exist.
        BrowseMedia_VC::releaseSharedInstance();
        FileChooser::clearQueuedAnswers();
        CameraSource::setFactory({});
        window.reset();
        appDelegate.reset();
        // The recorder is a member of the fixture and dies with it, so the global pointer must not
        // keep its address.
        UiServices::setAlerts(previousAlerts);
        // Work still queued runs now, before the fixture's members are destroyed, instead of
        // during the next test.
        TestSupport::processMainQueue();
    }

    QString file(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }
    void writeText(const char *name)
    {
        QFile text(file(name));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a picture\n");
    }
    bool alerted(const char *key) const { return alerts.messages.contains(CustomLocalizedString(key)); }
    // Looks at the current instance without creating one, so it is simply false after a release.
    // Being static with no arguments, it can be passed to runMainUntil() as it is.
    static bool cropOpen()
    {
        const auto picker = BrowseMedia_VC::currentInstance();
        return picker && picker->previewCrop() && picker->previewCrop()->isVisible();
    }
    // The picker with the crop window open on the picture file.
    std::shared_ptr<BrowseMedia_VC> openCrop(const char *name = "exact.png")
    {
        auto picker = BrowseMedia_VC::sharedInstance();
        picker->setDelegate(&receiver);
        // The answer must be queued before the call below, because the chooser takes it during
        // that call. Only the opening of the crop window is waited for.
        FileChooser::queueAnswer(file(name));
        picker->openFinderToChooseFile(QStringLiteral("image"));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // returns the picker.
        EXPECT_TRUE(TestSupport::runMainUntil(cropOpen));
        return picker;
    }

    QTemporaryDir folder;
    RecordingAlerts alerts;
    AlertPlatform *previousAlerts = nullptr;
    RecordingDelegate receiver;
    std::unique_ptr<AppDelegate> appDelegate;
    std::unique_ptr<QMainWindow> window;
};

TEST_F(Picker, OptionRowsByMediaType)
{
    auto picker = BrowseMedia_VC::sharedInstance();
    QTableWidget *table = qobject_cast<QWidget *>(picker->view())->findChild<QTableWidget *>();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), CustomLocalizedString("ID_TAKE_PHOTO_LABEL"));
    EXPECT_EQ(table->item(1, 0)->text(), CustomLocalizedString("ID_CHOOSE_PHOTO_LABEL"));
    EXPECT_EQ(table->rowHeight(0), 35);
    EXPECT_EQ(table->rowHeight(1), 35);

    // Changing the type after loading keeps the rows, but the choice follows the new type: nothing starts.
    picker->setMediaType(BrowseMedia_VC::Video);
    // This answer is a probe: if a row asked the chooser for a file, the count checked below would
    // fall from 1 to 0.
    FileChooser::queueAnswer(QString());
    table->selectRow(1);
    table->selectRow(0);
    TestSupport::processMainQueue();
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(FileChooser::queuedAnswerCount(), 1);
    EXPECT_FALSE(picker->session());

    BrowseMedia_VC::releaseSharedInstance();
    for (quint64 type : {quint64(1), quint64(2)}) {
        auto fresh = BrowseMedia_VC::sharedInstance();
        // The type has to be set before view() loads the menu, since a later change leaves the
        // rows as they were. Type 1 gives the two video rows and type 2 an empty menu.
        fresh->setMediaType(type);
        const QStringList expected = type == 1 ? QStringList{CustomLocalizedString("ID_TAKE_VIDEO_LABEL"),
                                                             CustomLocalizedString("ID_CHOOSE_VIDEO_LABEL")}
                                               : QStringList{};
        fresh->view();
        EXPECT_EQ(fresh->arrOptionMenuTitle(), expected) << type;
        BrowseMedia_VC::releaseSharedInstance();
    }
}

TEST_F(Picker, PhotoRowsStartCaptureOrChoiceAndADeselectionNothing)
{
    auto picker = BrowseMedia_VC::sharedInstance();
    QTableWidget *table = picker->view()->findChild<QTableWidget *>();
    table->selectRow(0);
    ASSERT_TRUE(picker->session());
    EXPECT_TRUE(picker->previewWindow()->isVisible());
    picker->cancelStillImage();
    EXPECT_EQ(GeneratedCameraSource::runningCount(), 0);
    EXPECT_FALSE(BrowseMedia_VC::currentInstance());

    // Cancelling released the shared picker, so both the picker and its table are fetched anew.
    // The new table has no selection, so selecting a row counts as a change.
    picker = BrowseMedia_VC::sharedInstance();
    table = picker->view()->findChild<QTableWidget *>();
    EXPECT_TRUE(table->selectedRanges().isEmpty());
    FileChooser::queueAnswer(QString());
    table->selectRow(1);
    EXPECT_EQ(FileChooser::queuedAnswerCount(), 0);
    // Queued as a probe again: clearing the selection must not take it, so one answer is left at
    // the end.
    FileChooser::queueAnswer(file("exact.png"));
    table->clearSelection(); // row −1
    // The cancelled choice ends in a release that may come on a later step. Waiting for it and
    // draining the queue gives a wrongly started choice time to show.
    EXPECT_TRUE(TestSupport::runMainUntil([] { return !BrowseMedia_VC::currentInstance(); }));
    TestSupport::processMainQueue();
    EXPECT_EQ(FileChooser::queuedAnswerCount(), 1);
    EXPECT_FALSE(picker->session());
}

TEST_F(Picker, FileChoiceByKind)
{
    struct Case
    {
        const char *kind;
        const char *answer; // none: cancel
        bool answerTaken;
        bool cropOpens;
        bool handedOn;
        bool released;
    };
    // Kinds match whatever their case, and an unknown or empty kind never asks the chooser, so its
    // answer stays queued. An image goes to the crop window while a collaboration file goes
    // straight to the delegate. A cancel releases the picker for an image but not for a
    // collaboration.
    const Case cases[] = {
        {"IMAGE", "photo.jpg", true, true, false, false},        {"Image", nullptr, true, false, false, true},
        {"Collaboration", "clip.mp4", true, false, true, false}, {"collaboration", nullptr, true, false, false, false},
        {"", "photo.jpg", false, false, false, false},           {"vid", "clip.mp4", false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        FileChooser::clearQueuedAnswers();
        auto picker = BrowseMedia_VC::sharedInstance();
        // A new delegate for each case, so attachments of an earlier case cannot satisfy the wait
        // below.
        RecordingDelegate delegate;
        picker->setDelegate(&delegate);
        picker->setResponseFunction(QStringLiteral("onAttached"));
        FileChooser::queueAnswer(c.answer ? file(c.answer) : QString());
        picker->openFinderToChooseFile(QString::fromLatin1(c.kind));
        // The other cases have no event to wait for, so they only drain the queue before the
        // checks.
        if (c.cropOpens || c.handedOn) {
            EXPECT_TRUE(TestSupport::runMainUntil([&] { return cropOpen() || !delegate.attachments.isEmpty(); }));
        }
        TestSupport::processMainQueue();
        EXPECT_EQ(FileChooser::queuedAnswerCount(), c.answerTaken ? 0 : 1);
        EXPECT_EQ(cropOpen(), c.cropOpens);
        EXPECT_EQ(delegate.attachments,
                  c.handedOn ? QStringList{file(c.answer) + QStringLiteral("|onAttached")} : QStringList{});
        EXPECT_EQ(BrowseMedia_VC::currentInstance() == nullptr, c.released);
        BrowseMedia_VC::releaseSharedInstance();
    }
    EXPECT_TRUE(alerts.messages.isEmpty());
}

TEST_F(Picker, RefusedFilesAlertAndHandNothingOn)
{
    struct Case
    {
        const char *kind;
        const char *answer;
        const char *alert;
    };
    // Each row is a different reason to refuse: content that does not decode, a picture too large
    // to load, a type not allowed for either kind, a missing file with an allowed extension, and a
    // folder, since "." resolves to the temporary folder itself.
    const Case cases[] = {
        {"image", "text.png", "ID_INCORRECT_FORMAT_PROFILE_IMAGE_MSG"},
        {"image", "huge.png", "ID_LARGE_PROFILE_IMAGE_MSG"},
        {"image", "notes.txt", "ID_FILE_TYPE_NOT_ALLOWED_MSG"},
        {"collaboration", "notes.txt", "ID_FILE_TYPE_NOT_ALLOWED_MSG"},
        {"collaboration", "missing.mp4", "ID_FILE_TYPE_NOT_ALLOWED_MSG"},
        {"collaboration", ".", "ID_FILE_TYPE_NOT_ALLOWED_MSG"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        alerts.messages.clear();
        auto picker = BrowseMedia_VC::sharedInstance();
        picker->setDelegate(&receiver);
        FileChooser::queueAnswer(file(c.answer));
        picker->openFinderToChooseFile(QString::fromLatin1(c.kind));
        // Refusals can arrive later than the call, so the expected alert is awaited first. The
        // count after it shows that no second alert came along.
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return alerted(c.alert); }));
        EXPECT_EQ(alerts.messages.size(), 1);
        EXPECT_FALSE(cropOpen());
        EXPECT_FALSE(picker->previewCrop());
        BrowseMedia_VC::releaseSharedInstance();
    }
    // The receiver is shared by all the cases and never cleared, so one check here covers every
    // refusal.
    EXPECT_TRUE(receiver.images.isEmpty());
    EXPECT_TRUE(receiver.attachments.isEmpty());
}

TEST_F(Picker, CropFollowsTheDragsAndHandsOnWhatIsShown)
{
    struct Case
    {
        const char *name;
        QPoint press;        // y-down, in the crop view
        QList<QPoint> moves; // the last one is the release
        QRectF selection;    // y-up
        QRect shownArea;     // y-down, in the picture (which fills the view)
    };
    // The picture and the view are both 400 high, so a y-up selection starts at 400 − y − height
    // in the picture. Moved: 120 down would put y at 100 − 120 = −20, which is held at 0, and 400
    // − 0 − 200 gives 200. Handle 8: the top right corner goes 50 right and 50 down, giving 250 by
    // 150 and a top of 400 − 100 − 150 = 150. Handle 3: its x passes the left edge at 100 and
    // stops at 50, so the rectangle turns over and spans 50 to 100.
    const Case cases[] = {
        {"untouched", {}, {}, {100, 100, 200, 200}, {100, 100, 200, 200}},
        {"moved and held inside", {200, 200}, {{215, 260}, {230, 320}}, {130, 0, 200, 200}, {130, 200, 200, 200}},
        {"handle 8 outwards", {300, 100}, {{350, 150}}, {100, 100, 250, 150}, {100, 150, 250, 150}},
        {"handle 3 across the left edge", {300, 300}, {{50, 300}}, {50, 100, 50, 200}, {50, 100, 50, 200}},
    };
    const QImage picture = gradient();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        receiver.images.clear();
        auto picker = openCrop();
        CropImageView *view = picker->cropImageView();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->size(), QSize(400, 400));
        EXPECT_EQ(picker->tempCropImageView()->geometry(), view->geometry());
        EXPECT_EQ(view->cropMarker().selectedRect(), QRectF(100, 100, 200, 200));
        // The untouched case has no points, and drag() needs at least one.
        if (!c.moves.isEmpty())
            drag(view, c.press, c.moves);
        EXPECT_EQ(view->cropMarker().selectedRect(), c.selection);
        picker->otlBrowseMediaUpload()->click();
        // The crop view is gone at once; the picture is taken on a later step.
        EXPECT_FALSE(picker->cropImageView());
        EXPECT_FALSE(picker->otlBrowseMediaUpload()->isEnabled());
        EXPECT_TRUE(receiver.images.isEmpty());
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return !receiver.images.isEmpty(); }));
        // Brought to the gradient's own format, so that the comparison below is about pixels and
        // not about how they are stored.
        const QImage handed = receiver.images.first().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(handed.size(), c.shownArea.size());
        EXPECT_EQ(handed, picture.copy(c.shownArea));
        EXPECT_FALSE(picker->previewCrop() && picker->previewCrop()->isVisible());
        EXPECT_FALSE(BrowseMedia_VC::currentInstance());
    }
}

TEST_F(Picker, AnEmptySelectionDisablesUploadAndCancelHandsNothingOn)
{
    auto picker = openCrop();
    CropImageView *view = picker->cropImageView();
    // Handle 5 dragged onto the left edge: width 0.
    drag(view, {300, 200}, {{100, 200}});
    EXPECT_EQ(view->cropMarker().selectedRect().width(), 0);
    EXPECT_FALSE(picker->otlBrowseMediaUpload()->isEnabled());
    // Called directly, since a disabled button ignores clicks. With nothing selected it still
    // releases the picker, but no picture is handed over.
    picker->uploadImage();
    EXPECT_FALSE(BrowseMedia_VC::currentInstance());
    TestSupport::processMainQueue();
    EXPECT_TRUE(receiver.images.isEmpty());

    // The release above ended the first picker, so the cancel is tried on a new one.
    picker = openCrop();
    picker->otlBrowseMediaCancel()->click();
    TestSupport::processMainQueue();
    EXPECT_FALSE(picker->previewCrop());
    EXPECT_FALSE(BrowseMedia_VC::currentInstance());
    EXPECT_TRUE(receiver.images.isEmpty());
}

TEST_F(Picker, ReleaseHidesOnlyThePickersWindowsAndAGoneDelegateGetsNothing)
{
    // A dialog of the same main window that does not belong to the picker; it must stay visible
    // through the release.
    auto *other = new QDialog(window.get());
    other->show();
    auto picker = openCrop();
    QWidget *crop = picker->previewCrop();
    BrowseMedia_VC::releaseSharedInstance();
    EXPECT_FALSE(crop->isVisible());
    EXPECT_TRUE(other->isVisible());

    auto gone = std::make_unique<RecordingDelegate>();
    picker = BrowseMedia_VC::sharedInstance();
    picker->setDelegate(gone.get());
    FileChooser::queueAnswer(file("exact.png"));
    picker->openFinderToChooseFile(QStringLiteral("image"));
    ASSERT_TRUE(TestSupport::runMainUntil(cropOpen));
    picker->otlBrowseMediaUpload()->click();
    // Destroyed between the click and the later step that takes the picture, so that step finds
    // its receiver gone. The picker must still finish and release itself.
    gone.reset();
    EXPECT_TRUE(TestSupport::runMainUntil([] { return !BrowseMedia_VC::currentInstance(); }));
    // The local pointer keeps the picker alive after its release, so its delegate can still be
    // read and must have become null.
    EXPECT_FALSE(picker->delegate());
}

TEST_F(Picker, GeneratedCameraPreviewCaptureAndFailures)
{
    auto picker = BrowseMedia_VC::sharedInstance();
    picker->setDelegate(&receiver);
    ASSERT_TRUE(picker->setupSession());
    ASSERT_TRUE(picker->setupSession()); // a second set-up drops the first
    // Two running cameras here would mean that the first session was replaced without being
    // stopped.
    EXPECT_EQ(GeneratedCameraSource::runningCount(), 1);
    EXPECT_EQ(picker->otlBrowseMediaCapture()->text(), CustomLocalizedString("ID_CAPTURE_TEXT"));
    EXPECT_EQ(picker->otlBrowseMediaCancel()->text(), CustomLocalizedString("ID_CANCEL_TITLE"));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !picker->videoPreviewView()->frame().isNull(); }));
    const QImage preview = picker->videoPreviewView()->grab().toImage();
    // The gradient's blue is 90 everywhere, so even its darkest corner is not black. Testing two
    // opposite corners shows that the frame fills the preview and leaves no black bars there.
    EXPECT_NE(preview.pixelColor(5, 5), QColor(Qt::black));
    EXPECT_NE(preview.pixelColor(preview.width() - 5, preview.height() - 5), QColor(Qt::black));

    picker->otlBrowseMediaCapture()->click();
    EXPECT_FALSE(picker->previewWindow()->isVisible());
    ASSERT_TRUE(TestSupport::runMainUntil(cropOpen));
    // The crop window gets the captured picture whole and unchanged; cropping comes only with the
    // upload.
    EXPECT_EQ(picker->tempCropImageView()->image(), gradient());
    EXPECT_EQ(GeneratedCameraSource::runningCount(), 0);
    EXPECT_FALSE(picker->session());
    BrowseMedia_VC::releaseSharedInstance();

    struct Case
    {
        const char *name;
        CameraSource::Factory factory;
        bool setUp;
    };
    // The first two fail during set-up, and the alert comes without a capture. The third sets up
    // normally and fails only when a picture is taken, so captureStillImage() is called for that
    // case alone.
    const Case failures[] = {
        {"no camera", {}, false},
        {"camera refuses", GeneratedCameraSource::factory({gradient(), true, false}), false},
        {"capture fails", GeneratedCameraSource::factory({gradient(), false, true}), true},
    };
    for (const Case &c : failures) {
        SCOPED_TRACE(c.name);
        alerts.messages.clear();
        CameraSource::setFactory(c.factory);
        picker = BrowseMedia_VC::sharedInstance();
        EXPECT_EQ(picker->setupSession(), c.setUp);
        if (c.setUp)
            picker->captureStillImage();
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return alerted("ID_CAMERA_ERROR_MSG"); }));
        EXPECT_EQ(GeneratedCameraSource::runningCount(), 0);
        EXPECT_FALSE(picker->session());
        EXPECT_FALSE(cropOpen());
        BrowseMedia_VC::releaseSharedInstance();
    }
}

TEST_F(Picker, PopoverShowsThePickerUnderItsSourceAndClosesOnAChoice)
{
    auto *button = new QPushButton(QStringLiteral("profile"), window.get());
    button->setGeometry(700, 10, 60, 30);
    button->show();
    // The popover deletes itself after a choice, and QPointer then reads as null, which is what
    // the wait below looks for.
    QPointer<BrowseMediaPopover> popover = BrowseMediaPopover::initWithLocation(button);
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->picker(), BrowseMedia_VC::currentInstance());
    // Compared in screen coordinates, because the popover is a window of its own: its top must not
    // lie above the button's lower edge.
    EXPECT_GE(popover->geometry().top(), button->mapToGlobal(QPoint(0, button->height())).y());
    FileChooser::queueAnswer(file("exact.png"));
    popover->picker()->browseMediaTableView()->selectRow(1);
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return !popover; }));
    EXPECT_TRUE(TestSupport::runMainUntil(cropOpen));
    // A widget deletes its children, so the view must have left the popover before that was
    // destroyed. No parent means the picker can go on using it.
    EXPECT_EQ(BrowseMedia_VC::currentInstance()->view()->parent(), nullptr);
}

} // namespace
