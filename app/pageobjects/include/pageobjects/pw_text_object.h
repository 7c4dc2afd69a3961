// The text box: a frame holding rich text in the text engine's formatter,
// with a formula and its last result, a display format, margins, writing
// mode, alignment, character grid, growth and automatic font sizing. Field
// boxes and table cells build on it.
#pragma once
#include <memory>

#include <unicode/unistr.h>

#include "corelib/qxvalue.h"
#include "formula/formula_variables.h"
#include "pageobjects/pw_rect_object.h"
#include "foundation/cux_value.h"
#include "textpane/eb_formatter.h"

namespace gdi {
class KeptAnswer;
}

class CPWTextObject : public CPWRectObject, public CFormulaObject {
public:
  // The shown text of a failed evaluation.
  static const char16_t kErrorText[];

  CPWTextObject(bool select, int32_t id, const RECT& rect, int32_t type = PWOBJ_TEXT);
  ~CPWTextObject() override;
  // Id 0, an empty frame, selected.
  static CPWObject* CreateObject();
  static void RegisterClass();
  const char* GetRuntimeClassName() const override { return "CPWTextObject"; }

  CPWObject& Copy(const CPWObject& other) override;
  void Serialize(CUXArchive& ar) override;
  icu::UnicodeString GetNamePrefix() const override { return icu::UnicodeString(u"T"); }
  void CopyStyle(const CPWObject& other) override;
  void Draw(CPWCanvas& canvas) override;
  // The hatched band around the frame with the eight handles on its middle
  // (device context of the page view, page mapping).
  void DrawTracker(HDC dc) override;
  bool GetTrackerKey(TrackerKey& key) const override;
  int HitTest(POINT devicePoint) override;
  void Invalidate() override;
  void SetRect(const RECT& rect, bool repaint) override;
  void SetSelect(bool select, bool repaint) override;
  bool SaveToXml(QXCommonNS::QXXmlSerializer* serializer) override;
  bool LoadFromXml(int32_t version, QXCommonNS::QXElement* element, CPWObjectDocument* doc) override;
  bool IsTextObject() const override { return true; }
  bool IsConnectable() const override { return true; }
  bool IsPropertySupported(int id, bool toolMode) const override;

  virtual QxEditbox::EbFormatter& GetFormatter() { return m_formatter; }
  const QxEditbox::EbFormatter& GetFormatter() const { return m_formatter; }
  virtual void SetFormatter(const QxEditbox::EbFormatter& formatter) { m_formatter = formatter; }
  icu::UnicodeString GetDisplayFormat() const final { return m_format; }
  // The display format and the formula without a copy (the property pane
  // compares them over thousands of boxes).
  const icu::UnicodeString& DisplayFormatText() const { return m_format; }
  const icu::UnicodeString& FormulaText() const { return m_formula; }
  virtual void SetDisplayFormat(const icu::UnicodeString& format) { m_format = format; }
  icu::UnicodeString GetFormula() const final { return m_formula; }
  // A formula or result text set moves the state stamp: whether any box has one is kept.
  virtual void SetFormula(const icu::UnicodeString& formula) {
    if (formula != m_formula) StateChanged();
    m_formula = formula;
  }
  virtual bool IsVerticalText() const;
  virtual void SetVerticalText(bool vertical);
  virtual bool IsReversalText() const;
  virtual void SetReversalText(bool reversal);
  virtual bool IsFixedSize() const { return !m_formatter.isExpandable(); }
  virtual void SetFixedSize(bool fixed) { m_formatter.setAreaExpandable(!fixed); }
  virtual bool IsAutoFontSize() const { return m_autoFontSize; }
  virtual void SetAutoFontSize(bool b) { m_autoFontSize = b; }
  virtual int GetHorizontalAlign() const { return m_formatter.getHorizontalAlign(); }
  virtual int GetVerticalAlign() const { return m_formatter.getVerticalAlign(); }
  virtual void SetHorizontalAlign(int align);
  virtual void SetVerticalAlign(int align);
  virtual QXCommonNS::QXValue GetHorizontalMargin() const { return m_horizontalMargin.GetValue(); }
  virtual QXCommonNS::QXValue GetVerticalMargin() const { return m_verticalMargin.GetValue(); }
  virtual void SetHorizontalMargin(const QXCommonNS::QXValue& margin);
  virtual void SetVerticalMargin(const QXCommonNS::QXValue& margin);
  virtual int GetHorizontalPitch() const { return m_formatter.getInlineCharCount(); }
  virtual void SetHorizontalPitch(int count) { m_formatter.setInlineCharCount(count); }
  virtual int GetVerticalPitch() const { return m_formatter.getBlockLineCount(); }
  virtual void SetVerticalPitch(int count) { m_formatter.setBlockLineCount(count); }

  icu::UnicodeString GetSolution() const { return m_solution; }
  // The whole text replaced by plain text in the default attribute.
  void SetText(const icu::UnicodeString& text, bool redraw);
  void SetTextColorRed();
  void SetFontSize10pt();
  bool ContainsText(const icu::UnicodeString& text, bool matchCase) const;
  bool HasSameLayout(const CPWTextObject& other) const;
  // Every character's size changed by one multiple of 10 twips so that the
  // text just fits the formatter's frame.
  static void FitFontSize(QxEditbox::EbFormatter& formatter);
  // The laid-out lines reach the far margin (an exact fit counts).
  static bool IsTextOverflowing(QxEditbox::EbFormatter& formatter);
  void DrawOverflowMark(CPWCanvas& canvas);
  bool IsOverflow() const { return m_overflow; }
  // The text a drawing shows: the result or own text, through the display
  // format, in red for a failed evaluation (the formatter's own settings).
  QxEditbox::EbFormatter MakeShownText() const;

  // The formula side: name, value and result.
  int32_t GetObjectType() const override { return m_type; }
  icu::UnicodeString GetDefaultName() const override { return CPWObject::GetDefaultName(); }
  icu::UnicodeString GetValueText() const override { return m_formatter.getText(); }
  icu::UnicodeString GetResultText() const override { return m_solution; }
  void SetResultText(const icu::UnicodeString& text) override {
    if (text != m_solution) StateChanged();
    m_solution = text;
  }
  // Evaluates the formula into the result; true when the result changed.
  bool Recalculate(CFormulaDocument* doc) { return RecalcTextObject(this, doc); }

protected:
  // The copy of Copy: everything but the overflow flag.
  void CopyText(const CPWTextObject& other);
  // The formatter's size follows a frame of non-zero width and height.
  void SizeFormatterToFrame();
  // The device context of the canvas prints; PDF canvases never do.
  static bool IsPrintingCanvas(CPWCanvas& canvas);
  // The document edits this object in place and its edit box shows.
  bool IsEditedInPlace() const;
  // On a canvas whose picture pixel is about the box's size or more: the
  // text's area filled with its colour at the part of it glyphs cover, no
  // text laid out; false (nothing drawn) on any other canvas.
  bool DrawTextStandIn(CPWCanvas& canvas);

  icu::UnicodeString m_format;
  icu::UnicodeString m_formula;
  QxEditbox::EbFormatter m_formatter;
  icu::UnicodeString m_solution;
  CUXValue m_horizontalMargin;
  CUXValue m_verticalMargin;
  bool m_autoFontSize = false;
  bool m_overflow = false;
  // Where the drawing store keeps this box's drawing (kept by the store,
  // not by the box), under which key, in which thread's store.
  std::weak_ptr<const gdi::KeptAnswer> m_keptLayout;
  uint64_t m_keptKey = 0;
  const void* m_keptStore = nullptr;
};
