/*
 * Builds and holds the set of fonts that lookups are answered from, and hands out one manager for
 * the process. A build walks the configured folders, reads the font files (on several threads when
 * there are many), then adds registry fonts, default aliases and end-user-defined character fonts,
 * in that order because the later steps look up what the earlier ones registered. Fonts go into a
 * main pool and alternative names into an alias pool that is asked first. One pool lock covers
 * building and adding; it is taken again by nested calls on the same thread, so it must be
 * recursive.
 */
#include "font_manager.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "added_fonts.h"
#include "default_aliases.h"
#include "corelib/qxlock.h"
#include "font_index.h"
#include "font_registry.h"
#include "font_settings.h"
#include "sfnt_face_list.h"
#include "truetype_font.h"

namespace QXFontService_NS {

using QXCommonNS::QXMutex;
using QXCommonNS::QXPtr;

FS_FontManager::FS_FontManager() = default;

FS_FontManager::~FS_FontManager() {
  QXMutex guard(FS_GetPoolLock());
  // The fonts keep pointers to their folders and to each other (EUDC
  // links): release them all before the folders go.
  config_.eudc.eudcFont = FS_FontRef();
  config_.eudc.eudcFontVertical = FS_FontRef();
  aliasPool.clear();
  mainPool.clear();
  // Faces hold plain pointers to these sources, so they go after the pools that hold the fonts.
  eudcSources_.clear();
  config_.folders.clear();
}

void FS_FontManager::readConfiguration() { config_.readConfiguration(); }

void FS_FontManager::readConfiguration(const QXUri& file) { config_.readConfiguration(file); }

// Copies two configured values into the shared settings. FS_GetFontManager calls this before
// buildFonts, so the fonts are read under the configured values.
void FS_FontManager::applySettings() const {
  FS_FontSettings& s = FS_GetFontSettings();
  s.usePreferredFamily = config_.usePreferredFamily;
  s.otfMetricsWindows = config_.otfMetricsWindows;
}

void FS_FontManager::buildFonts() {
  QXMutex guard(FS_GetPoolLock());
  // The index answers for the folders and files unchanged since an earlier process
  // read them; what this build reads anew goes back into it.
  FS_FontIndex kept(indexPath_);
  kept.load();
  // The index lives on this stack frame, so index_ may point to it only during the build. Release
  // is declared after kept and therefore runs before kept is destroyed, also when an exception
  // leaves the function.
  index_ = &kept;
  struct Release {
    FS_FontManager& m;
    ~Release() { m.index_ = nullptr; }
  } release{*this};
  // A QXError skips the steps that remain, but the fonts added before it stay and the index is
  // still saved below.
  try {
    scanFontFolders();
    if (config_.useWindowsRegistry) {
      readFontRegistry(u"Fonts");
      readFontRegistry(u"Type 1 Installer\\Type 1 Fonts");
    }
    if (config_.defaultAliases) FS_RegisterDefaultAliases(mainPool, aliasPool);
    // Comes last because linking a font to a family needs that family, or its alias, to be in the
    // pools already.
    if (config_.eudcProcessing) {
      FS_ReadEudcSettings(config_.eudc, config_.useWindowsRegistry);
      loadEudcFonts();
    }
  } catch (const QXError& e) {
    appendError(e);
  }
  kept.save();
  lastIndexHits_ = kept.hits();
  lastIndexMisses_ = kept.misses();
}

// An alias wins over a real family of the same name. When neither pool has the family, fromAlias
// is set to false and the main pool's empty answer is returned.
FS_FontRef FS_FontManager::findFont(const UnicodeString& family, const FS_FontStyle& style, bool* fromAlias) {
  FS_FontRef ref = aliasPool.findFont(family, style);
  if (fromAlias) *fromAlias = !ref.isEmpty();
  if (!ref.isEmpty()) return ref;
  return mainPool.findFont(family, style);
}

// Asks the extra fonts, then the aliases, then the main pool. A non-zero result ends the
// enumeration there and is returned; the last argument tells which source is being listed.
int FS_FontManager::enumFontFamilies(const UnicodeString& family, FS_EnumFontFamProc callback, void* userData,
                                     FS_ExtraFontManager* extras) {
  if (extras && extras->getExtraFonts()) {
    if (int rc = extras->getExtraFonts()->enumFontFamilies(family, callback, userData, FS_RESOURCE_EXTRA))
      return rc;
  }
  if (int rc = aliasPool.enumFontFamilies(family, callback, userData, FS_RESOURCE_ALIAS)) return rc;
  return mainPool.enumFontFamilies(family, callback, userData, FS_RESOURCE_POOL);
}

void FS_FontManager::appendError(const QXError& error) {
  QXMutex guard(FS_GetPoolLock());
  errors_.push_back(error);
}

int FS_FontManager::getErrorCount() const {
  QXMutex guard(FS_GetPoolLock());
  return static_cast<int>(errors_.size());
}

// Copies the error out under the lock, so a growing list cannot move it meanwhile. Valid indexes
// run from 0 to the count less one; for others out is left as it was.
bool FS_FontManager::getError(int index, QXError& out) const {
  QXMutex guard(FS_GetPoolLock());
  if (index < 0 || index >= static_cast<int>(errors_.size())) return false;
  out = errors_[static_cast<size_t>(index)];
  return true;
}

// -- folders ---------------------------------------------------------------

namespace {

// What a walk of the folders offers, in order: the font files and the ends of folders.
class RecordedWalk : public FS_FolderScanSink {
public:
  // For a folder end, file is an empty key. The folder is a plain pointer, so the folder must stay
  // in place until the steps are replayed.
  struct Step {
    FS_FontFolder* folder;
    FS_FontNameKey file;
    bool folderEnd;
  };
  // Answers true for any file, because nothing has been read yet and whether it gives a font is
  // unknown at this point.
  bool fontFile(FS_FontFolder& folder, const FS_FontNameKey& file) override {
    steps.push_back(Step{&folder, file, false});
    return true;
  }
  void folderScanned(FS_FontFolder& folder) override { steps.push_back(Step{&folder, FS_FontNameKey(), true}); }
  std::vector<Step> steps;
};

}  // namespace

void FS_FontManager::scanFontFolders() {
  QXMutex guard(FS_GetPoolLock());
  // The folders are walked first and the fonts registered in the walk's order, as a walk
  // that read each file in turn would. A file unchanged since the index kept what its
  // reading found is made from those answers here; the files left to read (most of a
  // process's first font lookup when the index is cold) are read side by side.
  RecordedWalk walk;
  walk.index = index_;
  config_.folders.scanFontFolders(walk);
  // What reading one file gave, held until the replay. failure carries exceptions other than
  // QXError from a helper thread to the calling one.
  struct Read {
    QXPtr<FS_BaseFont> font;
    FS_KeptLookup lookup;
    std::vector<QXError> errors;
    std::exception_ptr failure;
  };
  // One slot per step, sized before any thread starts and not resized after. A thread writes only
  // to the slot of the file it drew, so the slots need no lock.
  std::vector<Read> reads(walk.steps.size());
  std::vector<size_t> files;
  for (size_t i = 0; i < walk.steps.size(); ++i) {
    const RecordedWalk::Step& step = walk.steps[i];
    if (step.folderEnd) continue;
    Read& r = reads[i];
    try {
      // The lookup is filled here and handed to FS_ReadFontFile if the file has to be read after
      // all. A file that throws here is not queued for that second try.
      r.font = FS_FontFromKeptAnswers(*step.folder, step.file, false, index_, r.lookup);
    } catch (const QXError& e) {
      r.errors.push_back(e);
      continue;
    } catch (...) {
      r.failure = std::current_exception();
      continue;
    }
    if (!r.font) files.push_back(i);
  }
  std::atomic<size_t> next{0};
  // Errors are stored in the slot and not passed to appendError: that takes the pool lock, which
  // the calling thread holds while it waits in join, so a helper would block forever. Catching
  // everything matters too, as an exception that leaves a thread ends the process.
  auto work = [&] {
    // fetch_add gives each index to one thread, so no file is read twice and a slow file does not
    // hold up the others.
    for (size_t k; (k = next.fetch_add(1)) < files.size();) {
      const RecordedWalk::Step& step = walk.steps[files[k]];
      Read& r = reads[files[k]];
      try {
        r.font = FS_ReadFontFile(*step.folder, step.file, false, r.errors, index_, r.lookup);
      } catch (const QXError& e) {
        r.errors.push_back(e);
      } catch (...) {
        r.failure = std::current_exception();
      }
    }
  };
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // The calling thread works as well, hence cores less one, at most seven helpers, and about eight
  // files for each. With 15 files there are none; 16 files on 8 cores give min(7, 2) = 2, and 100
  // files on 4 cores give min(3, 12) = 3. An unknown core count, reported as 0, becomes 1 and
  // gives no helpers.
  const size_t helpers = files.size() < 16 ? 0 : std::min<size_t>(std::min(cores, 8u) - 1, files.size() / 8);
  std::vector<std::thread> pool;
  for (size_t t = 0; t < helpers; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads: this one reads the rest
    }
  }
  work();
  // The helpers use this frame's variables by reference, so they must end before it does; after
  // the joins their results can be read without a lock.
  for (std::thread& t : pool) t.join();
  // Registers in walk order whatever order the reads ended in, so the pools come out the same on
  // each run. A folder's end follows its files because its aliases are looked up among the fonts
  // they added.
  for (size_t i = 0; i < walk.steps.size(); ++i) {
    const RecordedWalk::Step& step = walk.steps[i];
    if (step.folderEnd) {
      folderScanned(*step.folder);
      continue;
    }
    if (reads[i].failure) std::rethrow_exception(reads[i].failure);
    addFileFont(std::move(reads[i].font), reads[i].errors, false);
  }
}

