// The XML document model of the common library: reference-counted nodes,
// a document that loads and saves itself, a tree iterator, a pull parser and
// a serializer.
//
// Parsing runs on libxml2 with network access off; external entities and
// external DTDs are never fetched or expanded (a reference to an external
// entity contributes nothing). Every parse failure raises QXError 179.
#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxname.h"
#include "corelib/qxobject.h"
#include "corelib/qxvalue.h"

namespace QXCommonNS {

using icu::UnicodeString;

class QXDocument;
class QXElement;
class QXUri;
class QXXmlParser;
class QXXmlSerializer;

// Error codes raised by the XML classes.
enum QXXmlErrorCode : uint16_t {
  QXXML_ERR_NULL_ARGUMENT = 2051,     // a node argument is null
  QXXML_ERR_NOT_A_CHILD = 2057,       // the reference or old child is not a child
  QXXML_ERR_HIERARCHY = 2058,         // a node would become its own descendant
  QXXML_ERR_START_DOCUMENT = 2060,    // startDocument not right after setOutput
  QXXML_ERR_ATTRIBUTE = 2061,         // attribute outside an open start tag
  QXXML_ERR_END_TAG = 2062,           // endTag with no open element
  QXXML_ERR_END_TAG_MISMATCH = 2063,  // endTag names differ from the open element
  QXXML_ERR_DOCDECL = 2064,           // docdecl not right after startDocument
  QXXML_ERR_BAD_NAME = 2065,          // an invalid or undeclared name, a duplicate attribute
  QXXML_ERR_NODE_TYPE = 2066,         // a node that cannot be written
  QXXML_ERR_PARSE = 179,              // the input is not well-formed XML
  QXXML_ERR_OPEN = 4099,              // a file cannot be opened
  QXXML_ERR_NO_OUTPUT = 4101,         // the serializer has no output
  QXXML_ERR_OUTPUT = 4103,            // the output stream failed
};

class QXNode : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXNode, QXRCObject, 0x5E0A7C21u)

  enum QXNodeType {
    ELEMENT_NODE = 1,
    ATTRIBUTE_NODE = 2,
    TEXT_NODE = 3,
    CDATA_SECTION_NODE = 4,
    ENTITY_REFERENCE_NODE = 5,
    ENTITY_NODE = 6,
    PROCESSING_INSTRUCTION_NODE = 7,
    COMMENT_NODE = 8,
    DOCUMENT_NODE = 9,
    DOCUMENT_TYPE_NODE = 10,
    DOCUMENT_FRAGMENT_NODE = 11,
    NOTATION_NODE = 12,
  };

  virtual QXNodeType getNodeType() const = 0;
  virtual QXName getLocalName() const = 0;
  virtual QXName getNamespaceUri() const { return QXName(); }
  virtual QXName getPrefix() const { return QXName(); }
  // The qualified name: prefix, ":" and local name.
  QXName getNodeName() const;
  virtual bool isElementNode() const { return false; }
  virtual bool isText() const { return false; }
  // A text node's data; for other nodes the text of all descendant text
  // nodes in document order.
  virtual UnicodeString getText() const;
  // A text node's data; for other nodes: replaces the children by one text.
  virtual void setText(const UnicodeString& text);
  // A copy of the node (with its subtree when deep), without parent.
  virtual QXPtr<QXNode> cloneNode(bool deep) const = 0;

  // Navigation. The pointers are not counted: they stay valid while some
  // reference keeps the node alive.
  QXNode* getParentNode() const { return parent_; }
  QXNode* getFirstChild() const { return first_; }
  QXNode* getLastChild() const { return last_; }
  QXNode* getNextSibling() const { return next_; }
  QXNode* getPreviousSibling() const { return prev_; }
  bool hasChildNodes() const { return first_ != nullptr; }
  bool hasChildNodesFast() const { return first_ != nullptr; }
  QXNode* getFirstChildFast() const { return first_; }
  QXNode* getNextSiblingFast() const { return next_; }
  // The document at the top of the tree; null for a detached node.
  QXDocument* getOwnerDocument() const;
  int32_t getChildNodeCount() const;
  // Ancestors up to (not counting) the document: 0 for the document element.
  int32_t getNodeDepth() const;
  // The first child whose local name is the name.
  QXNode* getChildNodeByName(const QXName& localName) const;
  bool isDescendantOf(const QXNode* other) const;

  // Tree changes. The parent holds one reference on each child. A child that
  // has a parent is moved. Misuse raises QXError (2051, 2057, 2058) and leaves
  // the tree unchanged.
  QXNode* appendChild(QXNode* child);
  QXNode* insertBefore(QXNode* child, QXNode* refChild);
  QXPtr<QXNode> removeChild(QXNode* child);
  QXPtr<QXNode> replaceChild(QXNode* newChild, QXNode* oldChild);
  void removeAllChildNodes();
  // Appends a new text node (or extends a text node that is the last child).
  QXNode* appendChildText(const UnicodeString& text);

