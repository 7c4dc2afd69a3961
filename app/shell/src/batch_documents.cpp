#include "shell/batch_documents.h"

#include "commands/merge_data.h"
#include "document/former_projects.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "formula/formula_variables.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_object_factory.h"
#include "pdfoutput/document_pdf_output.h"

// The document's pages and formula state as the formula language reads them.
class CPWFormulaDocument : public CFormulaDocument {
public:
  explicit CPWFormulaDocument(CPenwickDoc& doc) : m_doc(doc) {}
  CFormulaVariableMap* GetVariableMap() override {
    if (!m_doc.m_pVariableMap) m_doc.ResetVariableMap();
    m_doc.m_pVariableMap->SetFormulaDocument(this);
    return m_doc.m_pVariableMap.get();
  }
  int32_t GetPageCount() const override { return m_doc.GetPageCount(); }
  std::vector<CFormulaObject*> GetPageObjects(int32_t page) const override {
    std::vector<CFormulaObject*> objects;
    if (page < 1 || page > m_doc.GetPageCount()) return objects;
    for (CPWObject* o : m_doc.GetPage(page))
      if (auto* f = dynamic_cast<CFormulaObject*>(o)) objects.push_back(f);
    return objects;
  }
  int32_t GetCurrentPage() const override { return m_doc.m_currentPage; }
  int32_t GetOutputPage() const override { return m_doc.m_bOutputting ? m_doc.m_outputPageNo : 0; }
  int32_t GetOutputPageTotal() const override { return m_doc.m_bOutputting ? m_doc.m_outputPageCount : 0; }
  bool IsRecalcPending() const override { return m_doc.m_bRecalculate; }
  void SetRecalcPending(bool pending) override { m_doc.m_bRecalculate = pending; }
  bool IsAlwaysRecalc() const override {
    const CPWSettings* s = GetAppContext().settings;
    return s && (s->m_optionFlags & 0x4) != 0;
  }

  // Every formula object's name, value and formula into the variable map,
  // then every formula worked out again.
  void RecalculateAll() {
    CFormulaVariableMap* map = GetVariableMap();
    for (int32_t page = 1; page <= GetPageCount(); ++page)
      for (CFormulaObject* o : GetPageObjects(page)) CFormulaVariableMap::UpdateFormulaText(map, o, false);
    SetRecalcPending(true);
    RecalcFormulas(this, true);
  }

private:
  CPenwickDoc& m_doc;
};

CPWDocumentBatch::CPWDocumentBatch() {
  RegisterShapeClasses();
  InstallDocumentPdfOutput();
  InstallFormerProjectReaders();
  // Merge values reach the formulas, and formulas are worked out before each
  // output page, through the open document's formula view.
  CPWMergeHooks& hooks = GetMergeHooks();
  hooks.updateFormulaText = [this](CPenwickDoc& doc, CPWObject* object) {
    auto* f = dynamic_cast<CFormulaObject*>(object);
    if (m_formulas && m_doc.get() == &doc && f)
      CFormulaVariableMap::UpdateFormulaText(m_formulas->GetVariableMap(), f, false);
  };
  hooks.recalcFormulas = [this](CPenwickDoc& doc) {
    if (m_formulas && m_doc.get() == &doc) m_formulas->RecalculateAll();
  };
}

CPWDocumentBatch::~CPWDocumentBatch() {
  CloseAll();
  GetMergeHooks().updateFormulaText = nullptr;
  GetMergeHooks().recalcFormulas = nullptr;
}

void CPWDocumentBatch::OpenProject(const icu::UnicodeString& path, const icu::UnicodeString&,
                                   const PasswordPrompt&) {
  // The open reads the passwords from the application context and reports
  // its failures on the context's error stream itself.
  CloseAll();
  AppContext& context = GetAppContext();
  context.exitCode = 0;
  auto doc = std::make_unique<CPenwickDoc>();
  if (!doc->OnOpenDocument(path)) throw CPWReportedFailure{context.exitCode ? context.exitCode : 22000};
  context.activeDoc = doc.get();
  context.activeView = &m_view;
  m_formulas = std::make_unique<CPWFormulaDocument>(*doc);
  m_doc = std::move(doc);
}

void CPWDocumentBatch::ExecuteBatchJob(const icu::UnicodeString& dataSourcePath,
                                       const icu::UnicodeString& outputPath) {
  OutputMergedPDF(*m_doc, dataSourcePath, outputPath, 0);
}

void CPWDocumentBatch::CloseAll() {
  if (!m_doc) return;
  AppContext& context = GetAppContext();
  if (context.activeDoc == m_doc.get()) context.activeDoc = nullptr;
  if (context.activeView == &m_view) context.activeView = nullptr;
  if (m_doc->m_pVariableMap) m_doc->m_pVariableMap->SetFormulaDocument(nullptr);
  m_formulas.reset();
  m_doc.reset();
}