void FS_FontManager::readFontRegistry(const UnicodeString& subKey) {
  QXMutex guard(FS_GetPoolLock());
  FS_ReadFontRegistry(subKey, config_.folders, *this);
}

int FS_FontManager::addFontFolderPath(const QXUri& folder) {
  // The folder list and the main pool change: lookups on other threads wait.
  QXMutex guard(FS_GetPoolLock());
  FS_FontIndex kept(indexPath_);
  kept.load();
  index_ = &kept;
  // Two pointers to the same index: index_ serves createFontFromFile, the sink's own serves the
  // folder walk. Both are cleared on leaving. The walk reports to the manager itself here, so
  // files are read one at a time in fontFile.
  FS_FolderScanSink::index = &kept;
  struct Release {
    FS_FontManager& m;
    ~Release() { m.index_ = nullptr, m.FS_FolderScanSink::index = nullptr; }
  } release{*this};
  const int added = config_.folders.addFontFolderPath(folder, *this);
  kept.save();
  return added;
}

FS_BaseFont* FS_FontManager::createFontFromFile(FS_FontFolder& folder, const FS_FontNameKey& file, bool eudc) {
  std::vector<QXError> found;
  QXPtr<FS_BaseFont> font = FS_CreateFontFromFile(folder, file, eudc, found, index_);
  return addFileFont(std::move(font), found, eudc);
}

