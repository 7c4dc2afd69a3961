// The dialogs the document's commands open, behind one interface: the window
// shows the real ones, batch runs and tests answer from a script. Without an
// installed set every dialog reads as cancelled and messages go to the
// application's message box.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unicode/unistr.h>

class CPenwickDoc;
class CPWObject;
class CSealData;

// The number edit dialog: an integer, a decimal (bounds in steps of its last
// decimal: 25..1000 with two decimals is 0.25..10.00) or a colour (-1: "色なし").
struct CPWNumberRequest {
  enum Mode { kInteger, kDecimal, kColor };
  uint32_t captionId = 0;
  uint32_t labelId = 0;
  icu::UnicodeString unit;
  float initial = 0.0f;
  int32_t lower = 0;
  int32_t upper = 0;
  Mode mode = kInteger;
  int32_t decimals = 0;
  // Whether the dialog accepts the value (bounds, steps, colour codes).
  bool Accepts(double value) const;
};

// One field of a geometry dialog, in the user's unit; changed is set by the
// dialog when its text on closing differs from the text it opened with.
struct CPWLengthField {
  double value = 0.0;
  double lower = 0.0;
  double upper = 0.0;
  bool changed = false;
};

// "位置と大きさ": the reference point's code (1..9), x, y, width, height.
struct CPWPlacementRequest {
  icu::UnicodeString unit;  // the unit labels' text
  int32_t code = 7;
  bool codeChanged = false;
  CPWLengthField fields[4];
  int32_t decimals = 2;
};
// "位置" of a line: start x, y, end x, y.
struct CPWPositionRequest {
  icu::UnicodeString unit;
  CPWLengthField fields[4];
  int32_t decimals = 2;
};
// "トリミングの範囲": margins left, right, top, bottom.
struct CPWTrimmingRequest {
  icu::UnicodeString unit;
  CPWLengthField fields[4];
  double imageWidth = 0.0;
  double imageHeight = 0.0;
  // The image's size in twips, which the trimming must leave more than 56 of.
  int32_t imageWidthTwips = 0;
  int32_t imageHeightTwips = 0;
  int32_t decimals = 2;
};

// "他ページ出力": 0 none, 1 all pages, 2 the pages of the range text.
struct CPWOutPagesRequest {
  int32_t type = 0;
  icu::UnicodeString area;
  int32_t pageCount = 1;
};

// "ページ選択": the page of a PDF file to place and whether to fill its
// background white; page out from 1.
struct CPWPdfPageRequest {
  icu::UnicodeString path;
  int32_t pageCount = 1;
  int32_t page = 1;
  bool fillBackground = false;
};

// The output options the save dialog shows and gives back.
struct CPWOutputOptions {
  int32_t rangeKind = 1;  // 1 all pages, 2 current page, 3 page range
  int32_t currentPage = 1;
  int32_t firstPage = 1;
  int32_t lastPage = 1;
  int32_t rangeLimit = 1;
  bool objectsOnly = false;
  bool openAfterOutput = false;
  bool header = false;
  bool footer = false;
  bool respectLayers = false;
};

// The save dialog with its output options.
struct CPWSaveDialogRequest {
  icu::UnicodeString path;
  icu::UnicodeString filter;
  int32_t filterIndex = 1;
  icu::UnicodeString defaultExtension;
  icu::UnicodeString initialFolder;
  icu::UnicodeString title;
  icu::UnicodeString password;
  bool showPassword = true;
  CPWOutputOptions options;
};

// The print dialog (setup form: without the range) and its options.
struct CPWPrintRequest {
  bool setupOnly = false;
  uint32_t flags = 0;
  // The options; pagePrintable false forces objects only and no annotations.
  bool objectsOnly = true;
  bool annotations = false;
  bool fitToPaper = false;
  bool pagePrintable = true;
  bool honourLayers = false;
  bool header = true;
  bool footer = true;
  // Edge corrections (left, top) as numbers in the unit setting's unit
  // (millimetres or inches).
  double offsetLeft = 0.0;
  double offsetTop = 0.0;
  // The range: 0 all, 1 the current page, 2 from..to.
  int32_t rangeKind = 0;
  int32_t minPage = 1;
  int32_t maxPage = 1;
  int32_t currentPage = 1;
  int32_t fromPage = 1;
  int32_t toPage = 1;
  int32_t copies = 1;
  // The queue and its paper; empty: the default queue.
  std::u16string printer;
  int16_t paperSize = 0;       // 0: the queue's
  int16_t orientation = 0;     // 0: the queue's, 1 portrait, 2 landscape
};

// The seal designer: a caption, the seal to start from (null: the
// defaults), and the file the designer writes the seal's picture to. On OK
// result holds the designed seal; an empty imagePath then means nothing
// was written.
struct CPWSealDesignRequest {
  uint32_t captionId = 0;
  // A caption already made (shown in place of captionId's text).
  icu::UnicodeString caption;
  const CSealData* initial = nullptr;
  icu::UnicodeString imagePath;
  std::shared_ptr<CSealData> result;
};

