/*
 * Gives the commands one access point for asking the user, behind which the set of dialogs can be
 * exchanged. Until a set is installed, a headless one answers every question with a cancel. The
 * scripted set replays queued answers instead: a call logs its name, takes the next answer, checks
 * it and writes it into the request. It also keeps copies of most requests as they arrived, so
 * that a caller can look at what was asked.
 */
#include "commands/command_dialogs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "document/app_context.h"
#include "commands/dialog_models.h"
#include "foundation/resource_strings.h"

namespace {

// The headless set: every dialog is cancelled; messages reach the
// application's message box (or the error stream).
class HeadlessDialogs : public CPWCommandDialogs {
public:
  bool EditNumber(const CPWNumberRequest&, double&) override { return false; }
  bool OutputPages(CPWOutPagesRequest&) override { return false; }
  bool Placement(CPWPlacementRequest&) override { return false; }
  bool Position(CPWPositionRequest&) override { return false; }
  bool TrimmingRange(CPWTrimmingRequest&) override { return false; }
  bool TextFormat(CPenwickDoc&, CPWObject&, icu::UnicodeString&) override { return false; }
  bool SaveAs(CPWSaveDialogRequest&) override { return false; }
  bool OpenFile(const icu::UnicodeString&, const icu::UnicodeString&, const icu::UnicodeString&,
                icu::UnicodeString&) override {
    return false;
  }
  void Message(uint32_t, const icu::UnicodeString& text) override {
    AppContext& app = GetAppContext();
    if (app.showMessage) app.showMessage(text);
  }
};

CPWCommandDialogs* g_dialogs = nullptr;

// The text a field shows for a value with that many decimals.
std::string FieldText(double value, int32_t decimals) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", static_cast<int>(decimals), value);
  return b;
}

}  // namespace

// Only the pointer is kept, so the set must outlive its use; null brings the headless set back.
void SetCommandDialogs(CPWCommandDialogs* dialogs) { g_dialogs = dialogs; }

CPWCommandDialogs& GetCommandDialogs() {
  static HeadlessDialogs headless;
  return g_dialogs ? *g_dialogs : headless;
}

void ShowCommandMessage(uint32_t id, const icu::UnicodeString& extra) {
  icu::UnicodeString text = FormpenLoadString(id);
  text += extra;
  GetCommandDialogs().Message(id, text);
}

// U+FFFD replaces bytes that could not be decoded, so a path containing it no longer names the
// chosen file. The user is told and the path is refused.
bool AcceptChosenPath(const icu::UnicodeString& path) {
  if (path.indexOf(static_cast<char16_t>(0xFFFD)) < 0) return true;
  ShowCommandMessage(22004, path + u" (" + FormpenErrorReason(EILSEQ) + u")");
  return false;
}

// The name is logged even when no answer is queued. A queued answer is used up even if its ok is
// false, so a scripted cancel takes one place in the queue.
bool CPWScriptedDialogs::Next(const char* name, Answer& answer) {
  asked.push_back(name);
  if (answers.empty()) return false;
  answer = answers.front();
  answers.pop_front();
  return answer.ok;
}

// A missing, empty or unaccepted number counts as a cancel and leaves value untouched.
bool CPWScriptedDialogs::EditNumber(const CPWNumberRequest& request, double& value) {
  numberRequests.push_back(request);
  Answer a;
  if (!Next("number", a) || a.numbers.empty() || !a.numbers[0]) return false;
  if (!request.Accepts(*a.numbers[0])) return false;
  value = *a.numbers[0];
  return true;
}

bool CPWScriptedDialogs::OutputPages(CPWOutPagesRequest& request) {
  lastOutPages = request;
  Answer a;
  if (!Next("outpages", a)) return false;
  // Without a code the type shown in the request stays. Only type 2 takes its area from the
  // answer's text; for 0 and 1 the request's own area is passed to the check.
  const int32_t type = a.code.value_or(request.type);
  if (type < 0 || type > 2) return false;
  fpdlg::Refusal why;
  if (!fpdlg::CheckOutPages(type, type == 2 ? a.text : request.area, request.pageCount, why)) return false;
  // Written only after the check, so a refused answer leaves the request as it was.
  request.type = type;
  if (type == 2) request.area = a.text;
  return true;
}

namespace {

// The answer's fields checked as the dialog checks them on OK, then stored
// where their text differs from the text shown.
bool ApplyScriptedFields(const fpdlg::GeometryModel& model, CPWLengthField* fields, int32_t decimals,
                         const std::vector<std::optional<double>>& numbers) {
  fpdlg::Refusal why;
  // At most four numbers are read, and all are checked before the first is stored, so a refusal
  // changes no field.
  const int count = std::min<int>(4, static_cast<int>(numbers.size()));
  if (!model.CheckValues(numbers.data(), count, why)) return false;
  for (int i = 0; i < count; ++i) {
    // An absent number leaves both the field's value and its changed flag alone.
    if (!numbers[i]) continue;
    // Compared before the next line overwrites the old value. The new value is stored even if the
    // texts agree; then only the flag stays false.
    fields[i].changed = FieldText(*numbers[i], decimals) != FieldText(fields[i].value, decimals);
    fields[i].value = *numbers[i];
  }
  return true;
}

}  // namespace

