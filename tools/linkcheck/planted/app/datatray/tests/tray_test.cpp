#include "shell/app.h"
#include "datatray/tray.h"
