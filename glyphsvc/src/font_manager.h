// The font manager: the one process-wide object behind every name-based
// service. It holds the configuration (folders, switches, end-user-defined
// characters), the main pool of installed fonts, the alias pool of the
// configured names and the errors met while it was built.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxerror.h"
#include "corelib/qxuri.h"
#include "font_config.h"
#include "font_folders.h"
#include "font_freetype.h"
#include "font_pool.h"
#include "glyphsvc/font_enum.h"
#include "sfnt_owner.h"

namespace QXFontService_NS {

class FS_ExtraFontManager;

class FS_FontManager : private FS_FolderScanSink {
public:
  FS_FontManager();
  FS_FontManager(const FS_FontManager&) = delete;
  FS_FontManager& operator=(const FS_FontManager&) = delete;
  ~FS_FontManager() override;

  // Reads the configuration file (the process's, or the given one; empty:
  // none) into this manager. Throws the QXError of a diagnostic; what was
  // read before it stays.
  void readConfiguration();
  void readConfiguration(const QXUri& file);
  // The folder scan, the system font registry and the end-user-defined
  // characters. A QXError ends these steps and is recorded. Run it with
  // the pool lock held.
  void buildFonts();
  // Makes the font classes answer by this manager's switches
  // ("use-preferred-family", "otf-metrics-mode").
  void applySettings() const;

  // The alias pool first, then the main pool; fromAlias tells which one
  // answered.
  FS_FontRef findFont(const UnicodeString& family, const FS_FontStyle& style, bool* fromAlias = nullptr);
  // The run-time fonts of extras (when given), then the alias pool, then the
  // main pool; the first non-zero callback answer ends the walk.
  int enumFontFamilies(const UnicodeString& family, FS_EnumFontFamProc callback, void* userData,
                       FS_ExtraFontManager* extras);

  void appendError(const QXError& error);
  int getErrorCount() const;
  // Copies record index out; false when there is none.
  bool getError(int index, QXError& out) const;
  FT_Library getFreeTypeLibrary() { return FS_GetFreeTypeLibrary(); }

  // Folders and font files.
  void scanFontFolders();
  void readFontRegistry(const UnicodeString& subKey);
  // Registers a folder at run time with its font files (no sub-folders,
  // settings or aliases); the number of fonts added, 0 when the folder was
  // registered already. Takes the pool lock.
  int addFontFolderPath(const QXUri& folder);
  // Makes, reads and puts into the main pool the font of one file of a
  // folder; registered under its names unless eudc is set. None when the
  // file cannot be opened or read.
  FS_BaseFont* createFontFromFile(FS_FontFolder& folder, const FS_FontNameKey& file, bool eudc);
  // Puts a font read from a file into the main pool (and its names, unless eudc), with
  // the errors its reading gave.
  FS_BaseFont* addFileFont(QXCommonNS::QXPtr<FS_BaseFont> font, const std::vector<QXError>& errors, bool eudc);

  // End-user-defined characters.
  bool isEudcCode(int code) const { return config_.eudc.isEudcCode(code); }
  FS_FontRef getSystemEudcFont(bool vertical) const { return config_.eudc.getSystemEudcFont(vertical); }
  const FS_EudcData& getEudcData() const { return config_.eudc; }

  FS_FontConfiguration& getConfiguration() { return config_; }
  const FS_FontConfiguration& getConfiguration() const { return config_; }
  FS_FontFolderList& getFolders() { return config_.folders; }

  FS_FontPool mainPool;
  FS_FontPool aliasPool;

  // Where the index of the installed fonts is kept (the user's cache folder by
  // default; empty: no index, every folder and file is read).
  void setFontIndexPath(std::string path) { indexPath_ = std::move(path); }
  // What the index answered in the last build, and what it did not.
  size_t getIndexHits() const { return lastIndexHits_; }
  size_t getIndexMisses() const { return lastIndexMisses_; }

private:
  bool fontFile(FS_FontFolder& folder, const FS_FontNameKey& file) override;
  void folderScanned(FS_FontFolder& folder) override;
  // The system-wide EUDC font (twice: horizontal and vertical) and the
  // per-family ones linked to the first face of their family.
  void loadEudcFonts();
  FS_BaseFont* createEudcFont(const QXUri& file);
  // Lets every sfnt face of the font find the EUDC glyphs of its text.
  void attachEudcSources(FS_BaseFont* font);

  FS_FontConfiguration config_;
  std::string indexPath_ = FS_FontIndex::defaultPath();
  FS_FontIndex* index_ = nullptr;  // during a build or a folder added at run time
  size_t lastIndexHits_ = 0, lastIndexMisses_ = 0;
  std::vector<QXError> errors_;
  std::vector<std::unique_ptr<FS_SfntEudcSource>> eudcSources_;
};

// Without an argument: the process-wide manager, built under the pool lock
// on the first call (the configuration's QXError is thrown out of that call
// only; the manager stays built). With a manager: reads the configuration
// into it and answers it, or none after recording a QXError in it.
FS_FontManager* FS_GetFontManager(FS_FontManager* manager = nullptr);
// The process-wide manager once built (waiting for a build in progress on
// another thread), or none; never builds it.
FS_FontManager* FS_FindFontManager();
// Called whenever installed fonts are added (see FS_GetFontSetGeneration).
void FS_BumpFontSetGeneration();

}  // namespace QXFontService_NS
