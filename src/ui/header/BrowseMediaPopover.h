#pragma once

#include <QImage>

#include <functional>

class QWidget;

// The media picker as far as the top bar needs it.
// Stand-in until the media picker: an image-file chooser opened beside the
// anchor that hands the chosen picture to the callback (on the main queue).
// Cancelling hands nothing.
namespace BrowseMediaPopover {

inline constexpr char kObjectName[] = "mediaFileChooser";
using CaptureCallback = std::function<void(const QImage &image)>;

void open(QWidget *anchor, CaptureCallback captureManagerToCaptureImage);

} // namespace BrowseMediaPopover
