// The edit box window: one rich text edited in place over a page, with the
// caret, the input method, growth with the text, its own undo lists, the
// clipboard in plain and attributed form, and notifications to the parent.
// Its static save forms (a formatter as XML and in an archive) and the
// clipboard's run format need no window and live in the textpane library;
// the window itself is the textpane_window library (Qt).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "corelib/qxxml.h"
#include "mfc/cwnd.h"
#include "mfc/mfc_archive.h"
#include "textpane/eb_command.h"
#include "textpane/eb_formatter.h"

namespace QxEditbox {

using QXCommonNS::QXElement;
using QXCommonNS::QXNode;
using QXCommonNS::QXPtr;
using QXCommonNS::QXXmlSerializer;

// The attributed clipboard data: for each run of equal attributes its length
// (4 bytes, little-endian) and its descriptor (UTF-8, ending with a 0 byte),
// then a 0 length.
struct EbClipboardRun {
  int32_t length = 0;
  EbAttr attr;
};
std::string EncodeClipboardRuns(const std::vector<EbAttr>& attrs);
// The runs of data that belongs to a text of textLength units; false, with
// no runs, for data that does not: a length that is not positive or runs past
// the text, a descriptor without its 0 byte or longer than 64 KiB, no
// terminator, bytes after it, or runs that do not cover the text.
bool DecodeClipboardRuns(const std::string& data, int32_t textLength, std::vector<EbClipboardRun>& runs);

class EditBoxWnd : public CWnd {
public:
  enum NOTIFYCODE : UINT {
    EBN_SETFOCUS = 256,
    EBN_KILLFOCUS = 257,
    EBN_CHANGE = 258,
    EBN_EXPAND = 259,
    EBN_RETURN = 260,
    EBN_ESCAPE = 261,
    EBN_TAB = 262,
  };
  static constexpr UINT CARET_TIMER = 1000;
  // The private clipboard format's name and its MIME type.
  static const char16_t kClipboardFormatName[];
  static const char kClipboardMimeType[];

  EditBoxWnd();
  ~EditBoxWnd() override;

  BOOL Create(DWORD exStyle, DWORD style, const RECT& rect, QWidget* parent, UINT id);
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

  // Properties.
  QXWritingMode GetWritingMode() const { return m_formatter.getWritingMode(); }
  void SetWritingMode(QXWritingMode mode);
  void SetWritingModeKeepAlign(QXWritingMode mode);
  ALIGN GetTextAlign() const { return m_formatter.getTextAlign(); }
  ALIGN GetLineAlign() const { return m_formatter.getLineAlign(); }
  ALIGN GetHorizontalAlign() const { return m_formatter.getHorizontalAlign(); }
  ALIGN GetVerticalAlign() const { return m_formatter.getVerticalAlign(); }
  void SetTextAlign(ALIGN align);
  void SetLineAlign(ALIGN align);
  void SetHorizontalAlign(ALIGN align);
  void SetVerticalAlign(ALIGN align);
  int GetTextPitch() const { return m_formatter.getTextPitch(); }
  int GetLinePitch() const { return m_formatter.getLinePitch(); }
  void SetTextPitch(int pitch);
  void SetLinePitch(int pitch);
  int GetCharCount() const { return m_formatter.getInlineCharCount(); }
  int GetLineCount() const { return m_formatter.getBlockLineCount(); }
  void SetCharCount(int count);
  void SetLineCount(int count);
  RECT GetMargin() const;
  void SetMargin(const RECT& margin);
  SIZE GetFormatSize() const;
  void SetFormatSize(SIZE size);
  bool GetAreaExpandable() const { return m_formatter.isExpandable(); }
  void SetAreaExpandable(bool expandable);
  float GetScaling() const { return m_scaling; }
  void SetScaling(float scaling);
  bool GetSmoothing() const { return m_smoothing; }
  void SetSmoothing(bool smoothing);
  COLORREF GetBackgroundColor() const { return m_background; }
  void SetBackgroundColor(COLORREF color) { m_background = color; }
  bool IsRedrawBackgroundFromBitmap() const { return m_redrawBackgroundFromBitmap; }
  void SetRedrawBackgroundFromBitmap(bool on) { m_redrawBackgroundFromBitmap = on; }

  const EbFormatter& GetFormatter() const { return m_formatter; }
  EditBoxWnd& operator=(const EbFormatter& formatter);
  bool IsSelected() const { return m_formatter.isSelected(); }
  void ClearSelect();
  void SelectAll();
  void ReleaseBackgroundBitmap();
  // For a parent that forwards the click which opened the window.
  void OnButtonDown();

