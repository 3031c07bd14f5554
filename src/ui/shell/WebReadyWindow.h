#pragma once

class QWidget;

// Readies a top-level window for web content before its first showing. The
// first web view that joins a window draws through OpenGL, and Qt then
// destroys and makes the native window again as an OpenGL surface: the whole
// window shows black meanwhile. A hidden GL child made before the window
// exists gives it that surface from the start.
namespace WebReadyWindow {

// Does nothing for a window already made (the child would re-create it: the
// very flash), or where the platform has no OpenGL (offscreen: web views draw
// in software there and never re-create the window). Runs once per window.
void prepare(QWidget *window);

} // namespace WebReadyWindow
