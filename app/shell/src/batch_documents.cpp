#include "shell/batch_documents.h"
#include "shell/formula_document.h"

#include "document/merge_data.h"
#include "document/former_projects.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "formula/formula_variables.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_object_factory.h"
#include "pdfoutput/document_pdf_output.h"

CPWDocumentBatch::CPWDocumentBatch() {
  RegisterShapeClasses();
  InstallDocumentPdfOutput();
  InstallFormerProjectReaders();
  // Merge values reach the formulas, and formulas are worked out before each
  // output page, through the open document's formula view.
  CPWMergeHooks& hooks = GetMergeHooks();
  hooks.updateFormulaText = [this](CPenwickDoc& doc, CPWObject* object) {
    // While a record is output, the recalculation that follows it sets every
    // object's variable again.
    if (doc.m_bOutputting) return;
    CFormulaObject* f = object ? object->AsFormulaObject() : nullptr;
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
  // The file opened names the document, as in the window: its folder is the
  // project's own, not the folder the project's source path names.
  doc->SetPathName(path, false);
  context.activeDoc = doc.get();
  context.activeView = &m_view;
  m_formulas = std::make_unique<CPWFormulaDocument>(*doc);
  m_doc = std::move(doc);
}

void CPWDocumentBatch::ExecuteBatchJob(const icu::UnicodeString& dataSourcePath,
                                       const icu::UnicodeString& outputPath) {
  // Both callers write into a temporary of their own (the output's, the print file).
  OutputMergedPDF(*m_doc, dataSourcePath, outputPath, kMergeOutputIsTemporary);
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
