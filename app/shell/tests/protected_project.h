// The read-me's sample saved again by the document code, under a project password (with
// passwords on its PDFs too), for the tests of protected projects.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_object_factory.h"
#include "foundation/cux_error.h"
#include "foundation/resource_strings.h"

namespace shelltest {

// The sample opened by the document code, changed by edit, and saved at target.
inline void SaveChangedSample(const std::string& target, const std::function<void(CPenwickDoc&)>& edit) {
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
  edit(doc);
  ASSERT_TRUE(doc.SaveToXml(icu::UnicodeString::fromUTF8(target)));
  context.activeDoc = nullptr;
}

inline void SaveProtectedCopy(const std::string& target, const char16_t* password) {
  SaveChangedSample(target, [password](CPenwickDoc& doc) { doc.m_projectPassword = password; });
}

// The sample with passwords on the PDFs it writes (linearized or not), which only a protected
// project keeps: under the project password given.
inline void SaveCopyWithPdfPasswords(const std::string& target, const char16_t* password, bool linearize) {
  SaveChangedSample(target, [password, linearize](CPenwickDoc& doc) {
    CPDFSettingDataSecurity& s = doc.m_pdfSettings.m_security;
    s.m_bSetUserPassword = s.m_bSetOwnerPassword = 1;
    s.m_strUserPassword = u"usersecret";
    s.m_strOwnerPassword = u"ownersecret";
    doc.m_pdfSettings.m_general.m_bLinearize = linearize ? 1 : 0;
    doc.m_projectPassword = password;
  });
}

}  // namespace shelltest
