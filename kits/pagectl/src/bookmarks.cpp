// The paper's outline written into an output PDF.
#include <cfloat>
#include <map>
#include <memory>
#include <string>

#include "pdfctrl_impl.h"
#include "pdfmaker/pl_annot.h"

namespace Viewkit {

namespace {

// These deleters let the smart pointers below release what poppler hands out on the early returns
// too.
struct IterFree {
  void operator()(PopplerIndexIter* i) const { poppler_index_iter_free(i); }
};
struct ActionFree {
  void operator()(PopplerAction* a) const { poppler_action_free(a); }
};
struct DestFree {
  void operator()(PopplerDest* d) const { poppler_dest_free(d); }
};
using IterPtr = std::unique_ptr<PopplerIndexIter, IterFree>;
using ActionPtr = std::unique_ptr<PopplerAction, ActionFree>;
using DestPtr = std::unique_ptr<PopplerDest, DestFree>;

// Turns UTF-8 into the UTF-16 the PDF writer takes. The result owns its text, and null gives an
// empty string, so an item without a title still has one to pass on.
std::u16string wide(const char* utf8) {
  if (!utf8) return std::u16string();
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(utf8);
  return std::u16string(u.getBuffer(), static_cast<size_t>(u.length()));
}

// Walks poppler's outline depth first and repeats it as calls to the PDF writer, in the order the
// items appear. It holds the document and the writer only by reference and pointer, so both must
// outlive it.
class OutlineWriter {
public:
  OutlineWriter(const PDFCtrlDocument::Impl& d, C_Pdf* pdf, const std::vector<int32_t>& outputPages)
      : d_(d), pdf_(pdf) {
    const int32_t count = static_cast<int32_t>(d.infos.size());
    // An empty list means that the whole paper was written in its own order, so each page maps to
    // itself.
    if (outputPages.empty()) {
      for (int32_t p = 1; p <= count; ++p) first_[p] = p;
      last_ = count;
    } else {
      // emplace keeps the entry already there, so a page written twice is reached at its first
      // copy: output pages 3, 1, 3 map 3 to 1 and 1 to 2, while last_ becomes 3.
      for (size_t i = 0; i < outputPages.size(); ++i) first_.emplace(outputPages[i], static_cast<int32_t>(i) + 1);
      last_ = outputPages.back();
    }
  }

  // The items of one level, the first one opening the level.
  bool level(PopplerIndexIter* iter) {
    bool first = true;
    do {
      ActionPtr action(poppler_index_iter_get_action(iter));
      if (!item(action.get(), poppler_index_iter_is_open(iter), first)) return false;
      first = false;
      // The iterator is null for an item without children, and then no level is opened or closed.
      IterPtr child(poppler_index_iter_get_child(iter));
      if (child) {
        if (!level(child.get())) return false;
        // The level is closed only after its last item, so that the next item becomes a sibling of
        // the parent again.
        if (pl_CloseOutlineLevel(pdf_) != 0) return false;
      }
    } while (poppler_index_iter_next(iter));
    return true;
  }

private:
  // A destination of the paper (named ones looked up) moved onto the output
  // page; false when its page is not in the output.
  bool localDest(const PopplerDest* in, PL_DestTD& out) {
    // Declared outside the branch because in points into it until the end of the method.
    DestPtr named;
    if (in && in->type == POPPLER_DEST_NAMED) {
      // An unknown name gives null, which the test below turns into false.
      named.reset(poppler_document_find_dest(d_.doc, in->named_dest));
      in = named.get();
    }
    if (!in) return false;
    const auto at = first_.find(in->page_num);
    if (at == first_.end()) return false;
    // The view is worked out from the paper's page, whose crop box counts; only then is the page
    // number replaced by the output's.
    out = dest(*in, in->page_num);
    out.page = at->second;
    return true;
  }

