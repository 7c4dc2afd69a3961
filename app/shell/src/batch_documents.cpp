#include "shell/batch_documents.h"

#include "commands/merge_data.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_object_factory.h"
#include "pdfoutput/document_pdf_output.h"

CPWDocumentBatch::CPWDocumentBatch() {
  RegisterShapeClasses();
  InstallDocumentPdfOutput();
}

CPWDocumentBatch::~CPWDocumentBatch() { CloseAll(); }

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
  m_doc.reset();
}