class CPWCommandDialogs {
public:
  virtual ~CPWCommandDialogs() = default;
  // False on cancel; on OK value holds what the dialog accepted.
  virtual bool EditNumber(const CPWNumberRequest& request, double& value) = 0;
  virtual bool OutputPages(CPWOutPagesRequest& request) = 0;
  virtual bool Placement(CPWPlacementRequest& request) = 0;
  virtual bool Position(CPWPositionRequest& request) = 0;
  virtual bool TrimmingRange(CPWTrimmingRequest& request) = 0;
  // The display-format dialog for an object: the chosen format text.
  virtual bool TextFormat(CPenwickDoc& doc, CPWObject& object, icu::UnicodeString& format) = 0;
  virtual bool SaveAs(CPWSaveDialogRequest& request) = 0;
  // A file to open: path out.
  virtual bool OpenFile(const icu::UnicodeString& filter, const icu::UnicodeString& title,
                        const icu::UnicodeString& initialFolder, icu::UnicodeString& path) = 0;
  // A message box with an OK button: the resource id and its full text.
  virtual void Message(uint32_t id, const icu::UnicodeString& text) = 0;
  // The print dialog; without one printing is cancelled.
  virtual bool Print(CPWPrintRequest& /*request*/) { return false; }
  // The page of a PDF file to place; without a dialog placing is cancelled.
  virtual bool SelectPdfPage(CPWPdfPageRequest& /*request*/) { return false; }
  // The seal designer; without one designing is cancelled.
  virtual bool DesignSeal(CPWSealDesignRequest& /*request*/) { return false; }
};

// Installs the dialogs (null: the headless set). Not owned.
void SetCommandDialogs(CPWCommandDialogs* dialogs);
CPWCommandDialogs& GetCommandDialogs();
// The resource text of id (with extra text after it) in a message box.
void ShowCommandMessage(uint32_t id, const icu::UnicodeString& extra = icu::UnicodeString());
// False, with message 22004 naming it, for a path chosen in a file dialog that
// holds U+FFFD: the dialog's stand-in for bytes of a name that are no UTF-8, so
// that writing it would make a file of another name.
bool AcceptChosenPath(const icu::UnicodeString& path);

// Scripted answers, taken in order; with none left a dialog is cancelled. A
// value the real dialog would refuse (outside its bounds) ends the dialog as
// cancelled, as a user can only cancel then.
class CPWScriptedDialogs : public CPWCommandDialogs {
public:
  struct Answer {
    bool ok = true;
    // Numbers: the number dialog's value, the geometry fields (unset: left
    // as shown), the out-pages type.
    std::vector<std::optional<double>> numbers;
    std::optional<int32_t> code;
    icu::UnicodeString text;  // format, range text, path
    int32_t filterIndex = 0;  // 0: as offered
    std::optional<icu::UnicodeString> password;
    std::optional<CPWOutputOptions> options;
    std::optional<CPWPrintRequest> print;
    // The designer's work: fills the request's result and picture.
    std::function<void(CPWSealDesignRequest&)> design;
  };
  static Answer Cancel() {
    Answer a;
    a.ok = false;
    return a;
  }
  static Answer Number(double v) {
    Answer a;
    a.numbers.push_back(v);
    return a;
  }
  static Answer Text(const icu::UnicodeString& t) {
    Answer a;
    a.text = t;
    return a;
  }

  bool EditNumber(const CPWNumberRequest& request, double& value) override;
  bool OutputPages(CPWOutPagesRequest& request) override;
  bool Placement(CPWPlacementRequest& request) override;
  bool Position(CPWPositionRequest& request) override;
  bool TrimmingRange(CPWTrimmingRequest& request) override;
  bool TextFormat(CPenwickDoc& doc, CPWObject& object, icu::UnicodeString& format) override;
  bool SaveAs(CPWSaveDialogRequest& request) override;
  bool OpenFile(const icu::UnicodeString& filter, const icu::UnicodeString& title,
                const icu::UnicodeString& initialFolder, icu::UnicodeString& path) override;
  void Message(uint32_t id, const icu::UnicodeString& text) override;
  // The answer's print request replaces the one shown (the range and options
  // as the user left them).
  bool Print(CPWPrintRequest& request) override;
  // numbers[0] the page, code 1 fills the background.
  bool SelectPdfPage(CPWPdfPageRequest& request) override;
  // The answer's design step runs on the request.
  bool DesignSeal(CPWSealDesignRequest& request) override;

  std::deque<Answer> answers;
  // What was asked: the dialog's name per call, the number requests, the
  // last geometry and save requests as shown, and the messages' ids and texts.
  std::vector<std::string> asked;
  std::vector<CPWNumberRequest> numberRequests;
  CPWPlacementRequest lastPlacement;
  CPWTrimmingRequest lastTrimming;
  CPWSaveDialogRequest lastSave;
  CPWOutPagesRequest lastOutPages;
  CPWPrintRequest lastPrint;
  CPWPdfPageRequest lastPdfPage;
  CPWSealDesignRequest lastSealDesign;
  icu::UnicodeString lastOpenFolder;
  std::vector<uint32_t> messages;
  std::vector<icu::UnicodeString> messageTexts;

private:
  bool Next(const char* name, Answer& answer);
};
