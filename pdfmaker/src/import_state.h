// The document's state of form XObjects and imported pages, and the import handle.
#pragma once
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unicode/unistr.h>

#include "pagereuse/pdftool_page.h"
#include "pdf_context.h"
#include "pdfmaker/pl_import.h"

// A form being defined or defined (numbers from 1).
struct FormRecord {
  ContentTarget target;
  std::string content;
  int32_t places = 5;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool ended = false;
  // The capture and form flags before the form began, put back at its end.
  uint32_t savedFlags = 0;
  // A transparency group: its colour space (1 gray, 2 RGB, 3 CMYK; 0 none), /I and /K.
  bool group = false;
  int32_t groupSpace = 0;
  bool isolated = false, knockout = false;
  ObjRef ref;
};

// The form XObject of an imported page, written at its first placing.
struct ImportedPageForm {
  ObjRef ref;
  int32_t sequence = 0;  // named I<sequence>
};

using SourcePage = std::pair<PDF_TOOL::CFileKey, int32_t>;

struct ImportState {
  // Defined forms by number; their resources are named Fm<number>.
  std::map<int32_t, std::unique_ptr<FormRecord>> forms;
  std::vector<int32_t> openForms;
  // Imported pages written in this document, by source and page.
  std::map<SourcePage, ImportedPageForm> pages;
  // Old-to-new object numbers of everything copied from a source.
  std::map<PDF_TOOL::CFileKey, std::shared_ptr<PDF_TOOL::ObjectNumbering>> objectMaps;
  // Copied annotation references for each output page (1-based).
  std::map<int32_t, std::string> pageAnnots;
  // Destinations of copied links whose target page has not been placed yet, by that page.
  std::map<SourcePage, std::vector<PDF_TOOL::DestTD>> dests;
  // The first placing of each imported page: the output page and the page's matrix there.
  struct Placement {
    ObjRef page;
    float m[6] = {1, 0, 0, 1, 0, 0};
  };
  std::map<SourcePage, Placement> placements;
  int32_t acroFormObject = 0;
  int32_t namesObject = 0;  // the name dictionary's entries are encrypted for it
  bool hasFields = false;
  std::string fieldsText, namesText;
  int32_t annotsEnable = 0;
  int32_t formsEnable = 0;
  std::vector<std::string> customSubtypes;  // names with their slash
};

class C_ImpPdf {
public:
  struct Box {
    int32_t places = 5;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  };

  // Records code (3332 to 3339 with their messages and the source's name); with store the
  // code sticks to the handle and becomes the writer's last error. Returns code.
  int32_t setError(C_Pdf& pdf, int32_t code, bool store);
  int32_t readPageBoxes();
  int32_t computePageSize(C_Pdf& pdf);
  const Box& boxOfMode(PL_ImpPdf_BoxModeE mode) const;
  int32_t placePage(C_Pdf& pdf, float x, float y, float w, float h);
  int32_t writeImportedPage(C_Pdf& pdf, const ImportedPageForm& form, const float full[6]);
  int32_t copyAnnotationsAgain(C_Pdf& pdf, const float full[6]);
  int32_t writeCopiedObjects(C_Pdf& pdf);
  // Writes the destination objects of dests whose target page has been placed; keeps the
  // others until it is.
  int32_t writeDestinations(C_Pdf& pdf, const std::vector<PDF_TOOL::DestTD>& dests);
  void setFileKey() { sourceKey = tool->getFileKey(); }

  PDF_TOOL::CFileKey sourceKey;
  std::unique_ptr<PDF_TOOL::CPDFToolPage> tool;
  std::string groupText;
  UnicodeString sourceName;
  std::istream* sourceStream = nullptr;
  std::unique_ptr<std::ifstream> ownedFile;
  Box boxes[6];
  PL_ImpPdf_BoxModeE boxMode = PL_IMPPDF_BOX_DEFAULT;
  int32_t rotation = 0;
  float width = 0, height = 0;
  int32_t pageCount = 0;
  int32_t pageNumber = 0;
  int32_t passwordState = 8;
  int32_t permissions = -4;
  int32_t spare = 0;
  float x = 0, y = 0;
  PL_Version version = 3;
  int32_t recordedError = 0;
  // The page whose last placing again copied nothing (no annotation, object or destination),
  // with the count of the tool's numberings then: placed again with nothing numbered since,
  // it copies nothing again.
  int32_t quietPage = 0;
  uint64_t quietAt = 0;
  uint64_t numberings = 0;
};

// Password states that may be imported.
bool pdfw_importAllowed(int32_t passwordState, int32_t permissions);
