// The font service's set-up from its configuration file: folders with their
// per-file settings and aliases, the registry and metrics switches, and the
// end-user-defined characters. The font manager holds one of these.
#pragma once
#include <unicode/unistr.h>

#include "corelib/qxuri.h"
#include "eudc.h"
#include "font_folders.h"
#include "glyphsvc/font_config.h"

namespace QXFontService_NS {

class FS_FontConfiguration {
public:
  FS_FontConfiguration() = default;
  FS_FontConfiguration(const FS_FontConfiguration&) = delete;
  FS_FontConfiguration& operator=(const FS_FontConfiguration&) = delete;

  // Reads the file of getFontConfigUri, or sets the defaults of no file (the
  // system font folders, registry and EUDC handling on). Throws the QXError
  // of the first problem (codes 1026 to 1037); what was read before it
  // stays.
  void readConfiguration();
  // The same for a given file (empty: no file).
  void readConfiguration(const QXUri& file);
  // The same for the file that comes with the program (a name found beside the library): read
  // only as fpbase::OpenTrustedFile takes it (its folder and itself the user's or root's, written
  // by no one else, no link); any other file there is taken for none.
  void readProgramConfiguration(const QXUri& file);

  QXUri configUri;
  bool useWindowsRegistry = true;
  bool otfMetricsWindows = false;  // else typographic metrics
  bool usePreferredFamily = true;
  bool eudcProcessing = true;
  // No file was read: the Windows face names get the default aliases.
  bool defaultAliases = false;
  FS_EudcData eudc;
  FS_FontFolderList folders;
};

// QXFS10_FONT_CONFIGFILE (a value of 1024 bytes or more counts as unset) or
// "font-config.xml", resolved beside the library.
QXUri getFontConfigUri();

// 1 for "true" and "yes", 0 for "false" and "no" (any letter case), else 2.
int parseBooleanValue(UnicodeString value);

}  // namespace QXFontService_NS