protected:
  QXNode() = default;
  ~QXNode() override;
  void checkInsert(QXNode* child) const;

private:
  void unlink(QXNode* child);
  QXNode* parent_ = nullptr;
  QXNode* first_ = nullptr;
  QXNode* last_ = nullptr;
  QXNode* next_ = nullptr;
  QXNode* prev_ = nullptr;
};

class QXTextNode : public QXNode {
  QX_DECLARE_TYPE_INFO(QXTextNode, QXNode, 0x7B91D2E4u)

  explicit QXTextNode(const UnicodeString& data = UnicodeString()) : data_(data) {}
  QXNodeType getNodeType() const override { return TEXT_NODE; }
  QXName getLocalName() const override;
  bool isText() const override { return true; }
  UnicodeString getText() const override { return data_; }
  void setText(const UnicodeString& text) override { data_ = text; }
  QXPtr<QXNode> cloneNode(bool deep) const override;
  const UnicodeString& getData() const { return data_; }
  void setData(const UnicodeString& data) { data_ = data; }
  void appendData(const UnicodeString& data) { data_ += data; }
  int32_t getLength() const { return data_.length(); }

private:
  UnicodeString data_;
};

// A processing instruction: a target and its data.
class QXPINode : public QXNode {
  QX_DECLARE_TYPE_INFO(QXPINode, QXNode, 0x2C64F90Au)

  QXPINode(const UnicodeString& target, const UnicodeString& data) : target_(target), data_(data) {}
  QXNodeType getNodeType() const override { return PROCESSING_INSTRUCTION_NODE; }
  QXName getLocalName() const override { return QXName(target_); }
  UnicodeString getText() const override { return data_; }
  void setText(const UnicodeString& text) override { data_ = text; }
  QXPtr<QXNode> cloneNode(bool deep) const override;
  const UnicodeString& getTarget() const { return target_; }

private:
  UnicodeString target_;
  UnicodeString data_;
};

class QXElement : public QXNode {
  QX_DECLARE_TYPE_INFO(QXElement, QXNode, 0xA3F1486Du)

  // One attribute. Namespace declarations are attributes in the xmlns
  // namespace: prefix "xmlns" and the declared prefix as local name, or the
  // local name "xmlns" for the default namespace.
  struct Attribute {
    QXName namespaceUri;
    QXName prefix;
    QXName localName;
    QXValue value;
    QXName getNodeName() const;
  };

  QXElement(const QXName& namespaceUri, const QXName& prefix, const QXName& localName)
      : ns_(namespaceUri), prefix_(prefix), local_(localName) {}

  QXNodeType getNodeType() const override { return ELEMENT_NODE; }
  QXName getLocalName() const override { return local_; }
  QXName getNamespaceUri() const override { return ns_; }
  QXName getPrefix() const override { return prefix_; }
  void setPrefix(const QXName& prefix) { prefix_ = prefix; }
  bool isElementNode() const override { return true; }
  QXPtr<QXNode> cloneNode(bool deep) const override;

