/*
 * Builds a row of label panes from a list of ids and gives access to their text, width and place
 * by index. SetIndicators replaces all panes, and the order of the ids is the index the other
 * methods take. A bad index gives an empty or zero result, or false.
 */
#include "mfc/status_bar.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLayout>

namespace {

QString toQString(const icu::UnicodeString& text) {
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.getBuffer()), text.length());
}

}  // namespace

CStatusBar::CStatusBar(QWidget* parent) : QStatusBar(parent) { setSizeGripEnabled(false); }

bool CStatusBar::SetIndicators(const uint32_t* ids, int count) {
  // The old panes go before the arguments are checked, so a call that fails leaves the bar without
  // panes.
  for (Pane& p : m_panes) {
    removeWidget(p.label);
    delete p.label;
  }
  m_panes.clear();
  if (count < 0 || (count > 0 && !ids)) return false;
  for (int i = 0; i < count; ++i) {
    auto* label = new QLabel(this);
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    Pane pane{ids[i], label, 0};
    // Id 0 marks a pane that stretches over the free room and keeps a recorded width of 0. The
    // others are fixed to their indicator text: 60 pixels of text with a frame of 1 give 66.
    if (ids[i] == 0) {
      addWidget(label, 1);
    } else {
      const QString sizing = toQString(IndicatorText(ids[i]));
      pane.width = label->fontMetrics().horizontalAdvance(sizing) + 2 * label->frameWidth() + 4;
      label->setFixedWidth(pane.width);
      addPermanentWidget(label, 0);
    }
    m_panes.push_back(pane);
  }
  return true;
}

icu::UnicodeString CStatusBar::IndicatorText(uint32_t) const { return {}; }

uint32_t CStatusBar::GetItemID(int index) const {
  return index >= 0 && index < GetCount() ? m_panes[index].id : 0;
}

int CStatusBar::CommandToIndex(uint32_t id) const {
  for (int i = 0; i < GetCount(); ++i)
    if (m_panes[i].id == id) return i;
  return -1;
}

bool CStatusBar::SetPaneText(int index, const icu::UnicodeString& text) {
  if (index < 0 || index >= GetCount()) return false;
  m_panes[index].label->setText(toQString(text));
  return true;
}

icu::UnicodeString CStatusBar::GetPaneText(int index) const {
  if (index < 0 || index >= GetCount()) return {};
  const QString t = m_panes[index].label->text();
  return icu::UnicodeString(reinterpret_cast<const char16_t*>(t.utf16()), static_cast<int32_t>(t.size()));
}

QRect CStatusBar::GetItemRect(int index) const {
  if (index < 0 || index >= GetCount()) return {};
  // Applies pending layout changes first, so the rectangle is current.
  if (layout()) layout()->activate();
  return m_panes[index].label->geometry();
}

int CStatusBar::GetPaneWidth(int index) const {
  return index >= 0 && index < GetCount() ? m_panes[index].width : 0;
}

void CStatusBar::resizeEvent(QResizeEvent* event) {
  QStatusBar::resizeEvent(event);
  OnSize();
}
