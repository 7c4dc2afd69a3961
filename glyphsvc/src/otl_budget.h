// A limit on the work of reading one layout table: offsets may be shared, so a
// small table could otherwise expand into unbounded memory.
#pragma once
#include <cstdint>

namespace QXFontService_NS {
namespace FS_TrueTypeInfo {

extern thread_local int64_t otlReadBudget;
// Takes n units of the budget; false (and the budget spent) when it runs out.
bool otlSpend(int64_t n);

class OtlBudgetScope {
public:
  explicit OtlBudgetScope(int64_t units) : saved_(otlReadBudget) { otlReadBudget = units; }
  ~OtlBudgetScope() { otlReadBudget = saved_; }
  OtlBudgetScope(const OtlBudgetScope&) = delete;
  OtlBudgetScope& operator=(const OtlBudgetScope&) = delete;

private:
  int64_t saved_;
};

}  // namespace FS_TrueTypeInfo
}  // namespace QXFontService_NS