  // The value of the attribute whose qualified name is the name; the null
  // value (kind 0) when there is none. A loaded attribute is a string value
  // (an empty attribute a string of length 0).
  QXValue getAttribute(const QXName& name) const;
  QXValue getAttributeNS(const QXName& namespaceUri, const QXName& localName) const;
  // getAttribute without the copy: the stored value (valid until the attribute changes),
  // null when there is none.
  const QXValue* peekAttribute(const QXName& name) const;
  bool hasAttribute(const QXName& name) const;
  bool hasAttributeNS(const QXName& namespaceUri, const QXName& localName) const;
  bool hasAttributes() const { return !attrs_.empty(); }
  // Sets the attribute of that qualified name (a new one goes last; a
  // replaced one keeps its place). A "p:name" or "xmlns" name is split and
  // given its namespace when the prefix is xml or xmlns.
  void setAttribute(const QXName& name, const QXValue& value);
  void setAttributeNS(const QXName& namespaceUri, const QXName& prefix, const QXName& localName,
                      const QXValue& value);
  // setAttributeNS for a caller that knows the element has no attribute of that name yet,
  // namespaced or qualified (a loader of well-formed XML): appended without a search.
  void appendAttributeNS(const QXName& namespaceUri, const QXName& prefix, const QXName& localName,
                         const QXValue& value) {
    attrs_.push_back(Attribute{namespaceUri, prefix, localName, value});
    note(attrs_.back());
  }
  void appendAttributeNS(const QXName& namespaceUri, const QXName& prefix, const QXName& localName,
                         QXValue&& value) {
    attrs_.push_back(Attribute{namespaceUri, prefix, localName, std::move(value)});
    note(attrs_.back());
  }
  // For a loader, once the attributes are set: lookups by name go through a table while
  // the attributes stay as they are.
  void indexAttributes();
  void removeAttribute(const QXName& name);
  void removeAttributeNS(const QXName& namespaceUri, const QXName& localName);

  int32_t getAttributeCount() const { return static_cast<int32_t>(attrs_.size()); }
  // Room for that many attributes (a loader that knows how many come).
  void reserveAttributes(int32_t count) {
    if (count > 0) attrs_.reserve(static_cast<size_t>(count));
  }
  // The attribute at an index (0 to count-1); null for an index out of range.
  const Attribute* getAttributeAt(int32_t index) const;

  // The namespace bound to a prefix here or on an ancestor (empty: none).
  QXName lookupNamespaceUri(const QXName& prefix) const;

  int32_t getSourceLineNumber() const { return line_; }
  void setSourceLineNumber(int32_t line) { line_ = line; }

private:
  static uint64_t bitOf(const QXName& name) { return uint64_t(1) << (static_cast<uint32_t>(name.getNameEnum()) & 63u); }
  static uint32_t slotOf(const QXName& name, uint32_t bits) {
    return (static_cast<uint32_t>(name.getNameEnum()) * 0x9E3779B1u) >> (32 - bits);
  }
  void note(const Attribute& a) {
    locals_ |= bitOf(a.localName);
    if (!a.prefix.isEmpty()) prefixed_ = true;
    index_.reset();
  }
  Attribute* find(const QXName& qname);
  const Attribute* find(const QXName& qname) const;
  const Attribute* findNS(const QXName& ns, const QXName& local) const;

  QXName ns_;
  QXName prefix_;
  QXName local_;
  std::vector<Attribute> attrs_;
  int32_t line_ = -1;
  // Whether two attributes may share a qualified name (not when all came through
  // appendAttributeNS).
  bool shared_ = false;
  // indexAttributes' table: the local names' slots hold an attribute's index + 1 (0: free).
  std::unique_ptr<uint16_t[]> index_;
  uint32_t indexBits_ = 0;
  // Whether some attribute has a prefix; a bit for each local name there was (a name whose
  // bit is clear is no unprefixed attribute's).
  bool prefixed_ = false;
  uint64_t locals_ = 0;
};

class QXDocument : public QXNode {
  QX_DECLARE_TYPE_INFO(QXDocument, QXNode, 0xD84B0E37u)

  QXDocument();
  ~QXDocument() override;

  QXNodeType getNodeType() const override { return DOCUMENT_NODE; }
  QXName getLocalName() const override;
  QXPtr<QXNode> cloneNode(bool deep) const override;

  // The first element child; null when there is none.
  QXElement* getDocumentElement() const;

