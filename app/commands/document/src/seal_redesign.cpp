// The properties command: a single selected seal is designed again in the
// seal designer and takes the new picture, size and description in one undo
// step; any other selection brings the property pane forward.
#include <exception>
#include <fstream>

#include "command_support.h"
#include "commands/command_dialogs.h"
#include "document/doc_window.h"
#include "corelib/qxtempfile.h"
#include "document/penwick_doc.h"
#include "foundation/resource_strings.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_seal_object.h"

using namespace fpcmd;

namespace {

std::string RedesignPath(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// The seal's old picture into the designer's file; false when either
// file cannot be opened.
bool CopySealPicture(const icu::UnicodeString& from, const icu::UnicodeString& to) {
  std::ifstream in(RedesignPath(from), std::ios::binary);
  std::ofstream out(RedesignPath(to), std::ios::binary | std::ios::trunc);
  if (!in || !out) return false;
  out << in.rdbuf();
  return static_cast<bool>(out);
}

void RedesignSeal(CPenwickDoc& doc, CPWSealObject& seal) {
  CSealData working(seal.GetSealData());
  RECT rect{0, 0, 0, 0};
  seal.GetRect(rect, 0);
  const float scaleX = seal.GetWidthRatio(), scaleY = seal.GetHeightRatio();
  CPWImageHolder* holder = doc.m_imageList.GetImageHolder(seal.GetImageId());

  CPWSealDesignRequest request;
  request.captionId = 23150;
  request.initial = &working;
  // Removed when the command ends, whatever happens.
  QXCommonNS::QXTempFile picture(nullptr, icu::UnicodeString(u"seal"), icu::UnicodeString(u".emf"));
  request.imagePath = picture.getFileName();
  if (holder && !CopySealPicture(holder->GetFileName(), request.imagePath)) return;

  if (!GetCommandDialogs().DesignSeal(request) || !request.result || request.imagePath.isEmpty()) return;

  const int32_t image = doc.m_imageList.AddImage(&doc, request.imagePath);
  if (image < 0) {
    ShowCommandMessage(22008);
    return;
  }
  const SIZE size = doc.m_imageList.GetImageHolder(image)->GetImageSize();
  const float factor = request.result->m_fImageScale;
  const RECT placed{rect.left, rect.top, rect.left + static_cast<LONG>(size.cx * factor),
                    rect.top + static_cast<LONG>(size.cy * factor)};

  ChangeStep step(doc);
  step.Snapshot(&seal);
  seal.Invalidate();
  seal.SetRect(placed, true);
  seal.SetImageId(image);
  seal.GetSealData().Copy(*request.result);
  seal.SetWidthRatio(scaleX, true);
  seal.SetHeightRatio(scaleY, true);
  seal.SetFixRatio(true);
  seal.Invalidate();
  doc.SetModifiedFlag(true);
}

}  // namespace

void OnObjectProperties(CPenwickDoc& doc) {
  CPWObjectArray selected;
  if (doc.GetSelectedPWObjects(&selected, false, true) <= 0) return;
  if (selected.size() == 1 && selected[0]->GetType() == PWOBJ_SEAL)
    if (auto* seal = dynamic_cast<CPWSealObject*>(selected[0])) {
      try {
        RedesignSeal(doc, *seal);
      } catch (const std::exception&) {
        // No temporary file for the designer: nothing is shown.
      }
      return;
    }
  GetDocWindow().ShowPropertyPane();
}
