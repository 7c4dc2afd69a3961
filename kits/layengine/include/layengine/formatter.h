// The formatter of the kit: it owns the settings and the area tree of a run and
// collects the errors and warnings that renderers push.
#pragma once
#include <memory>
#include <vector>

#include "corelib/qxerror.h"
#include "corelib/qxobject.h"
#include "layengine/area.h"
#include "layengine/ql_settings.h"

namespace QelEngine {

class AreaTree {
public:
  explicit AreaTree(Formatter* formatter) : m_formatter(formatter) {}
  Formatter* getFormatter() const { return m_formatter; }
  // The root holds the page areas as its children.
  Area* getAreaRoot() const { return m_root.get(); }
  void setAreaRoot(std::unique_ptr<Area> root);

private:
  Formatter* m_formatter;
  std::unique_ptr<Area> m_root;
};

class Formatter : public QXCommonNS::QXRCObject {
  QX_DECLARE_TYPE_INFO(Formatter, QXRCObject, 0x5B0E7D13u)

  Formatter();
  ~Formatter() override;

  QLSettings* getSettings() { return &m_settings; }
  AreaTree* getAreaTree() { return &m_tree; }
  QelFont::QLFontManager* getFontManager() { return m_settings.getFontManager(); }
  // 1-based; null past the last page.
  Area* getPage(int number) const;
  // Records an error or a warning and returns.
  void pushError(const QXCommonNS::QXError& error) { m_errors.push_back(error); }
  const std::vector<QXCommonNS::QXError>& getErrors() const { return m_errors; }

private:
  QLSettings m_settings;
  AreaTree m_tree;
  std::vector<QXCommonNS::QXError> m_errors;
};

}  // namespace QelEngine
