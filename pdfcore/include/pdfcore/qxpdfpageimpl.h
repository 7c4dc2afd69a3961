// The reading context: a lexer and parser over the document's input, the cache of the
// indirect objects read through it, and the resolution of references through the
// cross-reference table and object streams.
#pragma once
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corelib/qxgeom.h"
#include "corelib/qxlock.h"
#include "pdfcore/qxpdffont.h"
#include "pdfcore/qxpdfappearance.h"
#include "pdfcore/qxpdfparser.h"
#include "pdfcore/qxpdfxref.h"

namespace QXPDFNS {

class QXPDFColorSpace;
class QXPDFFunction;

// Who decrypts the strings and streams a context reads (the document's security state).
class QXPDFDecryptor {
public:
  virtual ~QXPDFDecryptor() = default;
  virtual void decryptObject(QXPDFObjectImpl* object, const QXPDFObjectIdPair* id, bool quiet) = 0;
  virtual bool encryptsMetadata() const = 0;
  virtual bool decryptCryptFilter(QXPDFBuffer& data, QXPDFObjectImpl* params, uint32_t position) = 0;
};

class QXPDFImpl;
class QXPDFCMap;
class QXPDFCIDFontImpl;

// The dictionaries a page inherits attributes from, nearest first: the parents of its
// page-tree node up to the root.
using QXPDFParentChain = std::vector<QXPtr<QXPDFObjectDictionary>>;

class QXPDFImpl;
class QXPDFAnnotation;
class QXPDFAction;
class QXPDFTriggerEvents;
class QXPDFDestination;
class QXPDFField;
class QXPDFSound;
class QXPDFMovie;
class QXPDFMovieActivationParameter;
class QXPDFRendition;
class QXPDFDefaultAppearance;
struct QXPDFInteractiveState;
struct QXPDFInteractiveStateDeleter {
  void operator()(QXPDFInteractiveState* state) const;
};

class QXPDFPageImpl : public QXPDFReadContext {
public:
  // The input stays the caller's; offsets count from the base (the "%PDF-" header).
  QXPDFPageImpl(std::istream* input, QXPDFReporter* reporter, int32_t baseOffset = 0);
  ~QXPDFPageImpl() override;

  // The cross-reference data of the document (before it is set, nothing resolves).
  void setXref(QXPDFXrefReader* xref) { xref_ = xref; }
  // Once opening has finished, a reference without an entry is warned 1060.
  void setBegun(bool begun) { begun_ = begun; }
  // Decryption of what is read (none: everything is read as stored).
  void setDecryptor(QXPDFDecryptor* decryptor) { decryptor_ = decryptor; }
  // Forgets the objects read so far (once the file key is known, say).
  void clearCache() { cache_.clear(); }

  // The document the context reads for (its font cache and lock); none for a lone context.
  void setDocument(QXPDFImpl* document) { document_ = document; }
  QXPDFImpl* getDocument() const { return document_; }

  QXPDFLexer& getLexer() { return *lexer_; }
  QXPDFParser& getParser() { return *parser_; }
  QXCommonNS::QXLock& getLock() { return lock_; }

  // The value a chain of references leads to: the null object for missing and free
  // entries, for object-stream members that cannot be read and for cycles; empty when
  // the object at an offset cannot be read.
  QXPDFObjectPtr resolveIndirect(const QXPDFObjectPtr& object);
  // "N G obj ... endobj" at the lexer's position; N must be the expected number (-1: any).
  QXPtr<QXPDFObjectObj> parseIndirectObject(int64_t expected);

  // The value of the index-th entry (in the dictionary's order), resolved; with its key.
  QXPDFObjectPtr getDictionaryValueAt(const QXPDFObjectDictionary* dict, int index);
  QXPDFObjectPtr getDictionaryEntryAt(const QXPDFObjectDictionary* dict, int index, QXName& key);
  // The key as 8-bit text; unless raw, its escapes decoded and well-formed UTF-8 brought
  // to the default code page.
  QXPDFObjectPtr getDictionaryEntryAt(const QXPDFObjectDictionary* dict, int index, std::string& key, bool raw);

  // The page whose content is read: its dictionary and (inherited) resources.
  void setPageDictionary(const QXPtr<QXPDFObjectDictionary>& dict) { pageDictionary_ = dict; }
  void setPageResources(const QXPtr<QXPDFObjectDictionary>& resources) { pageResources_ = resources; }
  const QXPtr<QXPDFObjectDictionary>& getPageResources() const { return pageResources_; }
  // Resources of the forms, patterns and glyph procedures being read, innermost last.
  void pushResources(const QXPtr<QXPDFObjectDictionary>& resources) { resourceStack_.push_back(resources); }
  void popResources() {
    if (!resourceStack_.empty()) resourceStack_.pop_back();
  }
  // The dictionary of a resource category for the content being read.
  QXPtr<QXPDFObjectDictionary> findResource(QXPDFName category);

