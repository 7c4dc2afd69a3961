#include "../../commands/document/src/support.h"
