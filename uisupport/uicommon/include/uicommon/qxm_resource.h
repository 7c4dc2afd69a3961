// Resource strings, the program's folders, path conversion and small file
// services of the program and the edit box.
//
// Resource strings. Each module keeps its Japanese texts in a UTF-8 table
// compiled into it, found by identifier. qxm_LoadString searches a chain of
// modules and takes the text from the first module that has the identifier:
//
//   1. the application's current resource module (qxm_SetResourceModule);
//   2. the extension libraries, in the order they joined
//      (qxm_JoinResourceChain); Uicommon's own table joins first, when the
//      library is loaded.
//
// The program installs its own table as the current resource module once at
// start-up, before anything loads a string:
//
//   static const QXMFCCommon::ResourceFunctions program(FormpenHasString, FormpenLoadString);
//   QXMFCCommon::qxm_SetResourceModule(&program);
//
// A library with texts of its own joins the chain with a table:
//
//   const QXMFCCommon::ResourceStringEntry kTexts[] = {{31001, "ページ"}, ...};
//   static const QXMFCCommon::ResourceStringTable table(kTexts);
//   QXMFCCommon::qxm_JoinResourceChain(&table);
//
// Tests install a table of their own the same way and put the previous module
// back afterwards. Modules are not owned by the chain and must outlive their
// membership. The chain may be changed and searched from any thread.
#pragma once
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <span>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxobject.h"

namespace QXCommonNS {
class QXNode;
class QXElement;
}  // namespace QXCommonNS

namespace QXMFCCommon {

using icu::UnicodeString;

// One module's strings.
class ResourceModule {
public:
  virtual ~ResourceModule() = default;
  // The text of the identifier into text; false when this module has none
  // (an empty text is a text too).
  virtual bool findString(unsigned int id, UnicodeString& text) const = 0;
};

struct ResourceStringEntry {
  unsigned int id;
  const char* text;  // UTF-8
};

// A module over a compiled-in table. The entries may stand in any order; an
// identifier must appear once. The table itself is not copied and must stay.
class ResourceStringTable : public ResourceModule {
public:
  explicit ResourceStringTable(std::span<const ResourceStringEntry> entries);
  bool findString(unsigned int id, UnicodeString& text) const override;

private:
  std::vector<ResourceStringEntry> sorted_;
};

// A module over a pair of lookup functions (a table kept elsewhere).
class ResourceFunctions : public ResourceModule {
public:
  ResourceFunctions(bool (*has)(unsigned int), UnicodeString (*load)(unsigned int))
      : has_(has), load_(load) {}
  bool findString(unsigned int id, UnicodeString& text) const override;

private:
  bool (*has_)(unsigned int);
  UnicodeString (*load_)(unsigned int);
};

// Makes module the application's current resource module (null: none) and
// answers the one it replaces.
const ResourceModule* qxm_SetResourceModule(const ResourceModule* module);
// Appends an extension library to the chain (once; joining again is ignored).
void qxm_JoinResourceChain(const ResourceModule* module);
// Takes a library out of the chain.
void qxm_LeaveResourceChain(const ResourceModule* module);

// The text of the identifier from the first module of the chain that has it;
// an empty text when none has it.
UnicodeString qxm_LoadString(unsigned int id);

// Folders. Paths use "/"; a folder result ends with "/".

// The folder of the process's executable.
UnicodeString qxm_GetModuleFolderPath();
// The path without its last component and without a trailing "/"; the root
// keeps its "/", a bare name gives the empty text.
UnicodeString qxm_GetFolderPathFromFullPath(const UnicodeString& path);
// The shell folder of a CSIDL value (win32/shell_folders.h), empty when it is
// not known.
UnicodeString qxm_GetSpecialFolderPath(int csidl);
// <application data>/a/b/c/ ($XDG_CONFIG_HOME), each missing folder created.
UnicodeString qxm_GetAppDataFolderPath(const UnicodeString& a, const UnicodeString& b,
                                       const UnicodeString& c);
// The colour-profile folder: the first existing of the per-user and system
// icc folders of the XDG data folders; empty when there is none.
UnicodeString qxm_GetProfileFolderPath();

// A relative path resolved against the folder of the file base; any other
// path unchanged. The result is normalised ("." and ".." taken out).
UnicodeString qxm_RelPathToAbsPath(const UnicodeString& path, const UnicodeString& base);
// An absolute path made relative to the folder of the file from; a relative
// path unchanged.
UnicodeString qxm_AbsPathToRelPath(const UnicodeString& path, const UnicodeString& from);

// Deletes the folder with everything in it (links are removed, not followed).
void qxm_DeleteFolderAndFiles(const UnicodeString& folder);

// "File" resources: byte blocks compiled into the program, by identifier.
struct FileResourceEntry {
  unsigned int id;
  const unsigned char* data;
  size_t size;
};
// The program's "File" resources (the table must stay); empty: none.
void qxm_SetFileResources(std::span<const FileResourceEntry> entries);
// Writes the "File" resource of the identifier to the file, replacing it
// whole. False, and the file untouched, when there is no such resource or the
// file cannot be written.
bool qxm_ExtractFileFromResource(unsigned int id, const UnicodeString& file);

// Whether the first 1024 bytes hold "%PDF-1." followed by at least one more
// byte. The stream is read from its start.
bool qxm_IsPdfFile(std::istream& file);
bool qxm_IsPdfFile(const UnicodeString& path);

// Opens a file or address with the desktop's handler (xdg-open); the answer
// is ignored. The handler can be replaced (tests; null: the default).
void qxm_FindAndShellExecute(const UnicodeString& target);
void qxm_SetShellOpenHandler(std::function<void(const UnicodeString&)> handler);

// Puts the text on the clipboard through the window layer's hook; without a
// hook (batch mode) nothing happens.
void qxm_SetTextToClipboard(const UnicodeString& text);
void qxm_SetClipboardHandler(std::function<void(const UnicodeString&)> handler);

// The text of the element's first child that is a text node; empty when none.
UnicodeString qxm_GetElementText(QXCommonNS::QXElement* element);
// The node itself or the first of its following siblings that is an element;
// null when none (or node is null).
QXCommonNS::QXPtr<QXCommonNS::QXElement> qxm_GetNextElement(QXCommonNS::QXNode* node);

// A packed device-independent bitmap (information header, colour masks,
// colour table, bits) written to the stream as a BMP file. False, and nothing
// written, when the block is too short for its header, masks and colour table.
bool qxm_ConverDibToFile(const void* dib, size_t size, std::ostream& out);

}  // namespace QXMFCCommon
