// The page view's in-place text editing: one edit box window over the text
// box being edited, loaded with a copy of its text, scaled to the zoom; the
// text is stored back (dates normalised, grown frames enlarged) when editing
// ends. Also the view's commands that act on text: edit (F2), clear all text,
// the character attribute and number-format commands, and the clipboard
// commands while the box is open.
#pragma once
#include <cstdint>
#include <memory>

#include <unicode/unistr.h>

#include "document/app_context.h"
#include "textpane/edit_box_wnd.h"

class CCmdUI;
class CPenwickView;
class CPWObject;
class CPWTextObject;

// The commands of this file (ids of the menus and tool bars).
namespace viewcmd {
inline constexpr uint32_t kEditTextBox = 33750;
inline constexpr uint32_t kClearAllText = 33751;
inline constexpr uint32_t kBold = 32804;
inline constexpr uint32_t kItalic = 32805;
inline constexpr uint32_t kUnderline = 32806;
inline constexpr uint32_t kStrikeout = 32929;
inline constexpr uint32_t kFontFace = 32802;
inline constexpr uint32_t kFontSize = 32803;
inline constexpr uint32_t kFontColor = 32891;
inline constexpr uint32_t kFontColorPalette = 32892;
inline constexpr uint32_t kMoreColors = 32789;
inline constexpr uint32_t kFontDialog = 32858;
inline constexpr uint32_t kCurrency = 33064;
inline constexpr uint32_t kPercent = 33065;
inline constexpr uint32_t kThousands = 33066;
inline constexpr uint32_t kMoreDecimals = 33067;
inline constexpr uint32_t kFewerDecimals = 33068;
inline constexpr uint32_t kCopy = 57634;
inline constexpr uint32_t kCut = 57635;
inline constexpr uint32_t kDelete = 32907;
inline constexpr uint32_t kPaste = 57637;
inline constexpr uint32_t kPasteHere = 33054;
inline constexpr uint32_t kSelectAll = 57642;
}  // namespace viewcmd

// The character format record the font boxes exchange: mask and effects
// (bold 0x1, italic 0x2, underline 0x4, strikeout 0x8), size in twips, colour
// as 0x00BBGGRR, face.
struct CharFormat {
  static constexpr uint32_t kBold = 0x1;
  static constexpr uint32_t kItalic = 0x2;
  static constexpr uint32_t kUnderline = 0x4;
  static constexpr uint32_t kStrikeout = 0x8;
  static constexpr uint32_t kCharSet = 0x08000000;
  static constexpr uint32_t kFace = 0x20000000;
  static constexpr uint32_t kColor = 0x40000000;
  static constexpr uint32_t kSize = 0x80000000;
  static constexpr uint32_t kAll = 0xE800000F;
  uint32_t mask = 0;
  uint32_t effects = 0;
  int32_t height = 0;
  COLORREF color = 0;
  icu::UnicodeString face;
};

class CPWViewEditBox : public InPlaceTextEditor {
public:
  static constexpr UINT kControlId = 21037;

  explicit CPWViewEditBox(CPenwickView& view);
  ~CPWViewEditBox() override;

  // InPlaceTextEditor.
  bool IsVisible() const override;
  void SetFormatSize(SIZE size) override;
  void MoveWindow(const RECT& deviceRect) override;
  void SaveEditBoxWnd(bool hide) override;
  void Saved() override;
  const QxEditbox::EbFormatter* ShownText() const override { return IsVisible() ? &m_box.GetFormatter() : nullptr; }
  bool CanUndo() const override { return m_box.CanUndo(); }
  bool CanRedo() const override { return m_box.CanRedo(); }
  void Undo() override {
    m_box.Undo();
    RepaintPictures();
  }
  void Redo() override {
    m_box.Redo();
    RepaintPictures();
  }
  void Open(CPWObject* object) override { SaveEditBoxWnd2(object, false); }
  void SetMargins(bool leftRight, int32_t twips) override;
  void SetCharCount(int count) override { m_box.SetCharCount(count); }
  void SetLineCount(int count) override { m_box.SetLineCount(count); }
  void SetWritingModeKeepAlign(int mode) override;
  void SetScaling(double zoom) override { m_box.SetScaling(static_cast<float>(zoom)); }
  void ReleaseBackgroundBitmap() override { m_box.ReleaseBackgroundBitmap(); }

