/*
 * Carries an error's code, message, source and position, and builds the errors that the library
 * throws. The message and the position are stored apart and joined only when getMessage is called,
 * which is why setMessage takes the position off again. throwLibraryError and throwIOError choose
 * a text by code, look up the source name by its number and throw a QLError without a position.
 * throwFatalError instead throws a copy of an existing error, and only for some codes.
 */
#include "oldcommon/qlerror.h"

#include "oldcommon/qlobject.h"
#include "oldcommon/qlutil.h"

namespace QelCommon {

// Code 0 stands for no error, as throwFatalError reads it. A line or column of -1 means unknown.
QLError::QLError() : m_code(0), m_line(-1), m_column(-1) {}

QLError::QLError(uint16_t code, const UnicodeString& message, const UnicodeString& source, int32_t line,
                 int32_t column, const UnicodeString& uri)
    : m_code(code), m_message(message), m_source(source), m_line(line), m_column(column), m_uri(uri) {}

QLError::QLError(const std::bad_alloc&, const UnicodeString& source)
    : m_code(2049), m_message(u"Out of memory."), m_source(source), m_line(-1), m_column(-1) {}

QLError::QLError(const std::exception& e, const UnicodeString& source)
    : m_code(2048), m_source(source), m_line(-1), m_column(-1) {
  const char* what = e.what();
  // When what() is null the message stays empty and the code alone tells the kind of error.
  if (what) m_message = UnicodeString::fromUTF8(what);
}

UnicodeString QLError::getPositionDescription() const {
  UnicodeString d;
  if (m_line != -1) d.append(u"Line ").append(QLUtil::toString(m_line)).append(u", ");
  if (m_column != -1) d.append(u"Col ").append(QLUtil::toString(m_column)).append(u", ");
  d.append(m_uri);
  return d;
}

UnicodeString QLError::getMessage() const {
  UnicodeString position = getPositionDescription();
  if (position.isEmpty()) return m_message;
  UnicodeString m(m_message);
  m.append(char16_t(0x0A)).append(position);
  return m;
}

// Accepts text that came from getMessage: if it ends with a line feed and this object's own
// position, that tail is cut. Without this, reading and setting the message back would repeat the
// position on the next read.
void QLError::setMessage(const UnicodeString& message) {
  m_message = message;
  UnicodeString position = getPositionDescription();
  if (position.isEmpty()) return;
  UnicodeString tail(char16_t(0x0A));
  tail.append(position);
  if (m_message.endsWith(tail)) m_message.truncate(m_message.length() - tail.length());
}

// Works on the stored message, so the added line comes before the position in getMessage. Empty
// text adds no blank line.
void QLError::appendMessage(const UnicodeString& text) {
  if (text.isEmpty()) return;
  if (!m_message.isEmpty()) m_message.append(char16_t(0x0A));
  m_message.append(text);
}

void QLError::throwFatalError() const {
  // Codes with the bit 0x400 set return quietly, as does code 0. For example 2051 is 0x803 and is
  // thrown, while 3075 is 0xC03 and is not.
  if (m_code == 0 || (m_code & 0x400) != 0) return;
  throw QLError(*this);
}

namespace {

// Indexed by source id, so the order is fixed. The null entries hold the places of ids 23 and 25;
// removing one would shift the names after it.
const char16_t* const kSourceNames[] = {
    u"QLDocument::loadNextNode",
    u"QLDocument::doSave",
    u"AttrNodeMap::setNamedItem",
    u"AttrNodeMap::setNamedItemNS",
    u"QLElement::removeAttributeNode",
    u"QLNode::setNodeValue",
    u"QLNode::insertBefore",
    u"QLNode::replaceChild",
    u"QLNode::removeChild",
    u"QLNode::appendChild",
    u"XmlParserImpl::checkStream",
    u"XmlParserImpl::pushStream",
    u"XmlParserImpl::setInput",
    u"XmlParserImpl::isWhitespace",
    u"XmlParserImpl::isEmptyElementTag",
    u"XmlParserImpl::getAttributeNamespace",
    u"XmlParserImpl::getAttributeName",
    u"XmlParserImpl::getAttributePrefix",
    u"XmlParserImpl::getAttributeValue",
    u"XmlSerializerImpl::setOutput",
    u"XmlSerializerImpl::startDocumen",
    u"XmlSerializerImpl::attributeSub",
    u"XmlSerializerImpl::endTagt",
    nullptr,
    u"XmlSerializerImpl::checkStream",
    nullptr,
    u"QLMemStream",
    u"QLTempFile",
};

UnicodeString nameOrArg(const UnicodeString& name) { return name.isEmpty() ? UnicodeString(u"arg") : name; }

}  // namespace

// An id outside the table, or one with a null entry, gives an empty string instead of failing. Id
// 26 gives "QelCommon::QLMemStream".
UnicodeString getErrorSourceName(int32_t sourceId) {
  constexpr int32_t count = static_cast<int32_t>(sizeof(kSourceNames) / sizeof(kSourceNames[0]));
  if (sourceId < 0 || sourceId >= count || !kSourceNames[sourceId]) return UnicodeString();
  UnicodeString s(u"QelCommon::");
  s.append(kSourceNames[sourceId]);
  return s;
}

// Does not return. An unlisted code gets the general text but is still kept in the error, so
// callers can test it.
void throwLibraryError(uint16_t code, int32_t sourceId, const UnicodeString& name, const UnicodeString& name2) {
  UnicodeString m(u"SYSTEM ERROR: ");
  switch (code) {
    case 2051: m.append(nameOrArg(name)).append(u" is null."); break;
    case 2054: m.append(nameOrArg(name)).append(u" is created from a different document."); break;
    case 2055: m.append(nameOrArg(name)).append(u" is not an QLAttr object."); break;
    case 2056:
      m.append(nameOrArg(name)).append(u" is an QLAttr that is already an attribute of another QLElement object.");
      break;
    case 2057: m.append(nameOrArg(name)).append(u" is not a child of this node."); break;
    case 2059:
      m.append(u"Cannot set a value on node type");
      if (name.isEmpty()) m.append(u".");
      else m.append(u": ").append(name);
      break;
    case 2060: m.append(u"startDocument() must be called just after setOutput()."); break;
    case 2061: m.append(u"attribute() must be called just after startTag()."); break;
    case 2062: m.append(u"Unexpected endTag()."); break;
    case 2063:
      // Here name is the end tag and name2 the start tag; no other case reads name2.
      m.append(u"End tag '").append(name).append(u"' does not match the start tag '").append(name2).append(u"'.");
      break;
    case 2064: m.append(u"Unexpected docdecl()."); break;
    case 2065: m.append(u"The output encoding has no character ").append(name).append(u" for a name or markup text."); break;
    case 2066: m.append(u"Unsupported node type."); break;
    default: m.append(u"QLErrorCodeQELLIB"); break;
  }
  throw QLError(code, m, getErrorSourceName(sourceId), -1, -1, QLEmptyString::EMPTY_VALUE);
}

// Works like throwLibraryError, but its texts have no "SYSTEM ERROR: " prefix.
void throwIOError(uint16_t code, int32_t sourceId, const UnicodeString& name) {
  UnicodeString m;
  switch (code) {
    case 4099: m.append(u"Cannot open file: ").append(name); break;
    case 4100: m.append(u"Unexpected end of input stream."); break;
    case 4101: m.append(u"Output stream is not set."); break;
    case 4102: m.append(u"Input stream error."); break;
    case 4103: m.append(u"Output stream error."); break;
    case 4109: m.append(u"Cannot remove temporary file: ").append(name); break;
    case 4110: m.append(u"Cannot create temporary file: ").append(name); break;
    default: m.append(u"QLErrorCodeIO"); break;
  }
  throw QLError(code, m, getErrorSourceName(sourceId), -1, -1, QLEmptyString::EMPTY_VALUE);
}

}  // namespace QelCommon