  // Node factory. Nodes may be appended anywhere.
  QXPtr<QXElement> createElement(const QXName& qualifiedName);
  QXPtr<QXElement> createElementNS(const QXName& namespaceUri, const QXName& prefix,
                                   const QXName& localName);
  QXPtr<QXElement> createElementNS(const QXName& namespaceUri, const QXName& qualifiedName);
  QXPtr<QXTextNode> createTextNode(const UnicodeString& text);
  QXPtr<QXPINode> createProcessingInstruction(const UnicodeString& target, const UnicodeString& data);

  // Loading. Without a parent the document's children are replaced by the
  // parsed ones; with a parent they are appended to it. A parse error raises
  // QXError 179 (message, line and URI of the failure); a file that cannot
  // be read raises 4099. The tree is unchanged when loading fails.
  void load(const UnicodeString& path, QXNode* parent = nullptr);
  void load(const QXUri& uri, QXNode* parent = nullptr);
  void load(std::istream& in, QXNode* parent = nullptr);
  // Parses XML text.
  void loadXml(const UnicodeString& text, QXNode* parent = nullptr);
  // Loads a file as load does, handing each element to the handler as soon as
  // its end tag is read, with its depth (0: the document element); an element
  // the handler gives true for leaves the tree, so that a large file is never
  // held whole. The file is read as it is parsed. An exception of the handler
  // stops the parse and comes out of this call.
  using ElementHandler = std::function<bool(QXElement& element, int32_t depth)>;
  void loadEach(const UnicodeString& path, const ElementHandler& handler);
  // The parser that loading uses (its features apply).
  QXXmlParser* getParser();

  // Saving. A null node means the whole document; an empty encoding UTF-8.
  QXXmlSerializer* getSerializer();
  void setSerializer(QXXmlSerializer* serializer);
  // To a file: written beside it and renamed into place when complete.
  void save(const UnicodeString& path, QXNode* node = nullptr,
            const UnicodeString& encoding = UnicodeString());
  void save(std::ostream& out, QXNode* node = nullptr, const UnicodeString& encoding = UnicodeString());
  // With a comment and a document type declaration (each written after the
  // XML declaration when not empty).
  void save(const UnicodeString& comment, const UnicodeString& doctype, std::ostream& out,
            QXNode* node, const UnicodeString& encoding);
  // The XML text of a node and its subtree (of the document with declaration).
  UnicodeString saveXml(QXNode* node = nullptr);

  const UnicodeString& getDocumentUri() const { return uri_; }
  const UnicodeString& getBaseUri() const { return base_.isEmpty() ? uri_ : base_; }
  void setBaseUri(const UnicodeString& base) { base_ = base; }

private:
  void loadBytes(const std::string& bytes, const UnicodeString& uri, QXNode* parent);
  void writeTo(QXXmlSerializer& s, QXNode* node, const UnicodeString& comment,
               const UnicodeString& doctype, const UnicodeString& encoding, bool declaration);

  QXPtr<QXXmlParser> parser_;
  QXPtr<QXXmlSerializer> serializer_;
  UnicodeString uri_;
  UnicodeString base_;
};

// A cursor over a subtree that reports entering (pre-visit) and leaving
// (post-visit) nodes in document order. Holds no references.
class QXTreeIterator {
public:
  enum TraversalOrder { PRE_ORDER = 1, POST_ORDER = 2, PRE_POST_ORDER = 3 };

  QXTreeIterator() = default;
  // With a null current node and false the cursor stands before the start.
  QXTreeIterator(const QXNode* root, const QXNode* current, bool atPostVisit, int order)
      : root_(root), current_(current), post_(atPostVisit), order_(order) {}