  // Attributes at the caret or of the selection.
  UnicodeString GetFontFaceName() const { return m_formatter.getAttr().getFaceName(); }
  int GetFontSize() const { return m_formatter.getAttr().getFontSize(); }
  bool GetFontBold() const { return m_formatter.getAttr().getFontBold(); }
  bool GetFontItalic() const { return m_formatter.getAttr().getFontItalic(); }
  QXColor GetTextColor() const { return m_formatter.getAttr().m_textColor; }
  bool GetTextUnderline() const { return m_formatter.getAttr().getFontUnderline(); }
  bool GetTextStrikeout() const { return m_formatter.getAttr().getFontStrikeout(); }
  void SetFontFaceName(const UnicodeString& face);
  void SetFontSize(int size);
  void SetFontBold(bool bold);
  void SetFontItalic(bool italic);
  void SetTextColor(const QXColor& color);
  void SetTextUnderline(bool underline);
  void SetTextStrikeout(bool strikeout);

  // Availability and the editing commands.
  bool CanCopy() const;
  bool CanCut() const;
  bool CanPaste() const;
  bool CanDelete() const;
  bool CanSelectAll() const;
  bool CanUndo() const;
  bool CanRedo() const;
  void Copy();
  void Cut();
  void Paste();
  void Delete();
  void Undo();
  void Redo();

  // The undo and redo lists, for those that look at them.
  const std::vector<EbCommand>& GetUndoList() const { return m_undo; }
  const std::vector<EbCommand>& GetRedoList() const { return m_redo; }
  bool IsComposing() const { return m_composing; }

  // Save forms (no window needed).
  // Into the element the caller has started: its two default attributes,
  // one empty "attribute" element in ns per run, then the text.
  static void SaveToXml(QXXmlSerializer& out, const QXName& ns, const EbFormatter& formatter);
  // Adds what the element holds to the formatter (callers hand in an empty one).
  static void LoadFromXml(const QXElement& element, EbFormatter& formatter);
  // Writes when the archive stores, reads when it loads; the archive's
  // exceptions reach the caller.
  static void SerializeText(CArchive& ar, EbFormatter& formatter);

protected:
  // The first element among node and its following siblings.
  static QXPtr<QXElement> GetNextElement(QXNode* node);

  // Handlers.
  BOOL OnEraseBkgnd(HDC dc) override;
  void OnPaint() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnMove(int x, int y) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnChar(UINT code, UINT repeat, UINT flags) override;
  void OnLButtonDown(UINT flags, POINT p) override;
  void OnLButtonUp(UINT flags, POINT p) override;
  void OnLButtonDblClk(UINT flags, POINT p) override;
  void OnMouseMove(UINT flags, POINT p) override;
  void OnTimer(UINT id) override;
  void OnImeStartComposition() override;
  void OnImeComposition(const ImeComposition& c) override;
  void OnImeEndComposition() override;
  RECT OnImeCandidateRect() override { return GetIMECandidatePosition(); }

  void SendNotify(NOTIFYCODE code);
  void InvalidateRectEx(RECT rect, bool erase);
  void InvalidateEx(bool erase);
  void InvalidateCaret(QXRectT<int32_t> r, int32_t blockBefore, int32_t lineBefore);
  void SetCaret();
  POINT GetCaretPosition();
  void Expand(bool force);
  void OnMouse(POINT p, bool extend);
  void SetImeFont();
  RECT GetIMECandidatePosition();

private:
  // Measure before / redraw after.
  struct Measure {
    QXRectT<int32_t> pos;
    int32_t block = 0;
    int32_t line = 0;
  };
  Measure MeasureBefore(int32_t count = 0);
  void RedrawAfter(const Measure& m) { InvalidateCaret(m.pos, m.block, m.line); }
  void Finish(const Measure& m);
  // Plays `step` back from its start (over its range when `overRange`), recording the
  // opposite step on `into`; `m` measures from the new caret place.
  void ReplayStep(EbCommand& step, std::vector<EbCommand>& into, COMMANDTYPE opposite, bool overRange, Measure& m);
  void StartPair();
  void Grow() { Expand(false); }
  void Redraw() {
    if (IsWindow()) InvalidateEx(true);
  }
  void ApplyAttr(const EbAttr& attr, int32_t kinds);
  void DeleteKey(COMMANDTYPE kind);
  bool IsReadOnly() const { return (GetStyle() & ES_READONLY) != 0; }
  void DropCaretBitmap();
  // Twips to device pixels and back at the window's resolution and scale.
  int X(int32_t v) const;
  int Y(int32_t v) const;
  int32_t FromX(int px) const;
  int32_t FromY(int px) const;
  POINT ToClient(int32_t i, int32_t b) const;

  EbFormatter m_formatter;
  float m_scaling = 1.0f;
  bool m_smoothing = false;
  bool m_composing = false;
  bool m_pendingRedraw = false;
  QXRectT<int32_t> m_pendingLine{0, 0, 0, 0};
  HBITMAP m_caretBitmap = nullptr;
  struct {
    int width = 0;
    int height = 0;
    uint16_t style = 0;
  } m_caretBitmapInfo;
  std::vector<EbCommand> m_undo;
  std::vector<EbCommand> m_redo;
  bool m_tripleClick = false;
  bool m_redrawBackgroundFromBitmap = true;
  COLORREF m_background = 0xFFFFFF;
};

}  // namespace QxEditbox
