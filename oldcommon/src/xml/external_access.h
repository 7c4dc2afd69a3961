// The process-wide cache of external DTDs: the entities each declares, by name text (name numbers
// may change when the shared name table is made again).
#pragma once

#include <map>
#include <memory>

#include <unicode/unistr.h>

namespace QelCommon {

using icu::UnicodeString;

struct DtdEntities {
  std::map<UnicodeString, UnicodeString> general, parameter, externalGeneral, externalParameter;
};

std::shared_ptr<const DtdEntities> findCachedDtd(const UnicodeString& uri);
void cacheDtd(const UnicodeString& uri, std::shared_ptr<const DtdEntities> entities);

}  // namespace QelCommon
