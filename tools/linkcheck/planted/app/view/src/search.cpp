#include "view/view.h"
#include "window/qt_text.h"
