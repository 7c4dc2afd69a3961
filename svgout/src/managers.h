// The document tree manager, the group managers and the path commands.
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "corelib/qxgeom.h"
#include "corelib/qxobject.h"
#include "corelib/qxxml.h"
#include "graphic_context.h"
#include "streamx/svgname.h"

namespace SVGCreatorNS {

using QXCommonNS::QXDocument;
using QXCommonNS::QXRCObject;
using QXCommonNS::QXNode;
using QXCommonNS::QXPtr;
using QXLengthPoint = QXCommonNS::QXPointT<QXLength>;

class SVGTreeManager {
public:
  // A manager holds raw pointers into its document, so copying is ruled out; SVGCImpl owns the
  // single instance it draws with.
  SVGTreeManager();
  SVGTreeManager(const SVGTreeManager&) = delete;
  SVGTreeManager& operator=(const SVGTreeManager&) = delete;
  virtual ~SVGTreeManager();

  void createRootSvg(const UnicodeString& version, int outputType);
  QXPtr<QXDocument> getDocument() const { return document_; }
  // The pointer is borrowed from current_; hold a QXPtr to keep the element past a change of the
  // current one.
  QXElement* getCurrentElement() const { return current_.get(); }
  void setCurrentElement(QXElement* element) { current_ = element; }
  // Dereferences document_, so a document must exist before the call.
  QXElement* getRoot() const { return document_->getDocumentElement(); }
  // A new element in the namespace of the root.
  QXPtr<QXElement> createElement(QelCommon::SVGNameEnum name) const;
  QXPtr<QXElement> createElement(const QXName& name) const;
  void appendGroup(QXElement* element, bool enter);
  void appendElement(QXElement* element, bool enter);
  QXElement* getDefs(QXElement* parent);
  void pushElement(int kind, SVGGraphicContext* context);
  void popElement(int kind, SVGFont& font);
  // The group manager whose context was known is going away.
  void replaceContext(const SVGGraphicContext* old, SVGGraphicContext* now) {
    // Must run while both contexts are alive. SVGCImpl::endPathData calls it before the path
    // manager is destroyed, so context_ is not left pointing into it; any other context is left
    // alone.
    if (context_ == old) context_ = now;
  }
  // A plain flag and not a counter: one resumeAppend undoes several suspends. SVGCImpl keeps it
  // off between gradient stops.
  void suspendAppend() { appendEnabled_ = false; }
  void resumeAppend() { appendEnabled_ = true; }

private:
  QXPtr<QXDocument> document_;
  QXPtr<QXElement> current_;
  std::deque<QXPtr<QXElement>> savedElements_;
  std::deque<SVGFont> savedFonts_;
  bool appendEnabled_ = true;
  QXPtr<QXElement> defs_;
  // Not owned. It points at a context that belongs to a group manager.
  SVGGraphicContext* context_ = nullptr;
};

// Element navigation over element children only.
QXElement* firstChildElement(QXNode* element);
QXElement* nextSiblingElement(QXNode* element);
QXElement* findElementNamed(QXElement* element, const QXName& localName);
QXElement* firstChildElementNamed(QXElement* element, const QXName& localName);
QXElement* nextSiblingElementNamed(QXElement* element, const QXName& localName);

// One path command. Points are in points; the text of a command is built
// into a string of its own.
class SVGDrawElement : public QXCommonNS::QXRCObject {
  QX_DECLARE_TYPE_INFO(SVGDrawElement, QXRCObject, 0x28116EDFu)

  enum Kind : int {
    // For moves, lines, closes and cubics the relative kind is the absolute kind plus one. QUAD
    // has a single value for both forms, so code that must tell them apart asks isRelative.
    MOVE_ABS = 1, MOVE_REL = 2, LINE_ABS = 3, LINE_REL = 4, CLOSE_ABS = 5, CLOSE_REL = 6,
    CUBIC_ABS = 7, CUBIC_REL = 8, QUAD = 9
  };

