// The object list's outputs: the listed pages, and the name badge of marked
// output. The list report is in object_list_report.cpp.
#include "commands/object_list_output.h"

#include <memory>

#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_canvas.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_text_object.h"

// One set of hooks for the whole program, made on the first call. The reference stays valid, so a
// hook set through it applies to later outputs.
CPWObjectListOutputHooks& GetObjectListOutputHooks() {
  static CPWObjectListOutputHooks hooks;
  return hooks;
}

// A set hook replaces the normal execution of the command; it does not run in addition to it.
void ObjectListSendCommand(CPenwickDoc& doc, uint32_t command) {
  CPWObjectListOutputHooks& hooks = GetObjectListOutputHooks();
  if (hooks.sendCommand)
    hooks.sendCommand(doc, command);
  else
    doccmd::GetDocCommands().Execute(doc, command);
}

// Limits the output to the listed pages through m_outputPageList. Tables 0 and 2 with rows give
// pages 1 and 3.
void OutputListedPages(CPenwickDoc& doc, bool print, const CPWObjectListTables& tables) {
  doc.m_outputPageList.clear();
  for (size_t p = 0; p < tables.size(); ++p)
    if (!tables[p].empty()) doc.m_outputPageList.push_back(static_cast<int32_t>(p + 1));
  ObjectListSendCommand(doc, print ? cmdid::kFilePrint : cmdid::kPdfOutput);
  // Cleared again, or a later output of the document would still be limited to these pages.
  doc.m_outputPageList.clear();
}

void DrawNameBadge(CPenwickDoc& doc, CPWCanvas& canvas, CPWObject& object) {
  RECT frame{0, 0, 0, 0};
  object.GetRect(frame, 1);
  // 20 pt across (400 twips), centred on the top-left corner.
  const RECT disc{frame.left - 200, frame.top - 200, frame.left + 200, frame.top + 200};
  // The badge's two objects are temporary: they are drawn, never added to a page, and freed on
  // return.
  std::unique_ptr<CPWObject> ellipse(doc.NewPWObject2(-1, PWOBJ_ELLIPSE, disc, {}, 0, 0));
  if (ellipse) {
    ellipse->SetSelectedFlag(false);
    ellipse->SetFillColor(0x99FFFF);
    ellipse->Draw(canvas);
  }
  std::unique_ptr<CPWObject> label(doc.NewPWObject2(-1, PWOBJ_TEXT, disc, {}, 0, 0));
  // A failed creation gives null here too, so the label is then simply left out.
  if (auto* text = dynamic_cast<CPWTextObject*>(label.get())) {
    text->SetSelectedFlag(false);
    text->SetText(object.GetDefaultName(), false);
    text->SetFontSize10pt();
    text->SetHorizontalAlign(1);
    text->SetVerticalAlign(1);
    text->SetVerticalText(false);
    text->SetReversalText(false);
    text->SetAutoFontSize(true);
    text->Draw(canvas);
  }
}
