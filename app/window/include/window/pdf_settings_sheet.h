// The PDF settings sheet ("PDF出力設定"): the document's PDF output settings
// on four pages (general, security, opening view, information), loaded from
// and saved to settings files, or made the program's defaults.
#pragma once
#include <QDialog>

#include <cstdint>
#include <functional>

#include "pdfwriter/pdf_settings.h"

class CPenwickDoc;
class CPDFSetSheet;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

// A new origin of settings: type, title and path; modified, and the defaults
// when the type is 0 or the path is the default settings file.
void SetSettingsOrigin(CPWPdfSettings& settings, int32_t type, const icu::UnicodeString& title,
                       const icu::UnicodeString& path);

// What every page has: the sheet, its copy of its part and the snapshot
// taken when the controls were filled, and the load flag.
class CPDFSetPage : public QWidget {
public:
  explicit CPDFSetPage(QWidget* parent) : QWidget(parent) {}
  // Takes a copy of the page's part of settings; load: fill the controls
  // from it at the next activation.
  virtual void TakeSettings(CPDFSetSheet* sheet, const CPWPdfSettings& settings, bool load) = 0;
  virtual void OnSetActive() = 0;
  // False keeps the page active.
  virtual bool OnKillActive() { return true; }
  // Reads the controls into the copy and the copy into the document's
  // settings; false refuses (the page stays).
  virtual bool OnApply() = 0;
  bool IsChanged() const { return m_changed; }
  bool WasActivated() const { return m_activated; }
  void ClearChanged() { m_changed = false; }

protected:
  // Marks the page changed when what the controls hold differs from the copy.
  void SetChanged(bool changed);
  // A page never shown fills its controls at its first activation whatever
  // it is told.
  void TakeLoadFlag(bool load) { m_load = load || !m_activated; }
  CPDFSetSheet* m_sheet = nullptr;
  bool m_load = true;
  bool m_changed = false;
  bool m_activated = false;
};

class CPDFSetGeneralPage : public CPDFSetPage {
public:
  explicit CPDFSetGeneralPage(QWidget* parent);
  void TakeSettings(CPDFSetSheet* sheet, const CPWPdfSettings& settings, bool load) override;
  void OnSetActive() override;
  bool OnKillActive() override;
  bool OnApply() override;
  QComboBox* version() const { return m_version; }
  QCheckBox* linearize() const { return m_linearize; }
  QCheckBox* textCompression() const { return m_tlComp; }
  QCheckBox* objectCompression() const { return m_olComp; }
  QCheckBox* embedFonts() const { return m_embedFont; }

private:
  CPDFSettingDataGeneral Read() const;
  void ApplyRules();
  void OnChange();
  CPDFSettingDataGeneral m_current, m_snapshot;
  QComboBox* m_version;
  QCheckBox* m_linearize;
  QCheckBox* m_tlComp;
  QCheckBox* m_olComp;
  QCheckBox* m_embedFont;
};

class CPDFSetSecurityPage : public CPDFSetPage {
public:
  explicit CPDFSetSecurityPage(QWidget* parent);
  void TakeSettings(CPDFSetSheet* sheet, const CPWPdfSettings& settings, bool load) override;
  void OnSetActive() override;
  bool OnKillActive() override;
  bool OnApply() override;
  QCheckBox* userPasswordBox() const { return m_setUser; }
  QLineEdit* userPassword() const { return m_user; }
  QCheckBox* ownerPasswordBox() const { return m_setOwner; }
  QLineEdit* ownerPassword() const { return m_owner; }
  QCheckBox* copy() const { return m_copy; }
  QCheckBox* access() const { return m_access; }
  QComboBox* edit() const { return m_edit; }
  QComboBox* print() const { return m_print; }
  QCheckBox* print13() const { return m_print13; }
  QCheckBox* edit13() const { return m_edit13; }
  QCheckBox* copy13() const { return m_copy13; }
  QCheckBox* comment13() const { return m_comment13; }

private:
  CPDFSettingDataSecurity Read() const;
  void ApplyRules();
  void OnChange();
  CPDFSettingDataSecurity m_current, m_snapshot;
  QCheckBox* m_setUser;
  QLineEdit* m_user;
  QCheckBox* m_setOwner;
  QLineEdit* m_owner;
  QCheckBox* m_copy;
  QCheckBox* m_access;
  QLabel* m_editLabel;
  QComboBox* m_edit;
  QLabel* m_printLabel;
  QComboBox* m_print;
  QCheckBox* m_print13;
  QCheckBox* m_edit13;
  QCheckBox* m_copy13;
  QCheckBox* m_comment13;
};