  // An attribute of the dictionary, or of the first of the parents that has the key (a
  // value of the wrong kind is warned and not looked for further up); a missing one is
  // warned 1066 when asked. Without the key the value is 0 or empty.
  bool getIntegerAttribute(QXPDFObjectDictionary* dict, int32_t& out, QXPDFName key, bool reportMissing,
                           const QXPDFParentChain& parents = {});
  bool getNumberAttribute(QXPDFObjectDictionary* dict, float& out, QXPDFName key, bool reportMissing,
                          const QXPDFParentChain& parents = {});
  bool getRectangleAttribute(QXPDFObjectDictionary* dict, QXPDFRect& out, QXPDFName key, bool reportMissing,
                             const QXPDFParentChain& parents = {});
  // A null value counts as missing and its key is removed.
  bool getDictionaryAttribute(QXPDFObjectDictionary* dict, QXPtr<QXPDFObjectDictionary>& out, QXPDFName key,
                              bool reportMissing, const QXPDFParentChain& parents = {});

  // Shared dictionary shapes.
  bool readLineEndings(const QXPDFObjectDictionary* dict, QXPDFLineEnding& out);
  bool readFileSpecification(const QXPDFObjectPtr& object, QXPDFFileSpec& out);
  bool readEmbeddedFile(const QXPDFObjectDictionary* ef, QXPDFEmbededFileStream& out);
  bool getPointArray(const QXPDFObjectPtr& object, std::vector<QXCommonNS::QXPointT<float>>& out);
  // Colour spaces from a name (through the /ColorSpace resources) or an array into the
  // value: the family name, empty on failure. A CIE dictionary's white or black point.
  QXName readColorSpace(const QXPDFObjectPtr& object, QXPDFColorSpace& out);
  QXName resolveColorSpace(const QXPDFObjectPtr& object, QXPDFColorSpace& out) { return readColorSpace(object, out); }
  bool readCIEPoint(const QXPDFObjectDictionary* dict, float point[3], QXPDFNameEnum key);
  // The function of a function dictionary or stream, once per object in the document's
  // cache (a failed read is kept as null).
  QXPtr<QXPDFFunction> readFunction(const QXPDFObjectPtr& object);

  // An annotation's /MK (never null; nothing reported) and the /IF inside it (always true).
  QXPtr<QXPDFAppearanceCharacteristics> readAppearanceCharacteristics(const QXPDFObjectDictionary* mk);
  bool readIconFit(const QXPDFObjectDictionary* dict, QXPDFIconFit& out);
  // "/c/dir/file" as "c:/dir/file"; any other text unchanged.
  static UnicodeString toDosPath(const UnicodeString& text);

  // Fonts. readFont takes the document lock and keeps every result (also a failed read)
  // in the document's font cache; the others are its steps.
  QXPtr<QXPDFFont> readFont(const QXPDFObjectPtr& fontDictionary);
  // The Helvetica that stands in for a font the resources lack: one for the document.
  QXPtr<QXPDFFont> readStandInFont();
  QXPtr<QXPDFFont> readType0Font(const QXPDFObjectDictionary* dict);
  QXPtr<QXPDFFont> readSimpleFont(const QXPDFObjectDictionary* dict, QXPDFName subtype);
  QXPtr<QXPDFFont> readType3Font(const QXPDFObjectDictionary* dict);
  QXPtr<QXPDFFont> readCIDFont(const QXPDFObjectDictionary* dict, QXPDFName subtype);
  bool readFontDescriptor(QXPDFFontDescriptor& out, const QXPDFObjectDictionary* dict, QXPDFName subtype);
  bool readFontDescriptorCID(QXPDFFontDescriptorCID& out, const QXPDFObjectDictionary* dict, QXPDFName subtype);
  QXPtr<QXPDFEmbeddedFont> readEmbeddedFont(QXPDFObjectStream* stream, bool fontFile3);
  // A CMap stream (/ToUnicode, or a Type 0 font's /Encoding); a stream that holds no CMap
  // is thrown as 234.
  QXPtr<QXPDFCMap> readCMapStream(QXPDFObjectStream* stream, bool toUnicode);
  bool readEncoding(QXPDFCharacterEncoding& encoding, const QXPDFObjectImpl* value,
                    const QXPDFObjectDictionary* charProcs);

  QXPDFReporter* getReporter() override { return reporter_; }
  QXPDFObjectPtr resolve(const QXPDFObjectPtr& object) override { return resolveIndirect(object); }
  bool isReadingXrefSection() const override { return xref_ && xref_->isReadingSection(); }
  void decryptObject(QXPDFObjectImpl* object, const QXPDFObjectIdPair* id, bool quiet) override {
    if (decryptor_) decryptor_->decryptObject(object, id, quiet);
  }
  bool encryptsMetadata() const override { return !decryptor_ || decryptor_->encryptsMetadata(); }
  bool decryptCryptFilter(QXPDFBuffer& data, QXPDFObjectImpl* params, uint32_t position) override {
    return decryptor_ ? decryptor_->decryptCryptFilter(data, params, position)
                      : QXPDFReadContext::decryptCryptFilter(data, params, position);
  }
  bool mayCacheObject(const QXPDFObjectIdPair& id) override;
  QXPtr<QXPDFObjectObj> cacheObject(const QXPtr<QXPDFObjectObj>& body) override;

