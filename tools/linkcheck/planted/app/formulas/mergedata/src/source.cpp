#include "mergedata/source.h"
#include "pageobjects/object_context.h"
#include "pageobjects/pw_xml_util.h"