class CPDFSetOpenPage : public CPDFSetPage {
public:
  explicit CPDFSetOpenPage(QWidget* parent);
  void TakeSettings(CPDFSetSheet* sheet, const CPWPdfSettings& settings, bool load) override;
  void OnSetActive() override;
  bool OnApply() override;
  QRadioButton* layout(int i) const { return m_layouts[i]; }
  QComboBox* binding() const { return m_binding; }
  QLineEdit* firstPage() const { return m_firstPage; }
  QComboBox* magnification() const { return m_mag; }
  QComboBox* pageMode() const { return m_mode; }
  QCheckBox* option(int i) const { return m_options[i]; }

private:
  CPDFSettingDataOpen Read() const;
  void OnChange();
  CPDFSettingDataOpen m_current, m_snapshot;
  QButtonGroup* m_layoutGroup;
  QRadioButton* m_layouts[5];
  QComboBox* m_binding;
  QLineEdit* m_firstPage;
  QComboBox* m_mag;
  QComboBox* m_mode;
  // Full screen, title, tool bar, menu bar, window controls, fit, centre.
  QCheckBox* m_options[7];
};

class CPDFSetInfoPage : public CPDFSetPage {
public:
  explicit CPDFSetInfoPage(QWidget* parent);
  void TakeSettings(CPDFSetSheet* sheet, const CPWPdfSettings& settings, bool load) override;
  void OnSetActive() override;
  bool OnApply() override;
  QLineEdit* field(int i) const { return m_fields[i]; }

private:
  CPDFSettingDataInfo Read() const;
  void OnChange();
  CPDFSettingDataInfo m_current, m_snapshot;
  // Title, subtitle, author, keywords.
  QLineEdit* m_fields[4];
};

class CPDFSetSheet : public QDialog {
public:
  explicit CPDFSetSheet(const QString& caption, QWidget* parent = nullptr);

  // The document whose settings are edited.
  void SetPdfSettings(CPenwickDoc* doc);
  // Set by the save dialog's opener: linearization cannot be chosen.
  void SetNoLinearize(bool on) { m_noLinearize = on; }
  bool NoLinearize() const { return m_noLinearize; }
  int32_t VersionIndex() const { return m_versionIndex; }
  void SetVersionIndex(int32_t index) { m_versionIndex = index; }
  CPenwickDoc* Document() const { return m_doc; }
  // The document's settings (the pages write their parts into them).
  CPWPdfSettings* Settings() const;

  // Messages by their ids (tests read them; default: a message box).
  std::function<void(uint32_t id, const QString& text)> showMessage;
  void Message(uint32_t id);
  // The file dialogs of load and save (tests answer; empty: cancelled).
  std::function<QString(const QString& title, const QString& folder, const QString& filter)> chooseLoadFile;
  std::function<QString(const QString& title, const QString& folder, const QString& name, const QString& filter)>
      chooseSaveFile;

  QTabWidget* tabs() const { return m_tabs; }
  CPDFSetGeneralPage* general() const { return m_general; }
  CPDFSetSecurityPage* security() const { return m_security; }
  // Not open(): that is QDialog's, which shows the sheet.
  CPDFSetOpenPage* openPage() const { return m_open; }
  CPDFSetInfoPage* info() const { return m_info; }
  QPushButton* applyButton() const { return m_apply; }
  QPushButton* loadButton() const { return m_loadButton; }
  QPushButton* saveButton() const { return m_saveButton; }
  QPushButton* defaultButton() const { return m_defaultButton; }

  // Apply: every changed page; false when a page refused (it is shown).
  bool Apply();
  // Commands 106 (load), 107 (save) and 108 (set as default).
  void OnLoad();
  void OnSave();
  void OnSetDefault();
  // A page tells its change.
  void UpdateApply();

  void accept() override;

  // The page shown at the next opening.
  static int LastPageIndex();

private:
  void HandSettings(bool load);
  void OnTabChanged(int index);
  CPDFSetPage* Page(int index) const;

  bool m_noLinearize = false;
  CPenwickDoc* m_doc = nullptr;
  int32_t m_versionIndex = 0;
  int m_active = 0;
  bool m_initialised = false;
  icu::UnicodeString m_folder;
  QTabWidget* m_tabs;
  CPDFSetGeneralPage* m_general;
  CPDFSetSecurityPage* m_security;
  CPDFSetOpenPage* m_open;
  CPDFSetInfoPage* m_info;
  QPushButton* m_apply;
  QPushButton* m_loadButton;
  QPushButton* m_saveButton;
  QPushButton* m_defaultButton;
};
