#pragma once

// The folders of downloaded products in the launch tests, and the files put
// in them.
#include <QByteArray>
#include <QString>

namespace ProductFolders {

// Points the data folder at `data` and the products at its "content/en", as
// on a signed-in machine.
void place(const QString &data);
// The folder of a downloaded product.
QString folder(const QString &id);
// Writes `bytes` to `name` in the product's folder (made when missing); the
// file's path. A file that cannot be written fails the test.
QString write(const QString &id, const QString &name, const QByteArray &bytes = "x");
// Copies the demo's sample media of that extension into the product's folder
// as "<id>.<extension>", over an older copy; the copy's path, empty (and the
// test failed) when it cannot be made.
QString copySample(const QString &id, const char *extension);

} // namespace ProductFolders
