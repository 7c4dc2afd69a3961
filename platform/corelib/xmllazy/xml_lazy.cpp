// The libxml2 entry points the XML parser (platform_corelib) and the registry (platform_win32)
// call, each forwarding to libxml2 opened at the first call: a process that reads no XML neither
// maps libxml2 (nor liblzma after it) nor resolves its symbols at start. The sources keep calling
// libxml2 by its own names. Linked into each of the two libraries with --exclude-libs, so these
// definitions stay inside them and never stand in for libxml2 in another library of the process.
// Without libxml2 every call answers a zero value (no context, no document), which the callers
// take for a failed parse.
#include <libxml/SAX2.h>
#include <libxml/dict.h>
#include <libxml/entities.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlstring.h>

#include "fpbase/lazy_library.h"

namespace {

fpbase::LazyLibrary& xmlLibrary() {
  static fpbase::LazyLibrary library(FORMPEN_XML2_FILE);
  return library;
}

// libxml2's own deallocator (a variable of the library), for what its calls handed out.
void freeThroughLibrary(void* p) {
  static xmlFreeFunc* const own = reinterpret_cast<xmlFreeFunc*>(xmlLibrary().symbol("xmlFree"));
  if (p && own && *own) (*own)(p);
}

}  // namespace

#define FORMPEN_XML(name) FPBASE_LAZY(xmlLibrary, name)

extern "C" {

xmlFreeFunc xmlFree = &freeThroughLibrary;

int* __xmlGetWarningsDefaultValue(void) {
  // The setting itself when libxml2 is missing: nothing reads it then.
  static int unused = 0;
  int* value = FORMPEN_XML(__xmlGetWarningsDefaultValue)();
  return value ? value : &unused;
}

xmlErrorPtr xmlCtxtGetLastError(void* ctx) { return FORMPEN_XML(xmlCtxtGetLastError)(ctx); }
xmlDocPtr xmlCtxtReadIO(xmlParserCtxtPtr ctxt, xmlInputReadCallback ioread, xmlInputCloseCallback ioclose, void* ioctx,
                        const char* URL, const char* encoding, int options) {
  return FORMPEN_XML(xmlCtxtReadIO)(ctxt, ioread, ioclose, ioctx, URL, encoding, options);
}
xmlDocPtr xmlCtxtReadMemory(xmlParserCtxtPtr ctxt, const char* buffer, int size, const char* URL, const char* encoding,
                            int options) {
  return FORMPEN_XML(xmlCtxtReadMemory)(ctxt, buffer, size, URL, encoding, options);
}
int xmlDictOwns(xmlDictPtr dict, const xmlChar* str) { return FORMPEN_XML(xmlDictOwns)(dict, str); }
void xmlFreeDoc(xmlDocPtr cur) { FORMPEN_XML(xmlFreeDoc)(cur); }
void xmlFreeEnumeration(xmlEnumerationPtr cur) { FORMPEN_XML(xmlFreeEnumeration)(cur); }
void xmlFreeNodeList(xmlNodePtr cur) { FORMPEN_XML(xmlFreeNodeList)(cur); }
void xmlFreeParserCtxt(xmlParserCtxtPtr ctxt) { FORMPEN_XML(xmlFreeParserCtxt)(ctxt); }
xmlEntityPtr xmlGetDocEntity(const xmlDoc* doc, const xmlChar* name) { return FORMPEN_XML(xmlGetDocEntity)(doc, name); }
long xmlGetLineNo(const xmlNode* node) { return FORMPEN_XML(xmlGetLineNo)(node); }
xmlNsPtr xmlNewNs(xmlNodePtr node, const xmlChar* href, const xmlChar* prefix) {
  return FORMPEN_XML(xmlNewNs)(node, href, prefix);
}
xmlParserCtxtPtr xmlNewParserCtxt(void) { return FORMPEN_XML(xmlNewParserCtxt)(); }
xmlChar* xmlNodeListGetString(xmlDocPtr doc, const xmlNode* list, int inLine) {
  return FORMPEN_XML(xmlNodeListGetString)(doc, list, inLine);
}
void xmlSAX2AttributeDecl(void* ctx, const xmlChar* elem, const xmlChar* fullname, int type, int def,
                          const xmlChar* defaultValue, xmlEnumerationPtr tree) {
  FORMPEN_XML(xmlSAX2AttributeDecl)(ctx, elem, fullname, type, def, defaultValue, tree);
}
void xmlSAX2Characters(void* ctx, const xmlChar* ch, int len) { FORMPEN_XML(xmlSAX2Characters)(ctx, ch, len); }
void xmlSAX2Comment(void* ctx, const xmlChar* value) { FORMPEN_XML(xmlSAX2Comment)(ctx, value); }
void xmlSAX2EndElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* URI) {
  FORMPEN_XML(xmlSAX2EndElementNs)(ctx, localname, prefix, URI);
}
void xmlSAX2EntityDecl(void* ctx, const xmlChar* name, int type, const xmlChar* publicId, const xmlChar* systemId,
                       xmlChar* content) {
  FORMPEN_XML(xmlSAX2EntityDecl)(ctx, name, type, publicId, systemId, content);
}
void xmlSAX2ProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data) {
  FORMPEN_XML(xmlSAX2ProcessingInstruction)(ctx, target, data);
}
void xmlSAX2Reference(void* ctx, const xmlChar* name) { FORMPEN_XML(xmlSAX2Reference)(ctx, name); }
void xmlSAX2StartElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* URI,
                           int nb_namespaces, const xmlChar** namespaces, int nb_attributes, int nb_defaulted,
                           const xmlChar** attributes) {
  FORMPEN_XML(xmlSAX2StartElementNs)
  (ctx, localname, prefix, URI, nb_namespaces, namespaces, nb_attributes, nb_defaulted, attributes);
}
void xmlStopParser(xmlParserCtxtPtr ctxt) { FORMPEN_XML(xmlStopParser)(ctxt); }
int xmlStrEqual(const xmlChar* str1, const xmlChar* str2) { return FORMPEN_XML(xmlStrEqual)(str1, str2); }
xmlNodePtr xmlStringLenGetNodeList(const xmlDoc* doc, const xmlChar* value, int len) {
  return FORMPEN_XML(xmlStringLenGetNodeList)(doc, value, len);
}
int xmlStrncmp(const xmlChar* str1, const xmlChar* str2, int len) { return FORMPEN_XML(xmlStrncmp)(str1, str2, len); }
int xmlStrcmp(const xmlChar* str1, const xmlChar* str2) { return FORMPEN_XML(xmlStrcmp)(str1, str2); }
xmlNodePtr xmlDocGetRootElement(const xmlDoc* doc) { return FORMPEN_XML(xmlDocGetRootElement)(doc); }
xmlChar* xmlGetProp(const xmlNode* node, const xmlChar* name) { return FORMPEN_XML(xmlGetProp)(node, name); }
xmlChar* xmlNodeGetContent(const xmlNode* cur) { return FORMPEN_XML(xmlNodeGetContent)(cur); }
xmlDocPtr xmlReadFd(int fd, const char* URL, const char* encoding, int options) {
  return FORMPEN_XML(xmlReadFd)(fd, URL, encoding, options);
}

}  // extern "C"