  // Interactive features: annotations, actions, destinations, fields, multimedia. Each
  // object read through the context is kept in its caches (actions in the document's).
  int countAnnotations();
  QXPtr<QXPDFAnnotation> readAnnotationAt(int index);
  QXPtr<QXPDFAnnotation> readAnnotation(const QXPDFObjectDictionary* dict);
  QXPtr<QXPDFAnnotation> readWidgetAnnotation(const QXPDFObjectDictionary* dict);
  QXPtr<QXPDFAction> readAction(const QXPDFObjectDictionary* dict);
  QXPtr<QXPDFTriggerEvents> readTriggerEvents(const QXPDFObjectDictionary* dict);
  QXPtr<QXPDFDestination> readDestination(const QXPDFObjectPtr& object);
  QXPtr<QXPDFField> readField(const QXPDFObjectDictionary* dict, QXPDFField* parent,
                              std::vector<QXPtr<QXPDFField>>* list);
  QXPtr<QXPDFField> readFieldAlone(const QXPDFObjectDictionary* dict);
  void readFieldIntoList(const QXPDFObjectDictionary* dict, std::vector<QXPtr<QXPDFField>>* list);
  QXPtr<QXPDFSound> readSound(QXPDFObjectStream* stream);
  QXPtr<QXPDFMovie> readMovie(const QXPDFObjectDictionary* annotation);
  QXPtr<QXPDFMovieActivationParameter> readMovieActivation(const QXPDFObjectDictionary* annotation);
  QXPtr<QXPDFRendition> readRendition(const QXPDFObjectDictionary* dict);
  // /DA (warned 1067 when required and missing), /Q and /DS.
  bool readDefaultAppearance(const QXPDFObjectDictionary* dict, QXPDFDefaultAppearance& out, bool required);
  const QXPtr<QXPDFObjectDictionary>& getPageDictionary() const { return pageDictionary_; }
  QXPDFObjectPtr getPageDictionaryValue(QXPDFName key);
  // Whether the context is its document's own.
  bool isDocumentContext();
  QXPDFInteractiveState& getInteractiveState();
  // The library's readers make the interactive objects, whose constructors are theirs.
  template <class T, class... A>
  static T* makeInteractive(A... args) {
    return new T(args...);
  }

private:
  int32_t warn(int32_t code, int32_t position, int64_t a, int64_t b);
  int32_t warnFont(int32_t code, const QXPDFObjectImpl* where, QXPDFNameEnum key);
  int32_t warnFontIndex(int32_t code, const QXPDFObjectImpl* where, int64_t index);
  void readCIDWidths(QXPDFCIDFontImpl& impl, const QXPDFObjectArray* w);
  void readCIDVerticalWidths(QXPDFCIDFontImpl& impl, const QXPDFObjectArray* w2);
  // The value of the key in the dictionary or up the chain, with the dictionary holding it;
  // empty when none has it.
  QXPDFObjectPtr findInherited(QXPDFObjectDictionary* dict, QXPDFName key, bool reportMissing,
                               const QXPDFParentChain& parents, bool nullIsMissing, int32_t& where);
  // The same when of the kind the test accepts; another kind is warned with the code and
  // gives empty.
  QXPDFObjectPtr inheritedOfKind(QXPDFObjectDictionary* dict, QXPDFName key, bool reportMissing,
                                 const QXPDFParentChain& parents, bool nullIsMissing,
                                 bool (QXPDFObjectImpl::*isKind)() const, int32_t wrongKind, int32_t& where);
  QXPDFObjectPtr readAt(const XrefEntry& entry, const QXPDFObjectIdPair& ref, bool& unreadable);
  QXPDFObjectPtr objectStreamMember(const XrefEntry& entry, uint32_t number);
  bool buildObjectStreamIndex(QXPDFObjectStream* stream);

  std::istream* input_;
  QXPDFReporter* reporter_;
  QXPDFImpl* document_ = nullptr;
  QXPDFXrefReader* xref_ = nullptr;
  bool begun_ = false;
  QXPDFDecryptor* decryptor_ = nullptr;
  QXCommonNS::QXLock lock_;
  std::map<uint32_t, QXPtr<QXPDFObjectObj>> cache_;
  // Numbers being resolved: a reference back to one of them is a cycle.
  std::set<uint32_t> resolving_;
  QXPtr<QXPDFObjectDictionary> pageDictionary_;
  QXPtr<QXPDFObjectDictionary> pageResources_;
  std::vector<QXPtr<QXPDFObjectDictionary>> resourceStack_;
  std::unique_ptr<QXPDFLexer> lexer_;
  std::unique_ptr<QXPDFParser> parser_;
  std::unique_ptr<QXPDFInteractiveState, QXPDFInteractiveStateDeleter> interactive_;
};

}  // namespace QXPDFNS
