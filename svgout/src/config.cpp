/*
 * Holds the settings of an output run and owns the file streams opened under them. The constructor
 * sets defaults through init, setters change them, and adjustConfig settles values that depend on
 * one another, so it belongs after the setters. createOStream enters a stream in two maps, by name
 * and by stream; commit, abandon and release look it up there, and a release deletes it. Errors
 * met on the way are pushed to a list that popError empties from its end.
 */
#include "svgout/svg_config.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "corelib/qxstring.h"
#include "corelib/qxutil.h"
#include "fpbase/atomic_file.h"
#include "fpbase/atomic_stream.h"
#include "messages.h"

namespace SVGCreatorNS {

using QXCommonNS::QXCStr;

namespace {

std::string narrow(const UnicodeString& path) { return QXCStr::toBytes(path); }

}  // namespace

SVGConfig::SVGConfig() { init(); }

SVGConfig::~SVGConfig() {
  // A stream never released is dropped: its temporary goes and its file stays as it was.
  for (auto& [stream, name] : namesByStream_) {
    if (auto* file = dynamic_cast<fpbase::AtomicFileStream*>(stream)) file->abandon();
    delete stream;
  }
  // A QXUri handed in by pointer stays with its caller; one built from text is deleted here.
  if (ownsSvgUri_) delete svgUri_;
}

void SVGConfig::init() {
  creatorInfo_.remove();
  svgType_ = SVG_FULL;
  svgVersion_ = u"1.1";
  gzip_ = false;
  // Goes through the setter so that the name and the enumerated mode agree from the start.
  setImageProcessingType(QXName("embed-all"));
  format_ = u"1";
  embedAllFonts_ = false;
  errorOnEmbedFault_ = true;
  setImageConversion(QXName("auto"));
  jpegQuality_ = 80;
  // Bogus marks a string as not set, which differs from an empty one.
  comment_.setToBogus();
  baseUriInput_.setToBogus();
  imageCopyPath_ = u"./";
  streamOut_ = true;
  localOut_ = false;
  svgFile_.setToBogus();
  multiplePage_ = false;
  rasterizeResolution_ = 108;
  encoding_.remove();
  dmx_ = false;
  dmxParameters_.remove();
  downsamplingDpi_ = 0;
  downsamplingMaxPixel_ = 1;
  downsamplingMethod_ = DOWNSAMPLE_1;
  imageRename_ = false;
  imagePrefix_.remove();
  singlePageNumber_ = false;
  singleFileMaxHeight_ = 0;
  singleFileMaxPages_ = 5000;
  initImageName();
}

// Keeps the name as given and derives the mode from it. An unknown name falls back to
// IMG_EMBED_ALL, so the stored name and the mode can differ in wording.
void SVGConfig::setImageProcessingType(const QXName& name) {
  imageProcName_ = name;
  const UnicodeString& t = name.toString();
  if (t == u"link")
    imageProc_ = IMG_LINK;
  else if (t == u"copy-all")
    imageProc_ = IMG_COPY_ALL;
  else if (t == u"copy")
    imageProc_ = IMG_COPY;
  else
    imageProc_ = IMG_EMBED_ALL;
}

// Works like setImageProcessingType: "jpeg" and "jpg" give the same mode, and an unknown name
// gives CONV_AUTO.
void SVGConfig::setImageConversion(const QXName& name) {
  imageConvName_ = name;
  const UnicodeString& t = name.toString();
  if (t == u"jpeg" || t == u"jpg")
    imageConv_ = CONV_JPEG;
  else if (t == u"png")
    imageConv_ = CONV_PNG;
  else if (t == u"jpg-all")
    imageConv_ = CONV_JPEG_ALL;
  else if (t == u"png-all")
    imageConv_ = CONV_PNG_ALL;
  else
    imageConv_ = CONV_AUTO;
}

// Replaces the earlier set. For "A, B" the pieces are "A" and " B", trimmed to "B"; the next start
// is 5, past the length of 4, and the loop ends. Blank pieces are dropped, so an empty list leaves
// an empty set.
void SVGConfig::setEmbedFonts(const UnicodeString& list) {
  embedFonts_.clear();
  int32_t start = 0;
  while (start <= list.length()) {
    int32_t comma = list.indexOf(u',', start);
    if (comma < 0) comma = list.length();
    UnicodeString piece(list, start, comma - start);
    piece.trim();
    if (!piece.isEmpty()) embedFonts_.insert(piece);
    start = comma + 1;
  }
}

bool SVGConfig::isEmbedFont(const UnicodeString& family) const {
  return embedAllFonts_ || embedFonts_.count(family) != 0;
}

// The numbering is crossed: DOWNSAMPLE_2 gives 3 and DOWNSAMPLE_3 gives 2. Other values give 1.
int SVGConfig::getGsDownsamplingMethod() const {
  switch (downsamplingMethod_) {
    case DOWNSAMPLE_2: return 3;
    case DOWNSAMPLE_3: return 2;
    default: return 1;
  }
}

// The caller keeps ownership of this object, and renameOStream then leaves streams under their old
// names.
void SVGConfig::setSvgUri(QXUri* uri) {
  if (ownsSvgUri_) delete svgUri_;
  svgUri_ = uri;
  ownsSvgUri_ = false;
}

// The object built here is owned, which is also the condition for renameOStream to do its work.
void SVGConfig::setSvgUri(const UnicodeString& text) {
  if (ownsSvgUri_) delete svgUri_;
  svgUri_ = new QXUri(text, QXUri::AUTO_STRING);
  ownsSvgUri_ = true;
}

// An empty value is stored as 0, which adjustConfig later turns into the default height.
void SVGConfig::setSinglefileMaxHeight(const QXValue& v) {
  singleFileMaxHeight_ = v.isEmpty() ? 0.0f : static_cast<float>(v.getRealValue(QXCommonNS::QXUnitPt));
}

void SVGConfig::adjustConfig() {
  // NaN (a value without a length) counts as unset, like 0.
  if (!(singleFileMaxHeight_ > 0)) singleFileMaxHeight_ = 32768;
  // SVG_FULL alone may go beyond 32768: a height of 40000 stays there but is cut to 32768 for the
  // other types.
  if (svgType_ != SVG_FULL && singleFileMaxHeight_ > 32768) singleFileMaxHeight_ = 32768;
  // Overrides whatever conversion was set before.
  if (dmx_) setImageConversion(QXName("jpg-all"));
}

// The comma put before both the list and the key makes a match begin at an item's start. In
// "xmaxsize=1,maxsize=5" the key "maxsize" is found at 11 of the extended text, not inside
// "xmaxsize", and the value starts at 20. The first match counts, and a value ends at the next
// comma. A missing key gives an empty string.
UnicodeString SVGConfig::findValue(const UnicodeString& parameters, const UnicodeString& key) {
  if (parameters.isEmpty()) return UnicodeString();
  UnicodeString all(u",");
  all.append(parameters);
  UnicodeString needle(u",");
  needle.append(key).append(u"=");
  const int32_t at = all.indexOf(needle);
  if (at < 0) return UnicodeString();
  const int32_t start = at + needle.length();
  int32_t end = all.indexOf(u',', start);
  if (end < 0) end = all.length();
  return UnicodeString(all, start, end - start);
}

// The limit counts units of 1024 bytes; 0 means no limit.
int SVGConfig::getMaxFileSize() const {
  if (!dmx_) return 0;
  return QXCommonNS::QXParser::parse(findValue(dmxParameters_, u"maxsize"), 0).getIntegerValue();
}

UnicodeString SVGConfig::getMaxFileSizeErrorSvg() const {
  if (!dmx_) return UnicodeString();
  return findValue(dmxParameters_, u"errorsvg");
}

// Swaps an output file that is too large for the replacement file and reports it. The replacement
// is looked for before the size is read, so its absence is reported for small files too. With
// maxsize=100 a file of 102400 bytes still passes.
void SVGConfig::checkMaxFileSize(const UnicodeString& path, int page) {
  const int limit = getMaxFileSize();
  if (limit <= 0) return;
  const UnicodeString replacement = getMaxFileSizeErrorSvg();
  std::error_code ec;
  if (replacement.isEmpty() || !std::filesystem::is_regular_file(narrow(replacement), ec)) {
    pushError(makePushedError(16935, MSG_NO_ALTERNATIVE));
    return;
  }
  const std::string target = narrow(path);
  const auto size = std::filesystem::file_size(target, ec);
  if (ec || size <= static_cast<uintmax_t>(limit) * 1024u) return;
  std::ifstream in(narrow(replacement), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The oversized output gives way to the replacement in one step.
  fpbase::AtomicFile out(target);
  // A replacement that could not be opened has its fail bit set, so the target is left alone.
  if (!in.good() && !in.eof()) return;
  // The size error is pushed after the commit has succeeded, so it is not reported when the swap
  // failed.
  if (!out.open() || !out.write(bytes) || !out.commit()) return;
  UnicodeString text = messageText(MSG_SIZE_EXCEEDED);
  text.append(u" (page no = ").append(QXCommonNS::QXUtil::toString(static_cast<int32_t>(page))).append(u")");
  pushError(QXError(17320, text, UnicodeString(), -1, -1));
}

void SVGConfig::initImageName() {
  enteredImageNames_.clear();
  imageNameMap_.clear();
  imageNumber_ = 0;
}

// The first generated name for a source is kept. With an empty stem the generated name is recorded
// as taken, but not tied to the source.
void SVGConfig::enterImageName(const UnicodeString& stem, const UnicodeString& sourceName,
                               const UnicodeString& generatedName) {
  enteredImageNames_.insert(generatedName);
  if (!stem.isEmpty() && imageNameMap_.count(sourceName) == 0) imageNameMap_[sourceName] = generatedName;
}

UnicodeString SVGConfig::getEnteredImageName(const UnicodeString& sourceName) const {
  if (sourceName.isEmpty()) return UnicodeString();
  auto it = imageNameMap_.find(sourceName);
  return it == imageNameMap_.end() ? UnicodeString() : it->second;
}

namespace {

// A registered stream, put in place once: by commit, or by release while it is good.
void closeStream(std::ostream* stream) {
  if (auto* file = dynamic_cast<fpbase::AtomicFileStream*>(stream)) {
    // commitOStream leaves the end bit and abandonOStream the bad bit, so neither stream is good
    // here and no second commit is made.
    if (file->good())
      file->commit();
    else
      file->abandon();
  }
  delete stream;
}

}  // namespace

// Returns null when the name is not a file URI, has no local path or cannot be opened. The stream
// remains the config's: callers end it with a release and do not delete it.
std::ostream* SVGConfig::createOStream(const UnicodeString& fileName) {
  const QXUri uri(fileName, QXUri::AUTO_STRING);
  if (!uri.isFile()) return nullptr;
  const std::string path = narrow(uri.getLocalPath());
  if (path.empty()) return nullptr;
  auto out = std::make_unique<fpbase::AtomicFileStream>(path);
  if (!out->open()) return nullptr;
  std::ostream* stream = out.release();
  streamsByName_.emplace(fileName, stream);
  namesByStream_.emplace(stream, fileName);
  return stream;
}

// False also for a stream that is not registered here.
bool SVGConfig::commitOStream(std::ostream* stream) {
  auto* file = namesByStream_.count(stream) ? dynamic_cast<fpbase::AtomicFileStream*>(stream) : nullptr;
  if (!file) return false;
  const bool ok = file->commit();
  file->setstate(std::ios_base::eofbit);  // done: a release puts nothing more in place
  return ok;
}

void SVGConfig::abandonOStream(std::ostream* stream) {
  auto* file = namesByStream_.count(stream) ? dynamic_cast<fpbase::AtomicFileStream*>(stream) : nullptr;
  if (!file) return;
  file->abandon();
  file->setstate(std::ios_base::badbit);
}

// Deletes all registered streams, so pointers from createOStream are dead afterwards.
void SVGConfig::releaseOStream() {
  for (auto& [stream, name] : namesByStream_) closeStream(stream);
  namesByStream_.clear();
  streamsByName_.clear();
}

void SVGConfig::releaseOStream(std::ostream* stream) {
  auto it = namesByStream_.find(stream);
  if (it == namesByStream_.end()) return;
  // This map is keyed by name, so the stream has to be searched for by value.
  for (auto n = streamsByName_.begin(); n != streamsByName_.end();) {
    if (n->second == stream)
      n = streamsByName_.erase(n);
    else
      ++n;
  }
  namesByStream_.erase(it);
  closeStream(stream);
}

// Moves what was written so far into a file of the new name and returns the stream to go on with.
// The same pointer comes back when there was nothing to rename or a step failed.
std::ostream* SVGConfig::renameOStream(std::ostream* stream, const UnicodeString& newName) {
  if (!ownsSvgUri_) return stream;
  auto it = namesByStream_.find(stream);
  if (it == namesByStream_.end() || it->second == newName) return stream;
  const UnicodeString oldName = it->second;
  // The old file is read back, so it must be in place first.
  if (!commitOStream(stream)) return stream;
  std::ostream* fresh = createOStream(newName);
  if (!fresh) return stream;
  const QXUri oldUri(oldName, QXUri::AUTO_STRING);
  std::unique_ptr<std::istream> in(oldUri.getIStream());
  if (in) *fresh << in->rdbuf();
  // The reader is closed before the removal, since some platforms refuse to delete an open file.
  in.reset();
  fresh->flush();
  std::error_code ec;
  std::filesystem::remove(narrow(oldUri.getLocalPath()), ec);
  return fresh;
}

void SVGConfig::entryCreatedFile(const UnicodeString& fileName) {
  if (!streamOut_) createdFiles_.insert(fileName);
}

void SVGConfig::deleteEntryeFiles() {
  if (streamOut_) return;
  for (const UnicodeString& name : createdFiles_) std::remove(narrow(name).c_str());
  createdFiles_.clear();
}

// The last error pushed comes out first; an empty list gives a default QXError.
QXError SVGConfig::popError() {
  if (errors_.empty()) return QXError();
  QXError e = errors_.back();
  errors_.pop_back();
  return e;
}

}  // namespace SVGCreatorNS
