#include "xtp/docking_panes.h"

#include <QDockWidget>
#include <QMainWindow>

#include <algorithm>
#include <cstdio>

#include "corelib/qxxml.h"
#include "fpbase/atomic_file.h"

namespace xtp {
namespace {

Qt::DockWidgetArea area(DockSide side) {
  switch (side) {
    case DockSide::kLeft:
      return Qt::LeftDockWidgetArea;
    case DockSide::kRight:
      return Qt::RightDockWidgetArea;
    case DockSide::kTop:
      return Qt::TopDockWidgetArea;
    case DockSide::kBottom:
      return Qt::BottomDockWidgetArea;
  }
  return Qt::LeftDockWidgetArea;
}

const char* sideName(DockSide side) {
  switch (side) {
    case DockSide::kLeft:
      return "left";
    case DockSide::kRight:
      return "right";
    case DockSide::kTop:
      return "top";
    case DockSide::kBottom:
      return "bottom";
  }
  return "left";
}

bool sideOf(const std::string& name, DockSide& side) {
  for (DockSide s : {DockSide::kLeft, DockSide::kRight, DockSide::kTop, DockSide::kBottom})
    if (name == sideName(s)) {
      side = s;
      return true;
    }
  return false;
}

std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// An attribute as a whole number within bounds; false when it is not one.
bool number(QXCommonNS::QXElement* e, const char* name, int lo, int hi, int& value) {
  const std::string text = utf8(e->getAttribute(QXCommonNS::QXName(name)).getStringValue());
  if (text.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (!end || *end != '\0' || v < lo || v > hi) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

DockingPaneManager::DockingPaneManager(QMainWindow* frame) : m_frame(frame) {}

QDockWidget* DockingPaneManager::CreatePane(uint32_t id, const QString& title, DockSide side, int width, int height,
                                            QDockWidget* neighbour) {
  if (QDockWidget* existing = FindPane(id)) return existing;
  auto* dock = new QDockWidget(title, m_frame);
  dock->setObjectName(QString::number(id));
  if (neighbour) {
    m_frame->addDockWidget(m_frame->dockWidgetArea(neighbour), dock);
    // The side is taken from the neighbour: right of it, below it ...
    const bool across = side == DockSide::kLeft || side == DockSide::kRight;
    m_frame->splitDockWidget(neighbour, dock, across ? Qt::Horizontal : Qt::Vertical);
  } else {
    m_frame->addDockWidget(area(side), dock);
  }
  const bool horizontal = side == DockSide::kLeft || side == DockSide::kRight;
  m_frame->resizeDocks({dock}, {horizontal ? width : height}, horizontal ? Qt::Horizontal : Qt::Vertical);
  dock->resize(width, height);
  m_panes[id] = Pane{dock, m_next++};
  if (!m_movable) dock->setFeatures(QDockWidget::DockWidgetClosable);
  return dock;
}

void DockingPaneManager::SetPanesMovable(bool movable) {
  m_movable = movable;
  const QDockWidget::DockWidgetFeatures features =
      movable ? QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable
              : QDockWidget::DockWidgetFeatures(QDockWidget::DockWidgetClosable);
  for (auto& [id, pane] : m_panes) {
    pane.dock->setFeatures(features);
    pane.dock->update();
  }
}

QDockWidget* DockingPaneManager::FindPane(uint32_t id) const {
  auto it = m_panes.find(id);
  return it == m_panes.end() ? nullptr : it->second.dock;
}

std::vector<uint32_t> DockingPaneManager::GetPaneIds() const {
  std::vector<std::pair<int, uint32_t>> order;
  for (const auto& [id, pane] : m_panes) order.emplace_back(pane.order, id);
  std::sort(order.begin(), order.end());
  std::vector<uint32_t> ids;
  for (const auto& o : order) ids.push_back(o.second);
  return ids;
}

void DockingPaneManager::ClosePane(uint32_t id) {
  if (QDockWidget* d = FindPane(id)) d->hide();
}

void DockingPaneManager::ShowPane(uint32_t id) {
  if (QDockWidget* d = FindPane(id)) {
    d->show();
    d->raise();
  }
}

bool DockingPaneManager::IsClosed(uint32_t id) const {
  QDockWidget* d = FindPane(id);
  return !d || d->isHidden();
}

void DockingPaneManager::SetTitle(uint32_t id, const QString& title) {
  if (QDockWidget* d = FindPane(id)) d->setWindowTitle(title);
}

void DockingPaneManager::ResizePane(uint32_t id, int size) {
  QDockWidget* d = FindPane(id);
  if (!d || d->isFloating()) return;
  const DockSide side = GetSide(id);
  const bool horizontal = side == DockSide::kLeft || side == DockSide::kRight;
  m_frame->resizeDocks({d}, {size}, horizontal ? Qt::Horizontal : Qt::Vertical);
}

void DockingPaneManager::AttachView(uint32_t id, QWidget* view) {
  if (QDockWidget* d = FindPane(id)) d->setWidget(view);
}

QWidget* DockingPaneManager::GetView(uint32_t id) const {
  QDockWidget* d = FindPane(id);
  return d ? d->widget() : nullptr;
}

DockSide DockingPaneManager::GetSide(uint32_t id) const {
  QDockWidget* d = FindPane(id);
  switch (d ? m_frame->dockWidgetArea(d) : Qt::LeftDockWidgetArea) {
    case Qt::RightDockWidgetArea:
      return DockSide::kRight;
    case Qt::TopDockWidgetArea:
      return DockSide::kTop;
    case Qt::BottomDockWidgetArea:
      return DockSide::kBottom;
    default:
      return DockSide::kLeft;
  }
}

bool DockingPaneManager::LoadState(const std::string& path, const QString& name) {
  struct Entry {
    uint32_t id;
    DockSide side;
    int width, height, closed, floating, x, y, order;
  };
  std::vector<Entry> entries;
  try {
    QXCommonNS::QXPtr<QXCommonNS::QXDocument> doc(new QXCommonNS::QXDocument());
    doc->load(icu::UnicodeString::fromUTF8(path));
    QXCommonNS::QXElement* root = doc->getDocumentElement();
    if (!root || utf8(root->getLocalName().toString()) != "DockingPaneLayouts") return false;
    QXCommonNS::QXElement* layout = nullptr;
    for (QXCommonNS::QXNode* n = root->getFirstChild(); n && !layout; n = n->getNextSibling()) {
      if (!n->isElementNode()) continue;
      auto* e = static_cast<QXCommonNS::QXElement*>(n);
      if (utf8(e->getLocalName().toString()) == "Layout" &&
          utf8(e->getAttribute(QXCommonNS::QXName("name")).getStringValue()) == name.toStdString())
        layout = e;
    }
    if (!layout) return false;
    for (QXCommonNS::QXNode* n = layout->getFirstChild(); n; n = n->getNextSibling()) {
      if (!n->isElementNode()) continue;
      auto* e = static_cast<QXCommonNS::QXElement*>(n);
      if (utf8(e->getLocalName().toString()) != "Pane") continue;
      Entry entry{};
      int id = 0;
      const std::string side = utf8(e->getAttribute(QXCommonNS::QXName("side")).getStringValue());
      // A pane that does not read whole is left out; its default stays.
      if (!number(e, "id", 1, 0x7fffffff, id) || !sideOf(side, entry.side) ||
          !number(e, "width", 1, 100000, entry.width) || !number(e, "height", 1, 100000, entry.height) ||
          !number(e, "closed", 0, 1, entry.closed) || !number(e, "floating", 0, 1, entry.floating) ||
          !number(e, "x", -100000, 100000, entry.x) || !number(e, "y", -100000, 100000, entry.y) ||
          !number(e, "order", 0, 100000, entry.order))
        continue;
      entry.id = static_cast<uint32_t>(id);
      entries.push_back(entry);
    }
  } catch (const std::exception&) {
    return false;
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
  for (const Entry& e : entries) {
    if (FindPane(e.id)) continue;
    QDockWidget* dock = CreatePane(e.id, QString(), e.side, e.width, e.height);
    if (e.floating) {
      dock->setFloating(true);
      dock->setGeometry(e.x, e.y, e.width, e.height);
    }
    if (e.closed) dock->hide();
  }
  return true;
}

bool DockingPaneManager::SaveState(const std::string& path, const QString& name) const {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DockingPaneLayouts>\n  <Layout name=\"";
  for (QChar c : name) {
    // Layout names are the program's own words; anything else is dropped.
    if (c.isLetterOrNumber() || c == ' ' || c == '_' || c == '-') xml += QString(c).toStdString();
  }
  xml += "\">\n";
  int order = 0;
  for (uint32_t id : GetPaneIds()) {
    QDockWidget* d = FindPane(id);
    const QRect g = d->isFloating() ? d->geometry() : QRect(0, 0, d->width(), d->height());
    char line[256];
    std::snprintf(line, sizeof line,
                  "    <Pane id=\"%u\" side=\"%s\" width=\"%d\" height=\"%d\" closed=\"%d\" floating=\"%d\" x=\"%d\" "
                  "y=\"%d\" order=\"%d\"/>\n",
                  id, sideName(GetSide(id)), std::max(1, g.width()), std::max(1, g.height()), d->isHidden() ? 1 : 0,
                  d->isFloating() ? 1 : 0, g.x(), g.y(), order++);
    xml += line;
  }
  xml += "  </Layout>\n</DockingPaneLayouts>\n";
  fpbase::AtomicFile file(path);
  return file.open() && file.write(xml) && file.commit();
}

}  // namespace xtp
