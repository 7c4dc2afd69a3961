// The document part of the framework that the program's document stands on:
// modified flag, title, path and the views told about changes.
#pragma once
#include <algorithm>
#include <vector>

#include <unicode/unistr.h>

#include "document/update_hint.h"

class DocumentObserver;

class CDocument {
public:
  CDocument() = default;
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;
  virtual ~CDocument() = default;

  virtual bool IsModified() { return m_bModified; }
  virtual void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
  const icu::UnicodeString& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(const icu::UnicodeString& title) { m_strTitle = title; }
  const icu::UnicodeString& GetPathName() const { return m_strPathName; }
  // Sets the path; the title becomes its file name.
  virtual void SetPathName(const icu::UnicodeString& path, bool addToMRU = true);
  virtual bool OnNewDocument();
  virtual void DeleteContents() {}

  void AddView(DocumentObserver* view) { m_views.push_back(view); }
  void RemoveView(DocumentObserver* view) {
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
  }
  const std::vector<DocumentObserver*>& GetViews() const { return m_views; }

protected:
  // Tells every view but the sender.
  void UpdateViews(DocumentObserver* sender, UpdateHint hint, void* object);

  bool m_bModified = false;
  icu::UnicodeString m_strTitle;
  icu::UnicodeString m_strPathName;
  std::vector<DocumentObserver*> m_views;
};
