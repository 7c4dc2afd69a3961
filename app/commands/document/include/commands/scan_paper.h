// New paper for a document: another PDF or picture in place of the paper
// (command kReplacePaper, the objects stay), and the scanned pages of a scan joined
// into the paper of a new document.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "corelib/qxtempfile.h"

class CPenwickDoc;
namespace doccmd {
class CommandTable;
}

// The pages of the scan in course, one temporary file each (a one-page PDF,
// or a bitmap when the scan keeps them so), in scanning order.
std::vector<std::unique_ptr<QXCommonNS::QXTempFile>>& GetScannedFiles();

// What the paper commands ask of the program: the waiting window messages
// dispatched.
struct CPWScanPaperHooks {
  std::function<void()> pumpMessages;
};
CPWScanPaperHooks& GetScanPaperHooks();

// Command kReplacePaper: the file chosen replaces the paper; objects stay, undo and
// redo are emptied. False when nothing was replaced: a file refused or one
// that fails to open leaves the document, its paper and undo as they were.
bool ReplacePaper(CPenwickDoc& doc);
// The scanned files joined into one PDF that becomes the paper of the
// (new, untitled) document; progress is called once per step. The files are
// released (deleted) in every case. False (the document as it was) when
// there were none or the paper could not be written or opened.
bool MakePaperFromScannedPages(CPenwickDoc& doc, const std::function<void()>& progress);
// The scanned files placed into a document as pictures of its current page.
bool InsertScannedFiles(CPenwickDoc& doc);

void RegisterScanPaperCommands(doccmd::CommandTable& table);
