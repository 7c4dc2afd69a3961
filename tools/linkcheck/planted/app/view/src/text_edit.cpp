#include "view/view.h"
#include "window/font_dlg.h"
