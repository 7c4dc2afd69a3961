// The document side of the program's batch jobs: the project opened as the
// active document and written as PDF for every merge record.
#pragma once
#include <memory>

#include "document/app_context.h"
#include "shell/penwick_app.h"

class CPenwickDoc;
class CPWFormulaDocument;

class CPWDocumentBatch : public CPWBatchDocuments {
public:
  CPWDocumentBatch();
  ~CPWDocumentBatch() override;
  void OpenProject(const icu::UnicodeString& path, const icu::UnicodeString& password,
                   const PasswordPrompt& prompt) override;
  bool HasActiveDocument() const override { return m_doc != nullptr; }
  void ExecuteBatchJob(const icu::UnicodeString& dataSourcePath, const icu::UnicodeString& outputPath) override;
  void CloseAll() override;

private:
  std::unique_ptr<CPenwickDoc> m_doc;
  // The document as the formulas see it, while one is open.
  std::unique_ptr<CPWFormulaDocument> m_formulas;
  // The page view a batch job draws and prints through (no window).
  ViewMapping m_view;
};
