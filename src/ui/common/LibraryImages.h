#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

// The library screens' images, looked up by name among the bundle's images
// ("images/<name>.svg", else "images/<name>.png") and drawn at the size asked.
// Main queue only (the drawn images are kept).
namespace LibraryImages {

QImage image(const QString &name, const QSize &size);
QIcon icon(const QString &name);

} // namespace LibraryImages
