// The product picture of the splash and the about box, drawn through the GDI
// layer onto an image the windows show.
#pragma once
#include <QImage>

namespace pwwindow {

QImage PaintProductPicture(int width, int height);

}  // namespace pwwindow