  // The node of the next reported event; null after the end.
  QXNode* nextNode();
  QXNode* previousNode();
  QXNode* getCurrentNode() const { return const_cast<QXNode*>(current_); }
  const QXNode* getRootNode() const { return root_; }
  bool atPostVisit() const { return post_; }
  bool atPreVisit() const { return !post_; }
  // Skips the rest of the current node's subtree (the next event leaves it).
  void setAtPostVisit(bool post) { post_ = post; }
  int getTraversalOrder() const { return order_; }
  void setTraversalOrder(int order) { order_ = order; }
  void setToStart() { current_ = root_, post_ = false; }
  void setToEnd() { current_ = root_, post_ = true; }
  bool operator==(const QXTreeIterator& o) const {
    return root_ == o.root_ && current_ == o.current_ && post_ == o.post_ && order_ == o.order_;
  }
  bool operator!=(const QXTreeIterator& o) const { return !(*this == o); }

private:
  bool reported() const;
  const QXNode* root_ = nullptr;
  const QXNode* current_ = nullptr;
  bool post_ = true;
  int order_ = PRE_POST_ORDER;
};

// XML pull parser: given one input, it hands the document out one event at
// a time. Comments are passed over; CDATA sections and entity references
// arrive as text.
class QXXmlParser : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXXmlParser, QXRCObject, 0x4F17B6A9u)

  enum EventType {
    START_DOCUMENT = 0,
    END_DOCUMENT = 1,
    START_TAG = 2,
    END_TAG = 3,
    TEXT = 4,
    CDSECT = 5,
    ENTITY_REF = 6,
    IGNORABLE_WHITESPACE = 7,
    PROCESSING_INSTRUCTION = 8,
    COMMENT = 9,
    DOCDECL = 10,
  };
  // Switches kept for callers. External DTDs are never read, so the DTD
  // switches change nothing; numbers from 0 to 31 are stored.
  enum Feature {
    IGNORE_EXTERNAL_DTD = 0,
    EXPAND_UNDEFINED_ENTITY_EMPTY = 1,
    ALLOW_UNDECLARED_ATTRIBUTE_PREFIX = 2,
    IGNORE_EXTERNAL_DTD_ERROR = 3,
    IGNORE_UNSUPPORTED_ENCODING = 4,
    BUILTIN_ENCODINGS_ONLY = 5,
  };

  QXXmlParser();
  ~QXXmlParser() override;

  void setFeature(int feature, bool on);
  bool getFeature(int feature) const;

  // Reads the whole input (a file path or file URI; a stream) and stands at
  // START_DOCUMENT. The encoding names the input's encoding when it has no
  // declaration (empty: detect). Raises QXError 179 or 4099 on failure.
  void setInput(const UnicodeString& uri, const UnicodeString& encoding = UnicodeString(),
                const UnicodeString& baseUri = UnicodeString());
  void setInput(std::istream& in, const UnicodeString& encoding = UnicodeString(),
                const UnicodeString& baseUri = UnicodeString());
  // Drops the input: the next event is END_DOCUMENT.
  void closeStream();

  EventType next();
  EventType nextToken() { return next(); }
  EventType getEventType() const { return event_; }
  int32_t getDepth() const { return depth_; }

  // Of the current tag.
  QXName getName() const;
  QXName getPrefix() const;
  QXName getNamespace() const;
  bool isEmptyElementTag() const;
  // The attributes of the current start tag, namespace declarations left out.
  int32_t getAttributeCount() const;
  QXName getAttributeName(int32_t index) const;
  QXName getAttributePrefix(int32_t index) const;
  QXName getAttributeNamespace(int32_t index) const;
  UnicodeString getAttributeValue(int32_t index) const;
  // The value of an attribute (empty when absent).
  UnicodeString getAttributeValue(const QXName& namespaceUri, const QXName& localName) const;
  // Of the current text or processing instruction.
  UnicodeString getText() const;
  bool isWhitespace() const;
  int32_t getLineNumber() const;
  int32_t getColumnNumber() const { return -1; }
  UnicodeString getPositionDescription() const;

  // Parses bytes into a node (used by QXDocument::load).
  void parseInto(const std::string& bytes, const UnicodeString& uri, QXNode& target);
  // Parses a stream of size bytes into a node as it is read, handing each
  // completed element to the handler (QXDocument::loadEach).
  void parseStream(std::istream& in, uint64_t size, const UnicodeString& uri, QXNode& target,
                   const QXDocument::ElementHandler& handler);
  // While a stream is parsed (the handler may ask): the bytes read of it so
  // far and its size.
  uint64_t getStreamPosition() const { return streamRead_; }
  uint64_t getStreamSize() const { return streamSize_; }

