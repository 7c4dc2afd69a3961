// The seal designer: a modal sheet with the date seal, approval seal and
// image seal pages. Each page edits its own seal and shows it in a preview;
// OK writes the shown page's seal as the work image at m_strImagePath and
// makes its record the result. The pages' controls carry their dialog ids
// as object names.
#pragma once
#include <QComboBox>
#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

#include "seals/seal_data_holder.h"
#include "mfc/cwnd.h"
#include "seals/seal_data.h"
#include "seals/seal_preview.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class CPWColorPicker;
class CSpinButtonCtrl;
class CXTBrowseEdit;
class CXTFontCombo;
class CSealSheet;

// The preview window (id 111): the seal, or the image seal's work image,
// painted through the preview's drawing.
class CSealPreviewCtrl : public CWnd {
public:
  explicit CSealPreviewCtrl(CSealDataHolder* holder);
  CSealPreviewWnd& Preview() { return m_preview; }

protected:
  BOOL OnEraseBkgnd(HDC dc) override;
  void OnPaint() override;

private:
  void TakeClientRect();
  CSealPreviewWnd m_preview;
};

// The size box: tells its page when its list opens.
class CSealSizeCombo : public QComboBox {
public:
  using QComboBox::QComboBox;
  void showPopup() override;
  std::function<void()> m_onDropDown;
};

class CSealFormBasePage : public QWidget {
public:
  CSealFormBasePage(int templateId, int32_t sealType, CSealSheet* sheet, const CSealData* initial);
  ~CSealFormBasePage() override;

  // Writes the seal at the sheet's work path; true makes the record the result.
  virtual bool SaveSeal(int flag);
  // The record becomes a copy of record, or the defaults of the type.
  virtual void ResetData(int32_t sealType, const CSealData* record);
  virtual void InitControls() {}
  void RefreshPreview();

  // The sheet's calls: the page's controls are made on its first showing;
  // OK asks every made page; Cancel tells every made page.
  void EnsureCreated();
  bool IsCreated() const { return m_created; }
  virtual bool OnApply();
  virtual void OnSetActive();
  virtual void OnCancel() {}

  CSealData& Record() { return m_record; }
  CSealDataHolder& Holder() { return m_holder; }
  CSealPreviewCtrl* PreviewCtrl() const { return m_preview.get(); }
  float Zoom() const { return m_fZoom; }
  int TemplateId() const { return m_nTemplateId; }
  QString Caption() const;

protected:
  virtual void OnInitDialog();
  // The preview group, the zoom slider with its labels and the guide box.
  void MakePreviewControls();
  void ZoomSliderSetUp();
  // A control placed in dialog units.
  template <class W>
  W* Place(W* widget, const char* id, int x, int y, int cx, int cy);
  QLabel* Label(const char* text, int x, int y, int cx, int cy);
  // Widens the page as a whole when a text does not fit its control.
  void FitTexts();

  CSealSheet* m_pSheet;
  CSealData m_record;
  CSealDataHolder m_holder;
  std::unique_ptr<CSealPreviewCtrl> m_preview;
  bool m_bPreviewReady = false;
  float m_fZoom = 1.0f;
  int m_nTemplateId;
  bool m_created = false;
  // Set while the page itself moves values into its controls.
  bool m_exchanging = false;
  QLabel* m_lastLabel = nullptr;
  QGroupBox* m_previewGroup = nullptr;
  QSlider* m_zoom = nullptr;
  QCheckBox* m_guide = nullptr;
};

// The date and approval pages share their shape, size, colour, font and
// line controls.
class CSealFormTextPage : public CSealFormBasePage {
public:
  CSealFormTextPage(int templateId, int32_t sealType, CSealSheet* sheet, const CSealData* initial);
  void ResetData(int32_t sealType, const CSealData* record) override;
  void InitControls() override;

protected:
  void OnInitDialog() override;
  virtual void MakeTextControls() = 0;
  // The exchanged values from the record, as the constructor takes them.
  virtual void LoadFromRecord();
  virtual void FormatLengths();
  void MakeShapeControls();
  void MakeFontControls(int fontY, int sizeY, int boldY, int italicY);
  void ApplySelectedFont();
  void OnLengthEdit(QLineEdit* edit, int which);
  bool OnLengthSpin(QLineEdit* edit, CSpinButtonCtrl* spin, int which, int delta);
  void SetText(QLineEdit* edit, const icu::UnicodeString& text);
  void FillSizeCombo();
  void SelectSize(const icu::UnicodeString& size);

