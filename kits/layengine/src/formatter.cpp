#include "layengine/formatter.h"

namespace QelEngine {

QLSettings::QLSettings() = default;
QLSettings::~QLSettings() = default;

bool QLSettings::isWindowsFontAPI(const QXCommonNS::QXScript& script) const {
  return m_windowsFontAPIScripts.count(int32_t(script.getUScriptCode())) != 0;
}

void QLSettings::setWindowsFontAPI(const QXCommonNS::QXScript& script, bool on) {
  if (on) m_windowsFontAPIScripts.insert(int32_t(script.getUScriptCode()));
  else m_windowsFontAPIScripts.erase(int32_t(script.getUScriptCode()));
}

void AreaTree::setAreaRoot(std::unique_ptr<Area> root) {
  m_root = std::move(root);
  if (m_root) m_root->setAreaTree(this);
}

Formatter::Formatter() : m_tree(this) {}

Formatter::~Formatter() = default;

Area* Formatter::getPage(int number) const {
  Area* root = m_tree.getAreaRoot();
  if (!root || number < 1) return nullptr;
  int i = 1;
  for (Area* a = root->getFirstChildArea(); a; a = a->getNextSiblingArea(), ++i)
    if (i == number) return a;
  return nullptr;
}

}  // namespace QelEngine