// Errors are recorded even when there is no font. An EUDC font is put in the pool but not under
// its names, and gets no EUDC source; loadEudcFonts registers it itself. The plain pointer
// returned relies on the pool keeping the font.
FS_BaseFont* FS_FontManager::addFileFont(QXPtr<FS_BaseFont> font, const std::vector<QXError>& errors, bool eudc) {
  for (const QXError& e : errors) appendError(e);
  if (!font) return nullptr;
  QXMutex guard(FS_GetPoolLock());
  mainPool.appendFontObject(font);
  if (!eudc) {
    mainPool.addFont(font);
    attachEudcSources(font);
  }
  // Raised after the pool has changed, so a caller that compares numbers can tell that earlier
  // answers may be out of date.
  FS_BumpFontSetGeneration();
  return font.get();
}

namespace {

// The EUDC glyphs seen from one face: its own EUDC font, then the manager's
// system-wide one.
class FaceEudcSource : public FS_SfntEudcSource {
public:
  FaceEudcSource(const FS_FontManager& manager, FS_BaseFont* font, int face)
      : manager_(manager), font_(font), face_(face) {}

  bool isEudcCode(int code) const override { return manager_.isEudcCode(code); }

  // Tells whether an EUDC font has the code and, if width is wanted, how wide its glyph is.
  // verticalFont picks the system font, while vertical affects just the width.
  bool getEudcGlyph(int code, bool verticalFont, int size, bool vertical, float* width) const override {
    // Looked up on every call, so links that loadEudcFonts makes after the source was attached
    // still count.
    const FS_FontRef candidates[] = {font_->getEudcFont(face_), manager_.getSystemEudcFont(verticalFont)};
    for (const FS_FontRef& c : candidates) {
      // A font that is its own EUDC font is passed over, as it would be asked about itself.
      if (c.isEmpty() || c.font == font_) continue;
      uint16_t glyph = c.font->getEudcGlyphID(code, c.face);
      // 0xFFFF means that this font has no glyph for the code, so the next candidate is tried.
      if (glyph == 0xFFFF) continue;
      if (width) *width = c.font->getGlyphWidth(glyph, size, vertical, c.face);
      return true;
    }
    return false;
  }

private:
  const FS_FontManager& manager_;
  FS_BaseFont* font_;
  int face_;
};

}  // namespace