  // Opens the box on a text box.
  void SaveEditBoxWnd2(CPWObject* object, bool growth);
  // The open box put over the part of the page it covers again, at the
  // view's zoom and place.
  void FollowView();
  // The view is back (activated, or given the focus, after something else
  // had it while the box stayed open): the box takes its place and the keys.
  void Resume();
  QxEditbox::EditBoxWnd& Box() { return m_box; }

  // The commands of this file and their update handlers; false for another command.
  bool OnCmdMsg(uint32_t id);
  bool OnUpdateCmdMsg(CCmdUI& ui);

  // Character formats: applied to the edit box's selection, the selected
  // text objects or the insert mode's default object; read from the source.
  void ApplyCharFormat(const CharFormat& cf);
  bool GetCharFormat(CharFormat& cf);
  // The font colour button's colour (0x00BBGGRR).
  COLORREF m_textColor = 0x0000FF;
  // Number formats of the selected text objects: kind 1 number, 2 currency,
  // 3 percent; step +1 or -1 decimals, 0 the style itself.
  void SetTextFormat(int kind, int step);
  // The font dialog over the current values; OK applies them all.
  void OnFontDialog();
  // The colour dialog: the chosen colour becomes the text colour, applied.
  void OnMoreColors();

  // Clipboard commands (view_clipboard.cpp): the box when it is open, else
  // the selected objects; a paste at a client point (negative: none).
  void OnEditCopy();
  void OnEditDelete();
  bool CanPaste();
  void Paste(int x, int y);
  bool PasteFromClipboard(POINT at);

private:
  bool OnClipboardCmd(uint32_t id);
  bool OnUpdateClipboardCmd(CCmdUI& ui);
  void OnNotify(const NMHDR& header);
  // The open box's text changed: the pictures of the page beside the view
  // (which shows the box itself) are drawn again there.
  void RepaintPictures();
  CPWTextObject* FocusTextBox() const;
  // The edited object's frame set from the editing (its growth), with the
  // property pane following it.
  void SetObjectFrame(CPWTextObject& text, const RECT& frame, bool redraw);
  // A rectangle of the page in the view's client pixels, normalised.
  RECT DeviceRectOf(const RECT& pageRect) const;
  void ClearAllText();
  bool CanClearAllText() const;
  // The edit session's undo step: the object as the box opened on it, pushed
  // as one change when the box stores back a text, attributes or frame that
  // differ from it; a session that changed nothing leaves no step.
  void BeginEditStep(CPWTextObject* text);
  void EndEditStep(CPWTextObject* text);
  void PushEditStep(std::unique_ptr<CPWObject> before);

  CPenwickView& m_view;
  QxEditbox::EditBoxWnd m_box;
  bool m_objectWasExpandable = false;
  // The part of the page (twips) the open box covers: its object's frame as
  // the box opened or last grew. A store that leaves the box open gives the
  // object a frame of its own (with the growth's margin), which the box
  // does not take: it goes on growing from where it is.
  RECT m_frame{0, 0, 0, 0};
  bool m_storingOpen = false;
  // The box is being put over its page part (the view scrolled or zoomed).
  bool m_following = false;
  std::unique_ptr<CPWObject> m_editSnapshot;
  // The object as the document was saved with the box open (null: not saved so).
  std::unique_ptr<CPWObject> m_fileSnapshot;
  // The document as the session began: modified or not, and its undo list.
  bool m_editWasModified = false;
  size_t m_editUndoCount = 0;
  const void* m_editUndoTop = nullptr;
  // The clipboard format the next paste takes: 0 spreadsheet cells, 13 text.
  int m_pasteFormat = -1;
};