bool CPWScriptedDialogs::Placement(CPWPlacementRequest& request) {
  lastPlacement = request;
  Answer a;
  if (!Next("placement", a)) return false;
  // The code is tested before the fields are applied, so a code outside 1 to 9 changes nothing in
  // the request.
  if (a.code && (*a.code < 1 || *a.code > 9)) return false;
  // Width and height are never negative in the dialog.
  if (!ApplyScriptedFields(fpdlg::GeometryModel(request), request.fields, request.decimals, a.numbers)) return false;
  if (a.code) {
    // Must precede the assignment, or the comparison would always find the codes equal.
    request.codeChanged = *a.code != request.code;
    request.code = *a.code;
  }
  return true;
}

bool CPWScriptedDialogs::Position(CPWPositionRequest& request) {
  Answer a;
  if (!Next("position", a)) return false;
  return ApplyScriptedFields(fpdlg::GeometryModel(request), request.fields, request.decimals, a.numbers);
}

bool CPWScriptedDialogs::TrimmingRange(CPWTrimmingRequest& request) {
  lastTrimming = request;
  Answer a;
  if (!Next("trimming", a)) return false;
  return ApplyScriptedFields(fpdlg::GeometryModel(request), request.fields, request.decimals, a.numbers);
}

bool CPWScriptedDialogs::TextFormat(CPenwickDoc&, CPWObject&, icu::UnicodeString& format) {
  Answer a;
  if (!Next("textformat", a)) return false;
  format = a.text;
  return true;
}

bool CPWScriptedDialogs::SaveAs(CPWSaveDialogRequest& request) {
  lastSave = request;
  Answer a;
  if (!Next("save", a)) return false;
  if (a.text.isEmpty()) return false;
  request.path = a.text;
  if (a.filterIndex > 0) request.filterIndex = a.filterIndex;
  if (a.password) request.password = *a.password;
  if (a.options) {
    const CPWOutputOptions& o = *a.options;
    // Only kind 3 has its page limits checked: with a rangeLimit of 10, pages 3 to 10 pass, while
    // 3 to 12 or 5 to 4 are refused.
    if (o.rangeKind < 1 || o.rangeKind > 3) return false;
    if (o.rangeKind == 3 && (o.firstPage < 1 || o.lastPage < o.firstPage || o.lastPage > request.options.rangeLimit))
      return false;
    // What the dialog fixes stays as it was shown.
    const CPWOutputOptions shown = request.options;
    request.options = o;
    request.options.currentPage = shown.currentPage;
    request.options.rangeLimit = shown.rangeLimit;
  }
  return true;
}

bool CPWScriptedDialogs::OpenFile(const icu::UnicodeString&, const icu::UnicodeString&,
                                  const icu::UnicodeString& initialFolder, icu::UnicodeString& path) {
  lastOpenFolder = initialFolder;
  Answer a;
  if (!Next("open", a) || a.text.isEmpty()) return false;
  path = a.text;
  return true;
}

// A message takes no answer from the queue, so messages in between do not shift the answers meant
// for dialogs.
void CPWScriptedDialogs::Message(uint32_t id, const icu::UnicodeString& text) {
  asked.push_back("message");
  messages.push_back(id);
  messageTexts.push_back(text);
}

bool CPWScriptedDialogs::Print(CPWPrintRequest& request) {
  lastPrint = request;
  Answer a;
  if (!Next("print", a)) return false;
  // An answer without print data accepts the request as shown.
  if (a.print) {
    const CPWPrintRequest shown = request;
    request = *a.print;
    // What the dialog fixes stays as it was shown.
    request.setupOnly = shown.setupOnly;
    request.pagePrintable = shown.pagePrintable;
    request.minPage = shown.minPage;
    request.maxPage = shown.maxPage;
    request.currentPage = shown.currentPage;
    // Applied after the answer is copied in, so it overrides whatever the answer chose for these
    // two.
    if (!shown.pagePrintable) {
      request.objectsOnly = true;
      request.annotations = false;
    }
  }
  return true;
}

bool CPWScriptedDialogs::SelectPdfPage(CPWPdfPageRequest& request) {
  lastPdfPage = request;
  Answer a;
  if (!Next("pdfpage", a)) return false;
  fpdlg::PdfPageChoiceModel model(request.pageCount);
  // The number passes through text because the model takes the page as typed text. The clamp
  // bounds it to eleven characters, which fit the buffer. Without a number the model's initial
  // text is used.
  if (!a.numbers.empty() && a.numbers[0]) {
    char b[32];
    std::snprintf(b, sizeof b, "%.0f", std::clamp(*a.numbers[0], -1e9, 1e9));
    model.ApplyPageText(icu::UnicodeString::fromUTF8(b));
  }
  // Code 1 turns the background fill on and another code turns it off; without a code the present
  // setting is passed on.
  request.page = model.Accept(model.PageText(), a.code ? *a.code == 1 : fpdlg::PdfPageChoiceModel::FillBackground());
  request.fillBackground = fpdlg::PdfPageChoiceModel::FillBackground();
  return true;
}

bool CPWScriptedDialogs::DesignSeal(CPWSealDesignRequest& request) {
  lastSealDesign = request;
  Answer a;
  if (!Next("seal", a)) return false;
  // The callback edits the request directly; without one the dialog counts as accepted with the
  // request unchanged.
  if (a.design) a.design(request);
  return true;
}
