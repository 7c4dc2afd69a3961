#include "pageobjects/pw_object_factory.h"

#include <map>

namespace {

std::map<int32_t, PWObjectCreator>& classRegistry() {
  static std::map<int32_t, PWObjectCreator> r;
  return r;
}

}  // namespace

void RegisterPWObjectClass(int32_t type, PWObjectCreator creator) { classRegistry()[type] = creator; }

PWObjectCreator FindPWObjectClass(int32_t type) {
  auto it = classRegistry().find(type);
  return it == classRegistry().end() ? nullptr : it->second;
}