  int getKind() const { return kind_; }
  // Works on character codes: capitals end at 90 for Z and small letters start at 97 for a.
  bool isRelative() const { return letter_ >= 'a'; }
  virtual void setPoint(const QXLengthPoint&) {}
  // Commands without this point return a default one, so a caller has to know the kind before it
  // uses the result.
  virtual QXLengthPoint getEndPoint() const { return QXLengthPoint(); }
  virtual void setFirstControlPoint(const QXLengthPoint&) {}
  virtual QXLengthPoint getFirstControlPoint() const { return QXLengthPoint(); }
  virtual void setSecondControlPoint(const QXLengthPoint&) {}
  virtual QXLengthPoint getSecondControlPoint() const { return QXLengthPoint(); }
  // The argument is the current point before this command. Call it once per command, as a further
  // call on one with coordinates would subtract again from offsets.
  virtual void makeRelative(const QXLengthPoint&) {}
  virtual void appendText(std::string&) const {}

protected:
  // Kind and letter describe the same state, so a derived class must choose a matching pair.
  SVGDrawElement(int kind, char letter) : kind_(kind), letter_(letter) {}
  int kind_;
  char letter_;
};

class SVGDrawElementClose : public SVGDrawElement {
  QX_DECLARE_TYPE_INFO(SVGDrawElementClose, SVGDrawElement, 0xA9477E24u)
  SVGDrawElementClose() : SVGDrawElement(CLOSE_ABS, 'Z') {}
  // A close has no coordinates, so the point is ignored and just the kind and letter change.
  void makeRelative(const QXLengthPoint&) override {
    kind_ = CLOSE_REL;
    letter_ = 'z';
  }
  void appendText(std::string& out) const override { out.push_back(letter_); }
};

class SVGDrawElementPointTo : public SVGDrawElement {
  QX_DECLARE_TYPE_INFO(SVGDrawElementPointTo, SVGDrawElement, 0xE2EDBCC5u)
  void setPoint(const QXLengthPoint& p) override { point_ = p; }
  // Absolute until makeRelative has run, an offset afterwards; SVGPathManager::getPathData
  // therefore reads it first.
  QXLengthPoint getEndPoint() const override { return point_; }

protected:
  SVGDrawElementPointTo(int kind, char letter, const QXLengthPoint& p) : SVGDrawElement(kind, letter), point_(p) {}
  QXLengthPoint point_;
};

class SVGDrawElementMoveTo : public SVGDrawElementPointTo {
  QX_DECLARE_TYPE_INFO(SVGDrawElementMoveTo, SVGDrawElementPointTo, 0x0136266Eu)
  explicit SVGDrawElementMoveTo(const QXLengthPoint& p) : SVGDrawElementPointTo(MOVE_ABS, 'M', p) {}
  void makeRelative(const QXLengthPoint& c) override;
  void appendText(std::string& out) const override;
};

class SVGDrawElementLineTo : public SVGDrawElementPointTo {
  QX_DECLARE_TYPE_INFO(SVGDrawElementLineTo, SVGDrawElementPointTo, 0xFC9F018Cu)
  explicit SVGDrawElementLineTo(const QXLengthPoint& p) : SVGDrawElementPointTo(LINE_ABS, 'L', p) {}
  void makeRelative(const QXLengthPoint& c) override;
  void appendText(std::string& out) const override;
};

class SVGDrawElementCubicBezierCurveTo : public SVGDrawElement {
  QX_DECLARE_TYPE_INFO(SVGDrawElementCubicBezierCurveTo, SVGDrawElement, 0xCE93740Du)
  SVGDrawElementCubicBezierCurveTo(const QXLengthPoint& c1, const QXLengthPoint& c2, const QXLengthPoint& p)
      : SVGDrawElement(CUBIC_ABS, 'C'), c1_(c1), c2_(c2), p_(p) {}
  void setPoint(const QXLengthPoint& p) override { p_ = p; }
  // The curve's end becomes the current point for the next command; the control points do not
  // affect it.
  QXLengthPoint getEndPoint() const override { return p_; }
  void setFirstControlPoint(const QXLengthPoint& p) override { c1_ = p; }
  QXLengthPoint getFirstControlPoint() const override { return c1_; }
  void setSecondControlPoint(const QXLengthPoint& p) override { c2_ = p; }
  QXLengthPoint getSecondControlPoint() const override { return c2_; }
  void makeRelative(const QXLengthPoint& c) override;
  void appendText(std::string& out) const override;

private:
  QXLengthPoint c1_, c2_, p_;
};

class SVGDrawElementQuadraticBezierCurveTo : public SVGDrawElement {
  QX_DECLARE_TYPE_INFO(SVGDrawElementQuadraticBezierCurveTo, SVGDrawElement, 0xAD56D32Au)
  SVGDrawElementQuadraticBezierCurveTo(const QXLengthPoint& c, const QXLengthPoint& p)
      : SVGDrawElement(QUAD, 'Q'), c_(c), p_(p) {}
  void setPoint(const QXLengthPoint& p) override { p_ = p; }
  QXLengthPoint getEndPoint() const override { return p_; }
  // The control point is kept through the second-control-point operations.
  void setSecondControlPoint(const QXLengthPoint& p) override { c_ = p; }
  // The first-control-point calls keep their base versions here, so setting one does nothing and
  // reading one gives a default point.
  QXLengthPoint getSecondControlPoint() const override { return c_; }
  void makeRelative(const QXLengthPoint& c) override;
  void appendText(std::string& out) const override;

private:
  QXLengthPoint c_, p_;
};

// Common base that lets SVGCImpl drive either manager through the same calls. Operations that a
// manager does not support do nothing: path commands are ignored by SVGGManager, and context
// pushes and pops by SVGPathManager.
class SVGGroupManager {
public:
  explicit SVGGroupManager(SVGConfig* options);
  SVGGroupManager(const SVGGroupManager&) = delete;
  SVGGroupManager& operator=(const SVGGroupManager&) = delete;
  virtual ~SVGGroupManager();

