/*
 * Finds a picture in the bundle by trying each file type in turn, so a png wins over an svg.
 */
#include "ui/header/BundleImage.h"

#include "platform/Bundle.h"

namespace BundleImage {

QPixmap named(const QString &name)
{
    if (name.isEmpty())
        return {};
    for (const char *type : {"png", "svg"}) {
        const QString path = Bundle::pathForResource(QStringLiteral("images/") + name, QString::fromLatin1(type));
        if (!path.isEmpty())
            return QPixmap(path);
    }
    return {};
}

} // namespace BundleImage
