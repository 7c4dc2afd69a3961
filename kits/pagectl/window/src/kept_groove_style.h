// A scroll bar whose groove is drawn once for each size and look and then copied from
// QPixmapCache. Qt's raster engine hands a gradient fill of 96 rows or more to its own pool of
// threads: for a groove the height of a window, waking the threads and waiting on them cost
// several times the fill itself, at every paint of the bar. The kept groove is the base style's
// own drawing, so the bar looks exactly as that style draws it.
#pragma once
#include <QScrollBar>

namespace Viewkit {

// The bar is drawn with the application's style so, its groove kept. A style without a name to
// make it again by leaves the bar as it is.
void KeepScrollBarGroove(QScrollBar* bar);

}  // namespace Viewkit
