#pragma once

#include <QPixmap>
#include <QString>

// An image resource of the bundle by name ("images/<name>.png", else ".svg");
// a null pixmap for "" or an unknown name.
namespace BundleImage {

QPixmap named(const QString &name);

} // namespace BundleImage
