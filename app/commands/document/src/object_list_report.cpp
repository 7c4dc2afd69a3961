// The object list report: a document of A4 landscape pages, one per listed
// page, its picture on the left and its rows on the right.
#include "commands/object_list_output.h"

#include <algorithm>
#include <memory>
#include <string>

#include "commands/blank_document.h"
#include "commands/command_ids.h"
#include "document/merge_data.h"
#include "corelib/qxtempfile.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "foundation/cux_error.h"
#include "foundation/cux_value.h"
#include "gdi/gdi_draw.h"
#include "pageobjects/pw_image_object.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_text_object.h"

using icu::UnicodeString;

void ObjectListSendCommand(CPenwickDoc& doc, uint32_t command);

namespace {

// Lengths are in twips, 20 to the point.
constexpr LONG kM = 240;      // 12 pt
constexpr LONG kR = kM / 2;   // one row
constexpr float kA4Long = 297.0f * 72.0f / 25.4f;
constexpr float kA4Short = 210.0f * 72.0f / 25.4f;

// Fills "%s" and "%d" alike, in order, with texts already made. Inserted text is not scanned
// again, so a keyword that contains "%s" is printed as typed. Placeholders without a value stay as
// they are.
UnicodeString Fill(const UnicodeString& format, std::initializer_list<UnicodeString> values) {
  UnicodeString out;
  auto next = values.begin();
  for (int32_t i = 0; i < format.length(); ++i) {
    if (format[i] == u'%' && i + 1 < format.length() && (format[i + 1] == u's' || format[i + 1] == u'd') &&
        next != values.end()) {
      out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

UnicodeString Number(long n) { return UnicodeString::fromUTF8(std::to_string(n)); }

// Puts a report object on the page: no style defaults, no undo, no update.
void Put(CPenwickDoc& doc, int32_t page, CPWObject* o) {
  // A failed creation arrives as null and is skipped, so callers can pass the result on unchecked.
  if (!o) return;
  o->SetSelectedFlag(false);
  doc.AddPWObject(page, o, false, false, false, false);
}

void Line(CPenwickDoc& doc, int32_t page, LONG x1, LONG y1, LONG x2, LONG y2, int32_t width = 1) {
  CPWObject* o = doc.NewPWObject2(-1, PWOBJ_LINE, RECT{x1, y1, x2, y2}, {}, 0, 0);
  if (!o) return;
  o->SetLineWidth(width);
  Put(doc, page, o);
}

// Returns the text object after it has been put on the page, so that the caller can still style it
// but must not delete it. The result is null if no text object could be made.
CPWTextObject* Text(CPenwickDoc& doc, int32_t page, const RECT& r, const UnicodeString& text, int align) {
  CPWObject* o = doc.NewPWObject2(-1, PWOBJ_TEXT, r, {}, 0, doc.GetCurrentPageRotation());
  auto* t = dynamic_cast<CPWTextObject*>(o);
  if (!t) {
    delete o;
    return nullptr;
  }
  t->SetText(text, false);
  t->SetHorizontalAlign(align);
  t->SetVerticalAlign(1);
  t->SetAutoFontSize(true);
  t->SetLineStyle(PS_NULL);
  // A row is 6 pt high: the text takes all of it.
  t->SetHorizontalMargin(CUXValue(0.0f, 29).GetValue());
  t->SetVerticalMargin(CUXValue(0.0f, 29).GetValue());
  Put(doc, page, t);
  return t;
}

// Builds one report page. Rows have the fixed height kR: one for the heading, n - 2 for the table
// with its captions, and one for the total, which together fill the n rows between the margins.
void LayOutPage(CPenwickDoc& report, int32_t page, int32_t sourcePage, const UnicodeString& picture,
                const CPWObjectListTable& rows, const std::vector<int>& widths, const UnicodeString& keyword,
                const UnicodeString& dateCaption) {
  const SIZE size = report.m_pPdfDocument->getPageSize(page);
  const LONG W = size.cx, H = size.cy, h2 = W / 2;
  // A height of 11900 gives (11900 - 480) / 120 = 95 rows, so the table has 93 rows: the captions
  // and up to 92 objects.
  const LONG n = (H - 2 * kM) / kR;

  // The page's picture, fitted into the left half, then inset by M.
  const int32_t imageId = report.m_imageList.AddImage(&report, picture, nullptr);
  // If the picture cannot be loaded, the left half stays empty and the list is still laid out.
  if (CPWImageHolder* holder = imageId >= 0 ? report.m_imageList.GetImageHolder(imageId) : nullptr) {
    const SIZE p = holder->GetImageSize();
    if (p.cx > 0 && p.cy > 0) {
      // The smaller factor keeps the proportions. A 4000 by 3000 picture in a half of 8000 by
      // 12000 gets min(2, 4) = 2, so 8000 by 6000; centring gives x = 0 and y = 3000, and the
      // inset then takes kM off each side.
      const double scale = std::min(double(h2) / p.cx, double(H) / p.cy);
      const LONG w = LONG(p.cx * scale), h = LONG(p.cy * scale);
      const LONG x = (h2 - w) / 2, y = (H - h) / 2;
      CPWObject* image = report.NewPWObject2(-1, PWOBJ_IMAGE, RECT{x + kM, y + kM, x + w - kM, y + h - kM}, {}, 0, 0);
      if (image) {
        image->SetImageId(imageId);
        image->SetLineColor(0);
        if (auto* i = dynamic_cast<CPWImageObject*>(image)) i->UpdateRatios();
        Put(report, page, image);
      }
    }
  }
  Line(report, page, h2, kM, h2, H - kM, 2);

  UnicodeString heading = Fill(u"ページ：%d", {Number(sourcePage)});
  if (!keyword.isEmpty()) heading += UnicodeString(u"　") + Fill(u"検索テキスト：%s", {keyword});
  if (!dateCaption.isEmpty()) heading += UnicodeString(u"　") + Fill(u"日付検索：%s", {dateCaption});
  Text(report, page, RECT{h2 + kM, kM, W - kM, kM + kR}, heading, 1);

  CPWObject* frame = report.NewPWObject2(-1, PWOBJ_RECT, RECT{h2 + kM, kM, W - kM, H - kM}, {}, 0, 0);
  Put(report, page, frame);
  Line(report, page, h2, kM + kR, W, kM + kR);
  Line(report, page, h2, kM + 2 * kR, W, kM + 2 * kR);

  const LONG tableWidth = h2 - 2 * kM;
  // The number of rows the loop below will draw. It is needed in advance, because the column lines
  // are drawn at full length together with row 0.
  const long shown = std::min<long>(static_cast<long>(rows.size()), n - 2);
  long u = 0;
  for (; u < static_cast<long>(rows.size()) && u <= n - 3; ++u) {
    Line(report, page, h2, kM + 2 * kR + u * kR, W, kM + 2 * kR + u * kR);
    LONG x = h2 + kM;
    const auto& cells = rows[static_cast<size_t>(u)];
    for (size_t c = 0; c < cells.size(); ++c) {
      // The width is a percentage of the table, and a column without one gets no width. The list
      // passes 10, 20, 20 and 25, so the last quarter of the table stays empty.
      const int percent = c < widths.size() ? widths[c] : 0;
      const LONG cw = static_cast<LONG>(percent / 100.0 * tableWidth);
      const LONG top = u == 0 ? kM + kR : kM + kR + u * kR;
      CPWTextObject* cell = Text(report, page, RECT{x, top, x + cw, top + kR}, cells[c], 1);
      if (u == 0) {
        if (cell) {
          cell->SetFillColor(0x808080);
          cell->SetFillTransparency(50);
        }
        Line(report, page, x, kM + kR, x, kM + kR + shown * kR);
      }
      x += cw;
    }
  }
  // Row 0 holds the captions and is not counted. The total covers the rows that did not fit as
  // well: 100 rows with n = 95 draw 93, but the total reads 99 and is shown in red with a note.
  const long listed = static_cast<long>(rows.size()) - 1;
  const bool cut = u < static_cast<long>(rows.size());
  const LONG top = kM + kR + u * kR;
  CPWTextObject* total = Text(report, page, RECT{h2 + kM, top, W - kM, top + kR},
                              cut ? Fill(u"合計：%d 件 (表示できなかったレコードがあります。)", {Number(listed)})
                                  : Fill(u"合計：%d 件", {Number(listed)}),
                              2);
  if (total && cut) total->SetTextColorRed();
}

}  // namespace

// Returns false when the PDF, every page picture or the report document could not be made. True
// means the output command was sent, not that it succeeded.
bool OutputObjectListReport(const UnicodeString& dateCaption, const CPWObjectListTables& tables, CPenwickDoc& doc,
                            bool print, const UnicodeString& keyword, const std::vector<int>& widths) {
  CPWObjectListOutputHooks& hooks = GetObjectListOutputHooks();
  // The wait cursor and the progress, over two steps a page and five more.
  struct Progress {
    CPWObjectListOutputHooks& hooks;
    Progress(CPWObjectListOutputHooks& h, int range) : hooks(h) {
      if (hooks.beginProgress) hooks.beginProgress(range);
    }
    // Ending the progress in the destructor covers the early returns too, so the wait cursor does
    // not stay behind.
    ~Progress() {
      if (hooks.endProgress) hooks.endProgress();
    }
    void Step() {
      if (hooks.stepProgress) hooks.stepProgress();
    }
  } progress(hooks, 2 * static_cast<int>(std::count_if(tables.begin(), tables.end(),
                                                       [](const CPWObjectListTable& t) { return !t.empty(); })) +
                        5);

  // The document with its objects as PDF, then a picture of each listed page.
  QXCommonNS::QXTempFile pdf(nullptr, UnicodeString(u"PW"), UnicodeString(u".pdf"));
  try {
    OutputMergedPDF(doc, UnicodeString(), pdf.getFileName(), 0);
  } catch (const CUXError&) {
    return false;
  }
  progress.Step();
  // The picture files are held until the function returns, because LayOutPage opens them by name.
  std::vector<std::unique_ptr<QXCommonNS::QXTempFile>> pictures;
  // Runs parallel to pictures: entry k is the source page of report page k + 1. With rows on pages
  // 2 and 4 it holds 2 and 4. A page whose conversion fails goes into neither, so the two stay in
  // step.
  std::vector<int32_t> sources;
  for (size_t p = 0; p < tables.size(); ++p) {
    if (tables[p].empty()) continue;
    progress.Step();
    auto picture = std::make_unique<QXCommonNS::QXTempFile>(nullptr, UnicodeString(u"PW"), UnicodeString(u".png"));
    if (!CPenwickDoc::ConvPdfToEmfPage(pdf.getFileName(), picture->getFileName(), static_cast<int32_t>(p + 1), true))
      continue;
    pictures.push_back(std::move(picture));
    sources.push_back(static_cast<int32_t>(p + 1));
  }
  // Without a single picture there would be a report of no pages, so none is created.
  if (pictures.empty()) return false;

  UnicodeString title = doc.GetTitle();
  // The longer pattern goes first so that the space leaves with the star: "Plan *" becomes "Plan".
  // Stars elsewhere in the title are removed as well.
  title.findAndReplace(UnicodeString(u" *"), UnicodeString());
  title.findAndReplace(UnicodeString(u"*"), UnicodeString());

  // The report document: the program's new window, or the output's own.
  const int32_t count = static_cast<int32_t>(pictures.size());
  // Set only when no hook supplies a document. It also decides the clean-up below: an own document
  // is freed on return, a supplied one is closed by command.
  std::unique_ptr<CPenwickDoc> own;
  CPenwickDoc* report = nullptr;
  if (hooks.newBlankDocument) {
    report = hooks.newBlankDocument(count, kA4Long, kA4Short);
  } else {
    own = std::make_unique<CPenwickDoc>();
    if (NewBlankDocument(*own, count, kA4Long, kA4Short)) report = own.get();
  }
  if (!report) return false;
  report->m_currentPage = 1;

  CPWHeaderFooterSettings& hf = report->m_hfSettings;
  hf.m_title = title;
  hf.m_text[0] = Fill(u"　オブジェクト一覧 [%s]||%s %s　", {u"&t", u"&d", u"&m"});
  hf.m_text[1] = Fill(u"||%s / %s　", {u"&p", u"&P"});
  hf.m_fontSize[0] = u"12";
  for (int i = 0; i < 2; ++i) {
    hf.m_output[i] = 1;
    hf.m_posXL[i] = hf.m_posXC[i] = hf.m_posXR[i] = hf.m_posY[i] = CUXValue(0.0f, 7);
  }
  progress.Step();
  // The source page picks the table, at index page minus one, since tables has an entry for every
  // page and not just the listed ones.
  for (int32_t k = 0; k < count; ++k, progress.Step())
    LayOutPage(*report, k + 1, sources[static_cast<size_t>(k)], pictures[static_cast<size_t>(k)]->getFileName(),
               tables[static_cast<size_t>(sources[static_cast<size_t>(k)] - 1)], widths, keyword, dateCaption);

  progress.Step();
  {
    // The objects draw from the active document's stores: the report's own
    // while it is output (the program's window activates it itself).
    AppContext& app = GetAppContext();
    CPenwickDoc* const active = app.activeDoc;
    app.activeDoc = report;
    ObjectListSendCommand(*report, print ? cmdid::kFilePrint : cmdid::kPdfOutput);
    // The former document is put back only if the report is still active; if the command activated
    // another one, that choice stands.
    if (app.activeDoc == report) app.activeDoc = active;
  }
  // The generated report does not count as edited. This comes before the close command, after
  // which report must not be used.
  report->SetModifiedFlag(false);
  if (!own) ObjectListSendCommand(*report, cmdid::kFileClose);
  return true;
}
