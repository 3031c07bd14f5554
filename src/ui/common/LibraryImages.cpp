/*
 * Finds an image file by name, preferring SVG to PNG, and keeps each result of image() under its
 * name and size, so that a repeated request skips the file and the drawing.
 */
#include "ui/common/LibraryImages.h"

#include "platform/Bundle.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace LibraryImages {

namespace {

QString pathOf(const QString &name)
{
    for (const char *extension : {".svg", ".png"}) {
        const QString path = Bundle::pathForResource(QStringLiteral("images/") + name + QLatin1String(extension));
        if (!path.isEmpty() && QFile::exists(path))
            return path;
    }
    return {};
}

} // namespace

QImage image(const QString &name, const QSize &size)
{
    // Looked up for every tile painted: the key is made without formatting.
    static QHash<std::pair<QString, quint64>, QImage> drawn;
    // Width fills the upper 32 bits and height the lower; the quint32 casts keep a negative height
    // from spreading its sign into the width.
    const auto key = std::make_pair(name, (quint64(quint32(size.width())) << 32) | quint32(size.height()));
    auto it = drawn.constFind(key);
    if (it != drawn.cend())
        return *it;
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    const QString path = pathOf(name);
    if (path.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer renderer(path);
        QPainter painter(&result);
        renderer.render(&painter);
    } else if (!path.isEmpty()) {
        // The aspect ratio is kept, so the result may be smaller than asked: 100x50 fits 40x40 as
        // 40x20.
        result = QImage(path).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    drawn.insert(key, result);
    return result;
}

QIcon icon(const QString &name)
{
    const QString path = pathOf(name);
    return path.isEmpty() ? QIcon() : QIcon(path);
}

} // namespace LibraryImages
