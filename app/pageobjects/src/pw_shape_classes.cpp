#include "pageobjects/pw_check_object.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_field_object.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_image_object.h"
#include "pageobjects/pw_inktool_object.h"
#include "pageobjects/pw_line_object.h"
#include "pageobjects/pw_object_factory.h"
#include "pageobjects/pw_polyline_object.h"
#include "pageobjects/pw_seal_object.h"
#include "pageobjects/pw_table_object.h"
#include "pageobjects/pw_text_object.h"

void RegisterShapeClasses() {
  CPWLineObject::RegisterClass();
  CPWCurveObject::RegisterClass();
  CPWPolyLineObject::RegisterClass();
  CPWConnectorObject::RegisterClass();
  CPWGroupObject::RegisterClass();
  CPWCheckObject::RegisterClass();
  CPWImageObject::RegisterClass();
  CPWSealObject::RegisterClass();
  CPWInkToolObject::RegisterClass();
  CPWFieldBoxObject::RegisterClass();
  CPWTableObject::RegisterClass();
  CPWTextObject::RegisterClass();
}
