// Screenshots of the media picker: its popover under the profile button, the
// crop window over the library with a chosen photo, and the capture window
// with the generated camera's pattern; saved when DODIZI_SCREENSHOT_DIR names
// a folder (tools/screenshot-media.sh).
#include "support/ui/HeaderBarFixture.h"

#include "core/state/Language.h"
#include "ui/capture/BrowseMedia_VC.h"
#include "ui/capture/CameraSource.h"
#include "ui/common/FileChooser.h"
#include "ui/header/CustomHeaderProfileBox.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

class MediaScreenshot : public HeaderFixture
{
protected:
    void TearDown() override
    {
        BrowseMedia_VC::releaseSharedInstance();
        FileChooser::clearQueuedAnswers();
        CameraSource::setFactory({});
        HeaderFixture::TearDown();
    }

    // A library-like screen: the bar on top, a pale shelf of book covers below.
    HeaderView *layOutLibrary()
    {
        window->resize(1100, 700);
        for (int i = 0; i < 10; ++i) {
            auto *cover = new QLabel(QStringLiteral("Book %1").arg(i + 1), host);
            cover->setAlignment(Qt::AlignCenter);
            cover->setStyleSheet(QStringLiteral("background: hsv(%1, 90, 230); border-radius: 6px;").arg(i * 36));
            cover->setGeometry(60 + (i % 5) * 200, 110 + (i / 5) * 280, 150, 220);
            cover->show();
        }
        return layOutPaleHostWithBar(1100);
    }

    // The main window with the popup and the picker's windows drawn over it where they stand.
    QImage shot()
    {
        QImage image = window->grab().toImage();
        QPainter painter(&image);
        const auto picker = BrowseMedia_VC::currentInstance();
        QList<QWidget *> over;
        if (picker)
            over << picker->previewWindow() << picker->previewCrop();
        over << QApplication::activePopupWidget();
        for (QWidget *widget : over) {
            if (widget && widget->isVisible())
                painter.drawImage(window->mapFromGlobal(widget->pos()), widget->grab().toImage());
        }
        return image;
    }
};

// A landscape-like photo: sky, sun, hills.
QImage photo()
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 1200);
    sky.setColorAt(0, QColor(70, 130, 220));
    sky.setColorAt(1, QColor(250, 220, 170));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 210, 60));
    painter.drawEllipse(QPoint(1150, 330), 140, 140);
    painter.setBrush(QColor(60, 140, 70));
    painter.drawEllipse(QPoint(400, 1250), 900, 500);
    painter.setBrush(QColor(40, 110, 60));
    painter.drawEllipse(QPoint(1300, 1300), 800, 450);
    return image;
}

TEST_F(MediaScreenshot, PopoverCropAndCapture)
{
    Language::initializeLocalization();
    setUserType("ID_USER_LEARNER_TYPE");
    setNames(QStringLiteral("First"), QStringLiteral("Last"));
    HeaderView *bar = layOutLibrary();

    bar->headerProfileBox()->btnProfilePic()->click();
    ASSERT_TRUE(QApplication::activePopupWidget());
    save(shot(), "media-picker.png");

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(photo().save(path, "JPEG", 90));
    FileChooser::queueAnswer(path);
    auto picker = BrowseMedia_VC::currentInstance();
    picker->browseMediaTableView()->selectRow(1);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return picker->previewCrop() && picker->previewCrop()->isVisible(); }));
    ASSERT_TRUE(TestSupport::runMainUntil([] { return !QApplication::activePopupWidget(); }));
    save(shot(), "media-crop.png");
    BrowseMedia_VC::releaseSharedInstance();

    CameraSource::setFactory(GeneratedCameraSource::factory());
    picker = BrowseMedia_VC::sharedInstance();
    ASSERT_TRUE(picker->setupSession());
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !picker->videoPreviewView()->frame().isNull(); }));
    save(shot(), "media-capture.png");
}

} // namespace
