// Saving a document (a project package, or a PDF carrying the project), the
// PDF output command, default file names, the backup copy and the project
// kind of a file's first bytes.
#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include <unicode/unistr.h>

class CCmdUI;
class CPenwickDoc;
class CPWDataSourceIterator;
struct PWPdfOutputRequest;

// What saving calls outside the document; the program fills these.
struct CPWSaveHooks {
  // The configured output log gets the saved path (none: no log).
  std::function<void(const icu::UnicodeString&)> appendLog;
  // The recent-file list.
  std::function<void(const icu::UnicodeString&)> addRecentFile;
  // Opens a written file with the desktop's viewer.
  std::function<void(const icu::UnicodeString&)> shellOpen;
  // The child frame's icon for the opened-file kind.
  std::function<void(CPenwickDoc&, int32_t iconId)> setFrameIcon;
  // The PDF writer (default: the document's own OutputPDF).
  std::function<bool(CPenwickDoc&, const std::vector<CPWDataSourceIterator>&, PWPdfOutputRequest)> outputPDF;
  // The PDF settings sheet of command kPdfOutputSettings, titled with the text given.
  std::function<void(CPenwickDoc&, const icu::UnicodeString& title)> showPdfSettings;
};
void SetSaveHooks(const CPWSaveHooks& hooks);
CPWSaveHooks& GetSaveHooks();

// 3 older tagged archive, 4 project package, 100 protected package, 0 other;
// the stream is back at its start afterwards.
int32_t GetProjectFileKind(std::istream& file);

// The proposal of the PDF output command: the last output path while its
// folder exists, else the first free "name(n).pdf".
icu::UnicodeString GetDefaultPdfOutputPath(CPenwickDoc& doc);
// With the backup option, an existing target is first copied to path + ".$",
// with the target's permissions; false when the copy could not be written, or
// the target is reached through another user's link in a folder others may
// write (refusedLink then names it).
bool BackupBeforeSave(const icu::UnicodeString& path, std::string* refusedLink = nullptr);

// A write that failed since failuresBefore (fpbase::LastWriteFailure().count
// before it), in a message box: the file and why (a link refused is named).
void ShowWriteFailure(const icu::UnicodeString& path, unsigned long failuresBefore);

// The framework's save (Save, Save As, on close); path null: ask.
bool DoSave(CPenwickDoc& doc, const icu::UnicodeString* path, bool replace);
// Commands kFileSave, kFileSaveAs, kPdfOutput and kPdfOutputSettings, which
// RegisterSaveCommands puts in the document's table.
bool OnSaveCommand(CPenwickDoc& doc, uint32_t id);
bool OnUpdateSaveCommand(CPenwickDoc& doc, CCmdUI& ui);
