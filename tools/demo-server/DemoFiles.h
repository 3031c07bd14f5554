#pragma once

#include <QString>

// The files the demo server serves beside the ones it generates: the media
// that ffmpeg made at build time and the reader engine's page. An installed
// server finds them in share/dodizi-demo-server beside its bin/; a server run
// from the build finds them where the build left them.
namespace DemoFiles {

QString mediaFolder();
QString readerEngineFolder();

} // namespace DemoFiles
