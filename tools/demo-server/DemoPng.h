#pragma once

#include <QByteArray>

// PNG files for the demo server's pictures, written by hand: the server links
// no GUI library.
namespace DemoPng {

// An 8-bit RGB picture from its pixels, three bytes each, row after row.
QByteArray fromRgb(int width, int height, const QByteArray &rgb);

} // namespace DemoPng
