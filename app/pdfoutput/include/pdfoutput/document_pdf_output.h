// Writing a document as PDF: the output request, the mapping of output
// counters to paper pages and merge records, what the output needs of the
// paper and of the window (behind narrow interfaces with headless forms), and
// the edit-information header comment.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "pdfwriter/pdf_settings.h"

class C_Pdf;
class CPenwickDoc;
class CPWPdfCreator;

// One output run's request, passed by value.
struct PWPdfOutputRequest {
  int32_t m_bEmbedProject = 0;
  icu::UnicodeString m_pszPath;
  PWOutputInfo* m_pOutputInfo = nullptr;
  int32_t m_nMergePage = 0;
  int32_t m_bBatch = 0;
  int32_t m_nObjectOption = 0;
  // m_pszPath is a temporary its caller puts in place whole: the PDF is written there
  // directly, not into a temporary of its own and copied.
  int32_t m_bTemporaryTarget = 0;
};

// First and last output counter of the request's range.
void GetOutputRange(const PWOutputInfo& info, int32_t& first, int32_t& last);

// Where an output counter goes: the paper page and the record (0 the
// document's current row, r >= 2 the iterator r - 2 of the record list).
struct PWOutputSlot {
  int32_t page = 0;
  int32_t record = 1;
};
// P paper pages, merge page L (0 none), M further records, with or without
// the merge mode where every record repeats all pages.
PWOutputSlot MapOutputCounter(int32_t counter, int32_t pageCount, int32_t mergePage, int32_t recordCount,
                              bool allPagesRepeat);
// The output counter at which a document page first comes out (with the first
// record): a page after the merge page comes after the merge page's further
// copies. Printing and the PDF output take the current page through it.
int32_t OutputCounterOfPage(int32_t page, int32_t mergePage, int32_t recordCount, bool allPagesRepeat);

// The output's view of the paper: the page count, the five boxes of a page in
// points (PDF user space: left, bottom, right, top), the page's rotation in
// the paper, a page drawn into a one-page PDF (for papers that cannot be
// imported as they are) and the paper's bookmarks on the writer.
class CPWPaperPages {
public:
  virtual ~CPWPaperPages() = default;
  virtual int32_t GetPageCount() const = 0;
  // kind 0 media, 1 crop, 2 bleed, 3 trim, 4 art; false when the page has none.
  virtual bool GetPageBox(int32_t page, int32_t kind, float box[4]) const = 0;
  virtual int32_t GetPageRotation(int32_t page) const = 0;
  // Draws the paper page, as it stands in the paper, into a new PDF at path.
  virtual bool MakePdfPage(int32_t page, const std::string& path, std::string& error) = 0;
  // The paper's bookmarks written through the writer, their targets on the
  // output pages: outputPages holds the paper page of each output page in
  // order. True when there are none; false when the writer refused them.
  virtual bool OutputBookmarks(C_Pdf* pdf, const std::vector<int32_t>& outputPages) = 0;
};

// The document's paper file (a PDF, with its open password) read for output.
// Null when it cannot be opened; error then says why.
std::unique_ptr<CPWPaperPages> OpenPaperPages(const std::string& path, const std::string& password,
                                              std::string& error);

// What the output shows in window mode: the frame's modal state, the progress
// dialog, the warning before the conversion path and the message boxes. The
// headless form shows nothing and answers OK; it keeps the texts it was given.
class CPWPdfOutputUI {
public:
  virtual ~CPWPdfOutputUI() = default;
  virtual void BeginModalState() {}
  virtual void EndModalState() {}
  // The progress dialog with its text, over first..last.
  virtual void CreateProgress(const icu::UnicodeString& text, int32_t first, int32_t last) {
    (void)text, (void)first, (void)last;
  }
  virtual void SetProgressText(const icu::UnicodeString& text) { (void)text; }
  // Dispatches waiting messages; true when the user pressed cancel.
  virtual bool PumpAndCheckCancel() { return false; }
  virtual void SetProgressPos(int32_t pos) { (void)pos; }
  virtual void DestroyProgress() {}
  // The exclamation box with OK and Cancel; true for OK.
  virtual bool ConfirmWarning(const icu::UnicodeString& text) {
    warnings.push_back(text);
    return warningAnswer;
  }
  // A message box with an OK button.
  virtual void ShowMessage(const icu::UnicodeString& text) { messages.push_back(text); }

  std::vector<icu::UnicodeString> warnings;
  std::vector<icu::UnicodeString> messages;
  bool warningAnswer = true;
};

// What the output calls outside itself; the program fills these.
struct CPWPdfOutputHooks {
  // The window's interface; null runs headless.
  CPWPdfOutputUI* ui = nullptr;
  // The paper of a document; null uses OpenPaperPages on its internal file.
  std::function<std::unique_ptr<CPWPaperPages>(CPenwickDoc&, std::string& error)> openPaper;
  // Writes the project package (zip) at path; false when it failed. Unset:
  // the document's own SaveToXml.
  std::function<bool(CPenwickDoc&, const icu::UnicodeString& path)> saveProject;
  // Whether an object asks for recalculation.
  std::function<bool(CPenwickDoc&)> needsRecalc;
  // The application's output log.
  std::function<void(const icu::UnicodeString& path)> appendOutputLog;
};
void SetPdfOutputHooks(const CPWPdfOutputHooks& hooks);
CPWPdfOutputHooks& GetPdfOutputHooks();

// Wires the batch merge output to CPenwickDoc::OutputPDF (batch mode, the
// whole range of output sheets) and the page objects to the PDF canvas.
void InstallDocumentPdfOutput();

// The edit-information comment: "%%", the project namespace URI, a space, the
// length of the base64 text, a space and the base64 text of the package.
std::string MakeEditInfoComment(const std::string& base64);
// The project namespace URI of project.xml.
extern const char kProjectNamespaceUri[];

// Whether bytes hold any of the texts in UTF-8 or UTF-16LE (empty texts are
// passed over).
bool ContainsSecret(const std::string& bytes, const std::vector<icu::UnicodeString>& secrets);
