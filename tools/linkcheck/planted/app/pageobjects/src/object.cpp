#include "pageobjects/object.h"
#include "document/doc.h"