void FS_FontManager::attachEudcSources(FS_BaseFont* font) {
  auto attach = [&](FS_SfntFace* face, int index) {
    if (!face) return;
    // Each source is a separate heap object, so the pointer given to the face stays good when the
    // vector grows. The index must be the face's number within its font, since getEudcFont is
    // asked with it.
    eudcSources_.push_back(std::make_unique<FaceEudcSource>(*this, font, index));
    face->setEudcSource(eudcSources_.back().get());
  };
  if (auto* tt = dynamic_cast<FS_TrueType*>(font)) {
    attach(&tt->getFace(), 0);
  } else if (auto* list = dynamic_cast<FS_SfntFaceList*>(font)) {
    for (int i = 0; i < list->getFaceCount(); ++i) attach(list->getFace(i), i);
  }
}

bool FS_FontManager::fontFile(FS_FontFolder& folder, const FS_FontNameKey& file) {
  return createFontFromFile(folder, file, false) != nullptr;
}

void FS_FontManager::folderScanned(FS_FontFolder& folder) {
  // Entries are keyed by file and face; those whose file gave no font are skipped. The font comes
  // from the file's first style, but the face from the key.
  for (const auto& [key, aliases] : folder.aliasEntries) {
    FS_StyleMap* styles = mainPool.findFileName(key.file.getName());
    if (!styles || styles->empty()) continue;
    const FS_FontRef ref(styles->begin()->second.font, key.face);
    for (const FS_FontAlias& alias : aliases) {
      // A weight of zero or less becomes 400, and only an italic value of 1 counts: weight 0 with
      // italic 1 registers as 400 italic.
      const int32_t weight = alias.weight <= 0 ? 400 : alias.weight;
      aliasPool.registerFontName(FS_FontNameKey::fromFontName(alias.familyName), ref,
                                 FS_FontStyle(weight, alias.italic == 1));
    }
  }
}

// -- end-user-defined characters -------------------------------------------

FS_BaseFont* FS_FontManager::createEudcFont(const QXUri& file) {
  FS_FontFolder* folder = FS_PrepareEudcFontFolder(config_.folders, file);
  if (!folder) return nullptr;
  return createFontFromFile(*folder, FS_FontNameKey::fromFileName(file.getFileName()), true);
}