  int m_nLine = 0;
  bool m_bSetupComplete = false;
  QButtonGroup* m_shapes = nullptr;
  QLineEdit* m_lengthEdits[3] = {};  // line width, width, height
  CSpinButtonCtrl* m_lengthSpins[3] = {};
  QLabel* m_unitLabels[3] = {};
  CPWColorPicker* m_color = nullptr;
  CXTFontCombo* m_font = nullptr;
  CSealSizeCombo* m_size = nullptr;
  QCheckBox* m_bold = nullptr;
  QCheckBox* m_italic = nullptr;
};

class CSealFormDatePage : public CSealFormTextPage {
public:
  CSealFormDatePage(CSealSheet* sheet, const CSealData* initial);
  void InitControls() override;

protected:
  void MakeTextControls() override;
  void LoadLine(int line);

  QButtonGroup* m_rows = nullptr;
  QComboBox* m_format = nullptr;
  QLineEdit* m_text = nullptr;
};

class CSealFormSealPage : public CSealFormTextPage {
public:
  CSealFormSealPage(CSealSheet* sheet, const CSealData* initial);
  void InitControls() override;

protected:
  void MakeTextControls() override;
  void FormatLengths() override;

  QPlainTextEdit* m_text = nullptr;
  QLineEdit* m_pitch = nullptr;
  CSpinButtonCtrl* m_pitchSpin = nullptr;
  QComboBox* m_align = nullptr;
  QButtonGroup* m_direction = nullptr;
};

class CSealFormImagePage : public CSealFormBasePage {
public:
  CSealFormImagePage(CSealSheet* sheet, const CSealData* initial);
  bool SaveSeal(int flag) override;
  void ResetData(int32_t sealType, const CSealData* record) override;
  void InitControls() override;
  bool OnApply() override;
  void OnCancel() override;

  bool LoadImage();
  void UpdateSizeControls(bool width, bool height);
  void FormatSize();
  void ClosePreview();

  float WidthRatio() const { return m_fWidthRatio; }
  float HeightRatio() const { return m_fHeightRatio; }
  const icu::UnicodeString& LoadedPath() const { return m_strLoadedPath; }

protected:
  void OnInitDialog() override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void OnFileNameChanged(const QString& text);
  void OnLinkedEdit(bool width);
  bool OnLinkedSpin(bool width, int delta);
  void OnOpacityChanged();
  void OnColorChanged();
  void SetSizeZero();
  void ClearPreview();
  void SetText(QLineEdit* edit, const icu::UnicodeString& text);

  icu::UnicodeString m_strLoadedPath;
  int32_t m_crColor = 0;
  bool m_bSetupComplete = false;
  bool m_bSetupPending = true;
  // The transparency was 100 at set-up: its mask has no ink to patch.
  bool m_bClearAtStart = false;
  float m_fWidthRatio = 1.0f;
  float m_fHeightRatio = 1.0f;
  CXTBrowseEdit* m_file = nullptr;
  QLineEdit* m_width = nullptr;
  QLineEdit* m_height = nullptr;
  CSpinButtonCtrl* m_widthSpin = nullptr;
  CSpinButtonCtrl* m_heightSpin = nullptr;
  QLineEdit* m_opacity = nullptr;
  CSpinButtonCtrl* m_opacitySpin = nullptr;
  CPWColorPicker* m_color = nullptr;
};

class CSealSheet : public QDialog {
public:
  // title: the caption; initial: the seal to start from (not owned, may be null).
  CSealSheet(const QString& title, const CSealData* initial, QWidget* parent = nullptr);
  ~CSealSheet() override;

  void accept() override;
  void reject() override;
  // Shows the first page (on the first showing; the work path is set by then).
  void InitDialog();

  CSealFormBasePage* Page(int index) const { return m_pages[index]; }
  CSealFormDatePage* DatePage() const { return m_datePage; }
  CSealFormSealPage* SealPage() const { return m_sealPage; }
  CSealFormImagePage* ImagePage() const { return m_imagePage; }
  QTabWidget* Tabs() const { return m_tabs; }
  QPushButton* OkButton() const { return m_ok; }
  QPushButton* CancelButton() const { return m_cancel; }
  void SetActivePage(CSealFormBasePage* page);
  // A message box with an OK button; tests answer in its place.
  void Message(uint32_t id, const QString& text);
  std::function<void(uint32_t id, const QString& text)> m_showMessage;

  CSealFormBasePage* m_pActivePage = nullptr;
  CSealData* m_pResult = nullptr;
  int32_t m_nActiveType = 1;
  icu::UnicodeString m_strImagePath;

protected:
  void showEvent(QShowEvent* event) override;

private:
  bool m_initialised = false;
  CSealData m_records[4];
  CSealFormDatePage* m_datePage = nullptr;
  CSealFormSealPage* m_sealPage = nullptr;
  CSealFormImagePage* m_imagePage = nullptr;
  CSealFormBasePage* m_pages[3] = {};
  QTabWidget* m_tabs = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
};
