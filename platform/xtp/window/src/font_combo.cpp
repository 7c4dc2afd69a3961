#include "xtp/font_combo.h"

CXTFontCombo::CXTFontCombo(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  setMaxVisibleItems(12);
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) {
    if (m_onSelEndOk) m_onSelEndOk();
  });
}

void CXTFontCombo::InitControl(const std::vector<QString>& faces, const QString& face) {
  clear();
  for (const QString& f : faces) addItem(f);
  SetSelFont(face);
}

void CXTFontCombo::SetSelFont(const QString& face) {
  if (face.isEmpty()) {
    setCurrentIndex(-1);
    return;
  }
  int i = findText(face, Qt::MatchFixedString);
  if (i < 0) {
    addItem(face);
    i = count() - 1;
  }
  setCurrentIndex(i);
}