private:
  friend class QXDocument;
  const QXElement* currentElement() const;
  // From bytes in memory or from a stream; size bounds entity expansion.
  void parse(const std::string* bytes, std::istream* in, uint64_t size, const UnicodeString& uri, QXNode& target,
             const QXDocument::ElementHandler* handler);

  uint32_t features_ = 0;
  UnicodeString encoding_;
  QXPtr<QXDocument> doc_;
  QXTreeIterator walk_;
  EventType event_ = END_DOCUMENT;
  int32_t depth_ = 0;
  std::vector<int32_t> attrIndex_;
  uint64_t streamRead_ = 0;
  uint64_t streamSize_ = 0;
};

// XML writer driven call by call. Output is UTF-8 unless another encoding is
// named (characters the encoding lacks become character references). Names
// are checked, text and attribute values escaped, and the namespace
// declarations that the names need are written, so the output is always
// well-formed XML.
class QXXmlSerializer : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXXmlSerializer, QXRCObject, 0x61E5A0D3u)

  QXXmlSerializer();
  ~QXXmlSerializer() override;

  // A file: written beside its path and renamed into place by endDocument,
  // so an unfinished document never replaces a good file.
  virtual void setOutput(const UnicodeString& path, const UnicodeString& encoding = UnicodeString());
  virtual void setOutput(std::ostream& out, const UnicodeString& encoding = UnicodeString());
  // The XML declaration (only right after setOutput).
  virtual void startDocument(const UnicodeString& encoding = UnicodeString(),
                             const UnicodeString& standalone = UnicodeString());
  // Closes every open element, flushes, and closes a file output.
  virtual void endDocument();
  // Binds a prefix (empty: the default namespace) for the next start tag.
  virtual void setPrefix(const QXName& prefix, const QXName& namespaceUri);
  // The prefix bound to a namespace (empty when none).
  QXName getPrefix(const QXName& namespaceUri) const;
  int32_t getDepth() const { return static_cast<int32_t>(open_.size()); }
  // A start tag. An empty namespace with a prefix uses the namespace the
  // prefix is bound to (an unbound prefix raises 2065).
  virtual QXXmlSerializer& startTag(const QXName& namespaceUri, const QXName& prefix,
                                    const QXName& localName);
  virtual QXXmlSerializer& startTag(const QXName& namespaceUri, const QXName& localName);
  // An attribute of the element started last; an attribute in the xmlns
  // namespace, named xmlns or prefixed xmlns declares a namespace instead.
  virtual QXXmlSerializer& attribute(const QXName& namespaceUri, const QXName& prefix,
                                     const QXName& name, const UnicodeString& value);
  virtual QXXmlSerializer& attribute(const QXName& namespaceUri, const QXName& name,
                                     const UnicodeString& value);
  // Ends the innermost element; the local name must match (and the
  // namespace, when one is given).
  virtual QXXmlSerializer& endTag(const QXName& namespaceUri, const QXName& localName);
  // Character data.
  virtual QXXmlSerializer& text(const UnicodeString& text);
  virtual void comment(const UnicodeString& text);
  virtual void processingInstruction(const UnicodeString& target, const UnicodeString& data);
  // "<!DOCTYPE " text ">", only between startDocument and the first element.
  virtual void docdecl(const UnicodeString& text);
  virtual void flush();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  struct Open {
    QXName ns, prefix, local;
  };
  std::vector<Open> open_;
};

class QXXmlUtil {
public:
  static QXPtr<QXXmlSerializer> createXmlSerializer();
  static QXPtr<QXXmlParser> createXmlParser();
  // "prefix:local", or the local name alone when the prefix is empty.
  static QXName makeQName(const QXName& prefix, const QXName& localName);
  static QXName getPrefixFromQName(const QXName& qualifiedName);
  static QXName getLocalPartFromQName(const QXName& qualifiedName);
  // The namespace names bound to "xml" and reserved for "xmlns".
  static QXName getXmlNamespace();
  static QXName getXmlnsNamespace();
  // Whether the text is an XML name without a colon.
  static bool isNCName(const UnicodeString& text);
};

}  // namespace QXCommonNS