void FS_FontManager::loadEudcFonts() {
  FS_EudcData& eudc = config_.eudc;
  if (!eudc.eudcFontUri.isEmpty()) {
    if (FS_BaseFont* font = createEudcFont(eudc.eudcFontUri)) {
      QXError error;
      // The font becomes the system EUDC font only once it has loaded; otherwise the error is
      // recorded and no vertical one is tried.
      if (font->loadFont(error, 0, nullptr)) {
        eudc.eudcFont = FS_FontRef(font, 0);
        mainPool.addUniqueFont(font, UnicodeString());
        // The same file is made into a second font object, because setVerticalGlyph changes the
        // object and the upright one must stay as it is.
        if (FS_BaseFont* vertical = createEudcFont(eudc.eudcFontUri)) {
          QXError verror;
          if (vertical->loadFont(verror, 0, nullptr)) {
            vertical->setVerticalGlyph();
            eudc.eudcFontVertical = FS_FontRef(vertical, 0);
            mainPool.addUniqueFont(vertical, u"V");
          } else {
            appendError(verror);
          }
        }
      } else {
        appendError(error);
      }
    }
  }
  for (const auto& [family, file] : eudc.eudcFontsByFamily) {
    FS_BaseFont* font = createEudcFont(file);
    if (!font) continue;
    UnicodeString name = family;
    bool fromAlias = false;
    FS_FontRef found = findFont(family, FS_FontStyle(400, false), &fromAlias);
    // The main pool does not know alias names, so an alias is first turned into the family name of
    // the font behind it.
    if (fromAlias && found.font) name = found.font->getFamilyName(0, found.face);
    FS_StyleMap* styles = mainPool.findName(name);
    if (!styles || styles->empty()) continue;
    const FS_FontRef base = styles->begin()->second;
    mainPool.addUniqueFont(font, base.font->getPostScriptName(0, 0));
    // The link is set on the face of the family's first style, not on its other styles.
    base.font->setEudcFont(font, 0, base.face);
  }
}

// -- the process-wide manager ----------------------------------------------

namespace {

// Published as soon as it is made, so that the build (which may look at
// the manager again on its own thread) finds it.
std::atomic<FS_FontManager*> g_manager{nullptr};
// Set once the build is over; other threads use the manager from then on.
std::atomic<bool> g_built{false};
std::atomic<uint64_t> g_fontSetGeneration{0};

// Deletes the manager when the library is unloaded.
struct ManagerHolder {
  ~ManagerHolder() {
    // The pointer is taken out before the delete, so a lookup made meanwhile gets null and not a
    // manager that is half gone.
    FS_FontManager* m = g_manager.exchange(nullptr);
    g_built = false;
    delete m;
  }
};

}  // namespace

void FS_BumpFontSetGeneration() { g_fontSetGeneration.fetch_add(1, std::memory_order_acq_rel); }

uint64_t FS_GetFontSetGeneration() { return g_fontSetGeneration.load(std::memory_order_acquire); }

FS_FontManager* FS_GetFontManager(FS_FontManager* manager) {
  // A manager passed in just has its configuration read: no fonts are built and the process-wide
  // one is untouched. A failure is recorded in it and answered with null.
  if (manager) {
    try {
      manager->readConfiguration();
      return manager;
    } catch (const QXError& e) {
      manager->appendError(e);
      return nullptr;
    }
  }
  if (g_built.load(std::memory_order_acquire)) return g_manager.load(std::memory_order_acquire);
  QXMutex guard(FS_GetPoolLock());
  // Looked at again under the lock: a thread that waited here finds the manager the other one
  // built, and the building thread itself gets the one still in the making.
  if (FS_FontManager* m = g_manager.load(std::memory_order_acquire)) return m;
  static ManagerHolder holder;
  auto* m = new FS_FontManager();
  g_manager.store(m, std::memory_order_release);
  try {
    m->readConfiguration();
  } catch (const QXError& e) {
    // The manager stays, without fonts; only this call reports the problem.
    m->applySettings();
    m->appendError(e);
    // Marked as built despite the failure, so later calls return this manager at once and do not
    // read the configuration again.
    g_built.store(true, std::memory_order_release);
    throw QXError(e);
  }
  m->applySettings();
  m->buildFonts();
  g_built.store(true, std::memory_order_release);
  return m;
}

FS_FontManager* FS_FindFontManager() {
  if (g_built.load(std::memory_order_acquire)) return g_manager.load(std::memory_order_acquire);
  // Never creates a manager: if none has been started, the answer is null at once, without waiting
  // for the lock.
  if (!g_manager.load(std::memory_order_acquire)) return nullptr;
  // A build is under way: wait for it (or, on the building thread, answer
  // the manager being built).
  QXMutex guard(FS_GetPoolLock());
  return g_manager.load(std::memory_order_acquire);
}

}  // namespace QXFontService_NS
