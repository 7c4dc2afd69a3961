// Saving a document: a walk over the tree driving the serializer, with typed attribute values
// written as text.
#include <sstream>

#include "oldcommon/qldocument.h"
#include "oldcommon/qlerror.h"
#include "oldcommon/qlxmlserializer.h"
#include "xml_names.h"

namespace QelCommon {

namespace {
// Walks a node tree and feeds it to the document's serializer as start tags, text and end tags.
// The save overloads and saveXml pick an output, hand the tree to doSave and end the document
// again. A document can also be written piecemeal: saveDocumentElement leaves the root element
// open, saveChildElement adds nodes under it and closeDocumentElement ends it. These three share
// the serializer's state between calls, so they must run in that order. doSave passes attributes
// to writeAttribute, which turns typed values into text.
constexpr int32_t kDoSave = 1;
}

// Runs the serializer calls of one save. The exception still reaches the caller, but the document
// has dropped its serializer by then, so a pointer got from getSerializer before the failure must
// not be used afterwards.
template <class Steps>
void QLDocument::writeGuarded(Steps steps) {
  try {
    steps();
  } catch (...) {
    // A serializer left in the middle of a document is no use to the next save.
    setSerializer(nullptr);
    throw;
  }
}

void QLDocument::save(const UnicodeString& path, QLNode* node) { save(path, node, UnicodeString(), UnicodeString()); }

void QLDocument::save(const UnicodeString& path, QLNode* node, const UnicodeString& encoding) {
  save(path, node, encoding, UnicodeString());
}

void QLDocument::save(const UnicodeString& path, QLNode* node, const UnicodeString& encoding,
                      const UnicodeString& pi) {
  QLXmlSerializer* s = getSerializer();
  s->setOutput(path, encoding);
  writeGuarded([&] {
    s->startDocument(UnicodeString(), UnicodeString());
    if (!pi.isEmpty()) s->processingInstruction(pi);
    // A null node stands for the document itself, whose own visit writes nothing; its children
    // supply the content.
    doSave(node ? node : this);
    s->endDocument();
  });
}

void QLDocument::save(std::ostream& out, QLNode* node, const UnicodeString& encoding) {
  save(out, node, encoding, UnicodeString());
}

void QLDocument::save(std::ostream& out, QLNode* node, const UnicodeString& encoding, const UnicodeString& pi) {
  QLXmlSerializer* s = getSerializer();
  s->setOutput(out, encoding);
  writeGuarded([&] {
    s->startDocument(UnicodeString(), UnicodeString());
    if (!pi.isEmpty()) s->processingInstruction(pi);
    doSave(node ? node : this);
    s->endDocument();
  });
}

void QLDocument::save(const UnicodeString& comment, const UnicodeString& doctype, std::ostream& out, QLNode* node,
                      const UnicodeString& encoding) {
  QLXmlSerializer* s = getSerializer();
  s->setOutput(out, encoding);
  writeGuarded([&] {
    s->startDocument(UnicodeString(), UnicodeString());
    if (!comment.isEmpty()) s->comment(comment);
    if (!doctype.isEmpty()) s->docdecl(doctype);
    doSave(node ? node : this);
    s->endDocument();
  });
}

UnicodeString QLDocument::saveXml(QLNode* node) {
  std::ostringstream out;
  QLXmlSerializer* s = getSerializer();
  s->setOutput(out, UnicodeString(u"UTF-8"));
  writeGuarded([&] {
    // Skipped for a single node, so its text comes back without whatever the serializer writes at
    // the start of a document.
    if (!node || node == this) s->startDocument(UnicodeString(), UnicodeString());
    doSave(node ? node : this);
    s->endDocument();
  });
  const std::string bytes = out.str();
  return UnicodeString::fromUTF8(bytes);
}

void QLDocument::saveDocumentElement(const UnicodeString& path) {
  QLXmlSerializer* s = getSerializer();
  s->setOutput(path, UnicodeString());
  writeGuarded([&] {
    s->startDocument(UnicodeString(), UnicodeString());
    doSave(getDocumentElement(), true);
  });
}

void QLDocument::saveDocumentElement(std::ostream& out) {
  QLXmlSerializer* s = getSerializer();
  s->setOutput(out, UnicodeString());
  writeGuarded([&] {
    s->startDocument(UnicodeString(), UnicodeString());
    doSave(getDocumentElement(), true);
  });
}

void QLDocument::saveChildElement(QLNode* node) {
  writeGuarded([&] { doSave(node); });
}

void QLDocument::closeDocumentElement() {
  QLElement* root = getDocumentElement();
  QLXmlSerializer* s = getSerializer();
  writeGuarded([&] {
    // Without a document element there is no end tag to write; the output still ends.
    if (root) s->endTag(root->getNamespaceUri(), root->getLocalName());
    s->endDocument();
  });
}

void QLDocument::doSave(QLNode* node, bool onlyStartTag) {
  QLXmlSerializer* s = getSerializer();
  const xmlnames::Names& names = xmlnames::get();
  QLElement* root = getDocumentElement();
  const bool svg = root && root->getNamespaceUri() == xmlnames::svgUri();
  if (!node) return;
  // Pre- and post-order visits bring an element up twice: first for its start tag, then, after its
  // children, for its end tag.
  QLTreeIterator it(node, nullptr, false, QLTreeIterator::PRE_POST_ORDER);
  while (QLNode* n = it.nextNode()) {
    switch (n->getNodeType()) {
      case ELEMENT_NODE:
        if (it.atPostVisit()) {
          s->endTag(n->getNamespaceUri(), n->getLocalName());
        } else if (n->isText() && n->getLocalName() == names.text) {
          s->text(n->getText());
          // The text element was written as bare characters with no start tag, so the iterator is
          // repositioned here to keep a later visit from writing an unmatched end tag.
          it.setCurrentNode(n, true);
        } else {
          s->startTag(n->getNamespaceUri(), n->getPrefix(), n->getLocalName());
          n->finishAttributes();
          if (QLNamedNodeMap* map = n->getAttributes()) {
            for (QLNode* a = map->getFirst(); a; a = map->getNext(a)) writeAttribute(s, a, svg);
          }
          if (onlyStartTag) return;
        }
        break;
      case TEXT_NODE: s->text(n->getText()); break;
      case PROCESSING_INSTRUCTION_NODE: s->processingInstruction(n->getText()); break;
      case DOCUMENT_NODE:
      case DOCUMENT_FRAGMENT_NODE: break;
      // Other node types end the save with error 2066, which also costs the document its
      // serializer through writeGuarded.
      default: throwLibraryError(2066, kDoSave, UnicodeString(), UnicodeString());
    }
  }
}

void QLDocument::writeAttribute(QLXmlSerializer* s, const QLNode* attr, bool svg) {
  const QLValue value = attr->getNodeValue();
  const QLName uri = attr->getNamespaceUri();
  const QLName prefix = attr->getPrefix();
  const QLName local = attr->getLocalName();
  const QLValueType type = value.getValueType();
  if (type == VT_NULL || type == VT_RCOBJECT) return;
  if (type == VT_COMPOUND && !value.getNamedValueMap()) return;
  // Colours are tested before the general compound case, otherwise a compound colour would be
  // split into several attributes instead of one colour text.
  if (value.getUnitType() == UNIT_COLOR && (type == VT_INTEGER || type == VT_COMPOUND)) {
    s->attribute(uri, prefix, local, value.getColorValue().toString(svg));
    return;
  }
  if (type == VT_COMPOUND) {
    QLNamedValueMapIterator items(value.getNamedValueMap());
    while (items.hasNext()) {
      const QLNamedValue& item = items.next();
      // Each item becomes an attribute of its own: for the local name font, an item named size is
      // written as font.size, and an item without a name as plain font.
      UnicodeString name(local.toString());
      if (!item.getName().isEmpty()) name.append(u'.').append(item.getName().toString());
      s->attribute(uri, prefix, QLName(name), item.getValue().toString());
    }
    return;
  }
  s->attribute(uri, prefix, local, value.toString());
}

}  // namespace QelCommon
