// The read-me's sample saved again under a project password, by the document
// code, for the tests of protected projects.
#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_object_factory.h"
#include "foundation/cux_error.h"
#include "foundation/resource_strings.h"

namespace shelltest {

inline void SaveProtectedCopy(const std::string& target, const char16_t* password) {
  RegisterShapeClasses();
  CUXError::SetStringLoader(FormpenLoadString);
  AppContext context;
  std::ostringstream err;
  context.errorStream = &err;
  ScopedAppContext scope(context);
  CPenwickDoc doc;
  context.activeDoc = &doc;
  ASSERT_TRUE(doc.OnOpenDocument(icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx")))
      << err.str();
  doc.m_projectPassword = password;
  ASSERT_TRUE(doc.SaveToXml(icu::UnicodeString::fromUTF8(target)));
  context.activeDoc = nullptr;
}

// The read-me's sample saved again with passwords on the PDFs it writes (linearized or not),
// which only a protected project keeps: under the project password given.
inline void SaveCopyWithPdfPasswords(const std::string& target, const char16_t* password, bool linearize) {
  RegisterShapeClasses();
  CUXError::SetStringLoader(FormpenLoadString);
  AppContext context;
  std::ostringstream err;
  context.errorStream = &err;
  ScopedAppContext scope(context);
  CPenwickDoc doc;
  context.activeDoc = &doc;
  ASSERT_TRUE(doc.OnOpenDocument(icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx")))
      << err.str();
  CPDFSettingDataSecurity& s = doc.m_pdfSettings.m_security;
  s.m_bSetUserPassword = s.m_bSetOwnerPassword = 1;
  s.m_strUserPassword = u"usersecret";
  s.m_strOwnerPassword = u"ownersecret";
  doc.m_pdfSettings.m_general.m_bLinearize = linearize ? 1 : 0;
  doc.m_projectPassword = password;
  ASSERT_TRUE(doc.SaveToXml(icu::UnicodeString::fromUTF8(target)));
  context.activeDoc = nullptr;
}

}  // namespace shelltest