  // The writer measures y of its top-left coordinates down from the top of
  // the page still open, the last one written.
  PL_DestTD dest(const PopplerDest& in, int32_t paperPage) const {
    PL_DestTD out{};
    // Poppler gives the coordinates from the crop box's corner.
    const PageInfo* target = d_.info(paperPage);
    const float x0 = target ? target->boxes[kCropBox].left : 0;
    const float y0 = target ? target->boxes[kCropBox].top : 0;
    const PageInfo* open = d_.info(last_);
    // The boxes run upwards as in the file, so bottom holds the larger y, the page's upper edge.
    // With a media box up to 842 and a crop box starting at 10, a y of 800 becomes 842 - 810 = 32.
    const float top = open ? open->boxes[kMediaBox].bottom : 0;
    auto x = [&](double v) { return static_cast<float>(v + x0); };
    auto y = [&](double v) { return top - static_cast<float>(v + y0); };
    // The whole page is the view for any type that the switch does not handle.
    out.fitType = 2;
    switch (in.type) {
      case POPPLER_DEST_XYZ:
        out.fitType = 1;
        // FLT_MAX marks a value the destination leaves open; a zoom of 0 counts as open too.
        out.value1 = in.change_left ? x(in.left) : FLT_MAX;
        out.value2 = in.change_top ? y(in.top) : FLT_MAX;
        out.value3 = in.change_zoom && in.zoom > 0 ? static_cast<float>(in.zoom) : FLT_MAX;
        break;
      case POPPLER_DEST_FITH: out.fitType = 3, out.value1 = y(in.top); break;
      case POPPLER_DEST_FITV: out.fitType = 4, out.value1 = x(in.left); break;
      case POPPLER_DEST_FITR:
        out.fitType = 5;
        out.value1 = x(in.left), out.value2 = y(in.bottom), out.value3 = x(in.right), out.value4 = y(in.top);
        break;
      case POPPLER_DEST_FITB: out.fitType = 6; break;
      case POPPLER_DEST_FITBH: out.fitType = 7, out.value1 = y(in.top); break;
      case POPPLER_DEST_FITBV: out.fitType = 8, out.value1 = x(in.left); break;
      default: break;
    }
    return out;
  }

  // A destination in another file keeps its page; its view is the whole page.
  static PL_DestTD remoteDest(const PopplerDest* in) {
    PL_DestTD out{};
    out.fitType = 2;
    out.page = in && in->page_num > 0 ? in->page_num : 1;
    return out;
  }

  bool item(const PopplerAction* a, bool open, bool first) {
    const std::u16string title = wide(a ? a->any.title : nullptr);
    // Points into title, which therefore has to live until the writer has been called.
    const char16_t* t = title.c_str();
    const PopplerActionType type = a ? a->type : POPPLER_ACTION_NONE;
    if (type == POPPLER_ACTION_GOTO_REMOTE || type == POPPLER_ACTION_URI || type == POPPLER_ACTION_LAUNCH) {
      PL_OLTitleTD heading{};
      heading.title = t;
      PL_FileActionTypeE kind = 1;
      std::u16string file;
      std::string name;
      PL_DestTD d{};
      const PL_DestTD* dp = nullptr;
      if (type == POPPLER_ACTION_URI) {
        kind = 3, file = wide(a->uri.uri);
      } else if (type == POPPLER_ACTION_LAUNCH) {
        kind = 2, file = wide(a->launch.file_name);
      } else {
        file = wide(a->goto_remote.file_name);
        const PopplerDest* rd = a->goto_remote.dest;
        // A named target goes out by its name and dp stays null; otherwise the page number is
        // passed and the name stays empty.
        if (rd && rd->type == POPPLER_DEST_NAMED && rd->named_dest) {
          name = rd->named_dest;
        } else {
          d = remoteDest(rd);
          dp = &d;
        }
      }
      const char* n = name.empty() ? nullptr : name.c_str();
      // The first item of a level must go through the call that opens the level, the later ones
      // through the plain one.
      return (first ? pl_AddOutlineLevel_Remote(pdf_, heading, kind, file.c_str(), n, dp, open, 0)
                    : pl_AddOutline_Remote(pdf_, heading, kind, file.c_str(), n, dp, open, 0)) == 0;
    }
    PL_DestTD d{};
    // The type is tested first because the action is a union: goto_dest may be read only for this
    // type. A target outside the output leaves has false, and the item is written without one.
    const bool has = type == POPPLER_ACTION_GOTO_DEST && localDest(a->goto_dest.dest, d);
    // Other actions (named, scripts, forms) keep the item without a target.
    return (first ? pl_AddOutlineLevel(pdf_, has ? &d : nullptr, t, open)
                  : pl_AddOutline(pdf_, has ? &d : nullptr, t, open)) == 0;
  }

  const PDFCtrlDocument::Impl& d_;
  C_Pdf* pdf_;
  std::map<int32_t, int32_t> first_;  // paper page -> first output page
  int32_t last_ = 0;
};

}  // namespace

bool PDFCtrlDocument::outputBookmarks(C_Pdf* pdf, const std::vector<int32_t>& outputPages) const {
  const Impl& d = *m_impl;
  // Nothing to write counts as success: no writer, no open document, or a picture, and below a
  // document without an outline.
  if (!pdf || !d.doc || d.image) return true;
  IterPtr root(poppler_index_iter_new(d.doc));
  if (!root) return true;
  return OutlineWriter(d, pdf, outputPages).level(root.get());
}

}  // namespace Viewkit