  virtual SVGGraphicContext* getGraphicContext() { return context_.get(); }
  virtual int getManagerKind() const { return 0; }
  virtual void addPathElement(SVGDrawElement*) {}
  virtual void appendPathText(const std::string&) {}
  virtual std::string getPathData() { return std::string(); }
  virtual void clearPathData() {}
  virtual void setSuppressed(bool) {}
  virtual void setOption(int) {}
  virtual void beginDrawing(int, int) {}
  virtual void pushContext(int) {}
  virtual void popContext(int) {}
  virtual void setScaleValue(float) {}
  virtual float getScaleValue() const { return 1.0f; }

  // The tree is not owned and must outlive any use of this manager that adds elements or closes a
  // group.
  void setTreeManager(SVGTreeManager* tree) { tree_ = tree; }
  void addElement(QXElement* element);
  void closeGroup();
  QXElement* getGroupElement() const { return group_.get(); }

protected:
  // Null while no group is open. addElement creates it and closeGroup releases it.
  QXPtr<QXElement> group_;
  SVGTreeManager* tree_ = nullptr;
  std::unique_ptr<SVGGraphicContext> context_;
  // While set, addElement ignores what it is given; an open path uses this to keep other drawing
  // out.
  bool suppressed_ = false;
  // The kind of drawing the open group holds. A different kind in beginDrawing closes the group.
  int drawingKind_ = DRAW_SHAPE;
  SVGConfig* options_;
};

class SVGGManager : public SVGGroupManager {
public:
  explicit SVGGManager(SVGConfig* options);
  ~SVGGManager() override;
  void beginDrawing(int paint, int kind) override;
  void pushContext(int kind) override;
  void popContext(int kind) override;
  // Changes the top entry alone, so popContext brings back the outer value. After a push on 1 the
  // stack is 1, 1; setting 2 gives 1, 2; the pop leaves 1.
  void setScaleValue(float v) override { scales_.back() = v; }
  float getScaleValue() const override { return scales_.back(); }
  // Counts the entry made by the constructor, so the depth is 1 before the first push.
  size_t getDepth() const { return contexts_.size(); }

private:
  // Grows together with scales_, both starting from one entry. A link adds to neither.
  std::vector<std::unique_ptr<SVGGraphicContext>> contexts_;
  std::vector<float> scales_;
};

class SVGPathManager : public SVGGroupManager {
public:
  explicit SVGPathManager(SVGConfig* options);
  int getManagerKind() const override { return 4; }
  // Takes a reference to the command; null is ignored, so getPathData can walk the list without
  // tests.
  void addPathElement(SVGDrawElement* element) override;
  void appendPathText(const std::string& text) override { text_ += text; }
  std::string getPathData() override;
  void clearPathData() override {
    elements_.clear();
    text_.clear();
  }
  void setSuppressed(bool on) override { suppressed_ = on ? true : !suppressed_; }
  void beginDrawing(int paint, int kind) override;

private:
  // Holds text appended directly, or the result that getPathData built from elements_.
  std::string text_;
  std::vector<QXPtr<SVGDrawElement>> elements_;
};

}  // namespace SVGCreatorNS
