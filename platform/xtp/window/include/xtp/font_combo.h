// The dialogs' font box: a drop-down list of face names (the owner gives the
// faces it may offer). A selection the user accepts is reported; a face that
// is not in the list is added so that it can show.
#pragma once
#include <QComboBox>

#include <functional>
#include <vector>

class CXTFontCombo : public QComboBox {
public:
  explicit CXTFontCombo(QWidget* parent = nullptr);

  // Fills the list and selects the face.
  void InitControl(const std::vector<QString>& faces, const QString& face);
  void SetSelFont(const QString& face);
  // The face selected, empty when none.
  QString GetSelFont() const { return currentIndex() < 0 ? QString() : currentText(); }

  // The user accepted a selection.
  std::function<void()> m_onSelEndOk;
};
