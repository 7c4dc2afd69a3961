// Makes the sample project: the form PDF opened as the paper of a new
// document, field boxes for the four values of a record (merge order 1 to 4)
// with their display formats, a text box with the total as a formula, and
// the project saved as a package.
//   make_example PAPER.pdf OUT.fpjx
#include <cstdio>
#include <iostream>

#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "formula/formula_variables.h"
#include "pageobjects/pw_field_object.h"
#include "pageobjects/pw_object_factory.h"
#include "foundation/cux_error.h"
#include "foundation/resource_strings.h"
#include "uicommon/qxm_resource.h"

namespace {

// A box of the form: its left and bottom edge in points from the page's
// bottom-left corner, 320 by 22 points, in twips from the top-left corner.
RECT FormBox(int left, int bottom, int width = 320, int height = 22) {
  const int page = 842;
  return RECT{left * 20, (page - bottom - height) * 20, (left + width) * 20, (page - bottom) * 20};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_example PAPER.pdf OUT.fpjx\n";
    return 2;
  }
  static const QXMFCCommon::ResourceFunctions strings(FormpenHasString, FormpenLoadString);
  QXMFCCommon::qxm_SetResourceModule(&strings);
  CUXError::SetStringLoader(FormpenLoadString);
  RegisterShapeClasses();

  AppContext context;  // as the window opens a PDF for a new project
  context.errorStream = &std::cerr;
  context.showMessage = [](const icu::UnicodeString& text) {
    std::string s;
    std::cerr << text.toUTF8String(s) << "\n";
  };
  ScopedAppContext scope(context);

  CPenwickDoc doc;
  context.activeDoc = &doc;
  if (!doc.OnOpenDocument(icu::UnicodeString::fromUTF8(argv[1]))) return 1;

  struct Field {
    int bottom;
    const char16_t* format;
  };
  // Customer, order date, quantity, unit price.
  const Field fields[] = {
      {694, u""}, {654, u"yyyy'年'M'月'd'日'"}, {614, u"#,##0"}, {574, u"#,##0"}};
  int32_t order = 1;
  std::vector<CPWFieldBoxObject*> boxes;
  for (const Field& f : fields) {
    auto* box = dynamic_cast<CPWFieldBoxObject*>(doc.NewPWObject2(-1, PWOBJ_FIELDBOX, FormBox(184, f.bottom), {}, 0, 0));
    if (!box) return 1;
    box->SetSequenceNumber(order++, false);
    box->SetDisplayFormat(f.format);
    doc.GetPage(1).push_back(box);
    boxes.push_back(box);
  }
  // Total: quantity times unit price.
  auto* total = dynamic_cast<CPWTextObject*>(doc.NewPWObject2(-1, PWOBJ_TEXT, FormBox(184, 534), {}, 0, 0));
  if (!total) return 1;
  total->SetFormula(u"=" + GetFormulaObjectName(*boxes[2]) + u"*" + GetFormulaObjectName(*boxes[3]));
  total->SetDisplayFormat(u"#,##0");
  doc.GetPage(1).push_back(total);
  auto* note = dynamic_cast<CPWTextObject*>(doc.NewPWObject2(-1, PWOBJ_TEXT, FormBox(300, 440, 200, 20), {}, 0, 0));
  if (!note) return 1;
  note->SetText(u"Formpen sample", false);
  doc.GetPage(1).push_back(note);

  if (!doc.SaveToXml(icu::UnicodeString::fromUTF8(argv[2]))) {
    std::cerr << "make_example: " << argv[2] << " not written\n";
    return 1;
  }
  return 0;
}
