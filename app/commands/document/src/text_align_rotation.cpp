/*
 * Aligns the text of selected objects and turns all pages of a document. The alignment commands
 * share one table: each entry is bound to the same pair of handlers, which change the objects
 * under one undo record and tick the matching item. Rotation updates the stored page angle first,
 * then the PDF page, the objects and the connector links, and refreshes the views last, so that
 * they draw a consistent state.
 */
#include "commands/text_align_rotation.h"
#include "commands/command_ids.h"

#include "command_support.h"
#include "commands/doc_commands.h"
#include "document/doc_window.h"
#include "document/penwick_doc.h"
#include "document/undo_object.h"
#include "mfc/cmd_ui.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_text_object.h"
#include "pagectl/pdfctrl_document.h"

namespace {

// The values 0 to 4 are used on both axes, so horizontal must be read together with value: 1 is
// center across or middle down.
struct AlignCommand {
  uint32_t id;
  const char* name;
  bool horizontal;
  int32_t value;
};
const AlignCommand kAlignCommands[] = {
    {cmdid::kAlignTextLeft, "AlignTextLeft", true, 0},
    {cmdid::kAlignTextCenter, "AlignTextCenter", true, 1},
    {cmdid::kAlignTextRight, "AlignTextRight", true, 2},
    {cmdid::kAlignTextDistribute, "AlignTextDistribute", true, 3},
    {cmdid::kAlignTextJustify, "AlignTextJustify", true, 4},
    {cmdid::kAlignTextTop, "AlignTextTop", false, 0},
    {cmdid::kAlignTextMiddle, "AlignTextMiddle", false, 1},
    {cmdid::kAlignTextBottom, "AlignTextBottom", false, 2},
    {cmdid::kAlignTextVerticalDistribute, "AlignTextVerticalDistribute", false, 3},
    {cmdid::kAlignTextVerticalJustify, "AlignTextVerticalJustify", false, 4},
};
constexpr int kTextAlignProperty = 302;

std::vector<CPWObject*> AlignTargets(CPenwickDoc& doc) {
  CPWObjectArray objects;
  doc.GetSelectedPWObjects(&objects, true, true);
  return objects;
}

void OnAlign(CPenwickDoc& doc, const AlignCommand& c) {
  const std::vector<CPWObject*> objects = AlignTargets(doc);
  // One record covers the whole selection, so a single undo restores all objects. It is pushed
  // first and filled afterwards through the same pointer.
  auto* record = new CUndoObject(CUndoObject::kChanged);
  record->m_page = doc.m_currentPage;
  doc.PushUndo(record, true);
  for (CPWObject* o : objects) {
    if (!o->IsPropertySupported(kTextAlignProperty, false)) continue;
    // The copy carries the same id and must be taken before the alignment changes, or undo would
    // restore the new state.
    record->m_objects.push_back(doc.NewPWObject(*o, o->GetId()));
    auto* text = dynamic_cast<CPWTextObject*>(o);
    if (!text) continue;
    if (c.horizontal)
      text->SetHorizontalAlign(c.value);
    else
      text->SetVerticalAlign(c.value);
    auto& box = GetTextAlignHooks().setEditBoxAlign;
    // If the hook reports that the open edit box took the alignment, the object is not redrawn
    // here; otherwise it is.
    if (!box || !box(c.horizontal, c.value)) o->Invalidate();
  }
  doc.SetModifiedFlag(true);
  fpcmd::RefreshPropertyPane(doc);
}

void OnUpdateAlign(CPenwickDoc& doc, CCmdUI& ui, const AlignCommand& c) {
  const std::vector<CPWObject*> objects = AlignTargets(doc);
  // One locked or unsupporting object disables the item. This must also be false for an empty
  // selection, because back() is called below when it is true.
  const bool on = fpcmd::AllSupportUnlocked(objects, kTextAlignProperty);
  bool checked = false;
  // With mixed alignments the last selected object decides the tick.
  if (on)
    if (auto* last = dynamic_cast<CPWTextObject*>(objects.back()))
      checked = (c.horizontal ? last->GetHorizontalAlign() : last->GetVerticalAlign()) == c.value;
  fpcmd::SetItem(ui, on, checked);
}

}  // namespace

CPWTextAlignHooks& GetTextAlignHooks() {
  static CPWTextAlignHooks hooks;
  return hooks;
}

void RotatePages(CPenwickDoc& doc, int32_t angle) {
  // Brings any angle into 0 to 359, as % keeps the sign in C++: -90 gives 270 and 450 gives 90. A
  // page already at 180 and turned by -90 ends at (180 + 270) % 360 = 90.
  const int32_t step = ((angle % 360) + 360) % 360;
  for (int32_t p = 1; p <= doc.GetPageCount(); ++p) {
    const int32_t turned = (GetPageRotation(doc, p) + step) % 360;
    // Objects are laid out on the page as shown: they turn with the paper.
    doc.m_pageToRotMap[p] = turned;
    if (doc.m_pPdfDocument) doc.m_pPdfDocument->setPageRotation(p, turned);
    // TurnToPageRotation is given only the page number, so the new angle has to be stored before
    // this call.
    for (CPWObject* o : doc.GetPage(p)) doc.TurnToPageRotation(*o, p);
  }
  // Sides are counted round each outline as it is shown: a linked end lies
  // on another side of its object now.
  doc.m_connectorLinks.UpdateLineNos();
  if (doc.HasCurrentPage() && doc.m_pPdfDocument) {
    // As the page view tells it: the page as it is shown now.
    const SIZE size = doc.m_pPdfDocument->getRotationPageSize(doc.m_currentPage);
    doc.SetStatusBarPageSize(size.cx, size.cy);
  }
  doc.UpdateAllViews(UpdateHint::kPagesRotated, nullptr);
  // The selected objects' frames turned: the pane shows them as they are now.
  fpcmd::RefreshPropertyPane(doc);
  doc.SetModifiedFlag(true);
}

// The table entry and the angle are captured by value; turns is a local array and no longer exists
// when a command runs.
void RegisterTextAlignRotationCommands(doccmd::CommandTable& table) {
  for (const AlignCommand& c : kAlignCommands)
    table.Register(
        c.id, c.name, [c](CPenwickDoc& doc) { OnAlign(doc, c); },
        [c](CPenwickDoc& doc, CCmdUI& ui) { OnUpdateAlign(doc, ui, c); });
  const struct {
    uint32_t id;
    const char* name;
    int32_t angle;
  } turns[] = {{cmdid::kRotateRight, "RotateRight", 90}, {cmdid::kRotateLeft, "RotateLeft", -90},
               {cmdid::kRotate180, "Rotate180", 180}};
  for (const auto& t : turns)
    table.Register(
        t.id, t.name, [angle = t.angle](CPenwickDoc& doc) { RotatePages(doc, angle); },
        doccmd::EnableWithPage);
}
