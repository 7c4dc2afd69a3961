// The product picture of the splash and the about box, drawn through the GDI
// layer onto an image the windows show.
#pragma once
#include <QImage>

namespace pwwindow {

// With a banner height, the name and its band stay within that many pixels
// at the top (the about box writes its lines below them).
QImage PaintProductPicture(int width, int height, int banner = 0);

}  // namespace pwwindow
