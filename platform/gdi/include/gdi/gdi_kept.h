// Drawings kept for drawing again: the covered pixels of shapes and the
// answers of callers (a text box's layout), in one store a thread with one
// byte bound, each entry under a kind and a 64-bit key of everything it
// depends on. Entries unused for long make room for new ones.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace gdi {

class KeptAnswer {
public:
  virtual ~KeptAnswer() = default;
  // The heap bytes the answer holds, itself included (what it counts against the bound).
  virtual size_t keptBytes() const = 0;

private:
  friend struct KeptUse;
  mutable uint64_t lastUse_ = 0;  // the store's clock at its last use
};

// Kinds of kept answers.
enum class KeptKind : uint32_t { TextLayout = 1 };

// The answer kept under kind and key, or null. Holding it keeps it alive
// after the store drops it.
std::shared_ptr<const KeptAnswer> findKeptAnswer(KeptKind kind, uint64_t key);
// Keeps answer under kind and key (in place of one kept there before); false
// when the store is full of answers still in use.
bool keepAnswer(KeptKind kind, uint64_t key, std::shared_ptr<const KeptAnswer> answer);
// True the second time (and after) key is asked about lately: for answers
// worth keeping only when they come again.
bool askedBefore(KeptKind kind, uint64_t key);
// Marks a use of answer, held since it was found or kept on this thread: the
// store keeps it as if it had been found again.
void markKeptUse(const KeptAnswer& answer);
// This thread's store, to tell answers held across threads apart.
const void* keptStoreOfThisThread();
// Drops everything this thread keeps (tests: a drawing made afresh).
void dropKeptDrawings();

// What this thread's store holds, for tests and benches.
struct KeptTotals {
  size_t bytes = 0;
  size_t shapes = 0;
  size_t answers = 0;
};
KeptTotals keptTotals();

}  // namespace gdi
