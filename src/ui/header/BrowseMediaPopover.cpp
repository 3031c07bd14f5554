/*
 * Opens an image-file chooser and passes the decoded picture to the caller's callback. open
 * returns at once and the result arrives later through fileSelected. The callback does not run on
 * cancel, nor for a file that cannot be decoded, which raises an alert instead.
 */
#include "ui/header/BrowseMediaPopover.h"

#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/util/LocalizedStrings.h"

#include <QFileDialog>
#include <QImageReader>

namespace BrowseMediaPopover {

void open(QWidget *anchor, CaptureCallback captureManagerToCaptureImage)
{
    auto *chooser =
        new QFileDialog(anchor ? anchor->window() : nullptr, CustomLocalizedString("ID_CHOOSE_PHOTO_LABEL"));
    chooser->setObjectName(QString::fromLatin1(kObjectName));
    // No pointer to the chooser is kept, so closing it must free it, along with the callback held
    // by its connection.
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::ExistingFile);
    chooser->setOption(QFileDialog::DontUseNativeDialog);
    chooser->setNameFilter(QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif)"));
    QObject::connect(chooser, &QFileDialog::fileSelected, chooser,
                     [callback = std::move(captureManagerToCaptureImage)](const QString &path) {
                         QImageReader reader(path);
                         // Applies the orientation stored in the file, so a photo taken sideways
                         // arrives upright.
                         reader.setAutoTransform(true);
                         const QImage image = reader.read();
                         if (image.isNull()) {
                             KLAlert::displayAlert(SessionState::shared().strAppName(),
                                                   CustomLocalizedString("ID_INCORRECT_FORMAT_PROFILE_IMAGE_MSG"),
                                                   CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
                             return;
                         }
                         if (callback)
                             callback(image);
                     });
    chooser->open();
}

} // namespace BrowseMediaPopover
