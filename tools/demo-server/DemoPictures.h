#pragma once

#include <QByteArray>
#include <QString>

class DemoServer;

// The products' pictures: one colour that follows the id, with the title on
// it. Each is drawn once and then served as drawn, as a server serves stored
// files; drawing one costs about as much as a client's whole handling of it.
namespace DemoPictures {

// The PNG of a product's grid picture (twice the tile's cover size) or list
// picture (the cover's size, darker).
QByteArray picture(quint32 id, bool list, const QString &title);
// Draws both pictures of every product of the catalogue, so that the first
// client to fetch them does not wait for the drawing.
void prepare(DemoServer &demo);

} // namespace DemoPictures
