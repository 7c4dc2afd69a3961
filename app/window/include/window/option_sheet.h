// The options sheet (command 32863): general, save and colour-profile pages
// over the tool options. The pages' controls carry their dialog ids as
// object names.
#pragma once
#include <QDialog>

#include <functional>
#include <vector>

#include "shell/option_settings.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QTabWidget;
class CPWColorPicker;

class COptionSheet : public QDialog {
public:
  // pages: the values shown and, after OK, the values taken; locales: the
  // display names of the locale list; profiles: the profile page's entries.
  COptionSheet(pwshell::OptionPages& pages, const std::vector<icu::UnicodeString>& locales,
               const std::vector<icu::UnicodeString>& profiles, QWidget* parent = nullptr);

  // OK: the pages' values into the fields given at construction.
  void accept() override;
  QTabWidget* GetTabs() const { return m_tabs; }
  // The message of a changed profile ("プロファイルの変更は…"); tests answer in its place.
  std::function<void(const QString& text)> m_showMessage;

private:
  pwshell::OptionPages& m_pages;
  QTabWidget* m_tabs = nullptr;
  QComboBox* m_locale = nullptr;
  QButtonGroup* m_unit = nullptr;
  QButtonGroup* m_saveType = nullptr;
  QCheckBox* m_boxes[7] = {};
  CPWColorPicker* m_textColor = nullptr;
  CPWColorPicker* m_fieldColor = nullptr;
  QComboBox* m_profiles[3] = {};
  bool m_profileChanged = false;
};
