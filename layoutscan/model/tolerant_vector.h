// A set kept in a vector under an order that treats near coordinates as equal.
//
// Tolerant orders are not transitive in their equivalence ((0, b) ~ (0.6, b) ~ (1.2, b)
// while (0, b) < (1.2, b)), so they must not drive std::map or std::set. This
// container defines the outcome for any insert sequence: a key equivalent to any kept
// key is refused; any other key goes in front of the first kept key it precedes (at
// the end when it precedes none). When the kept keys are consistently ordered, which
// is the usual case, the vector is sorted. Lookups are explicit scans of neighbours
// under the same order; nothing here needs the order to be a strict weak order.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace LAYOUTSCAN {

// a before b in a band order: a's line lies further up by more than tol, or both lie
// on one line (difference below tol, rounded to float) and a's along value is smaller.
// The first test runs in double precision after widening, as the comparisons of the
// analyser always have.
inline bool bandLess(float a1, float a2, float b1, float b2, float tol) {
  if (static_cast<double>(a1) < static_cast<double>(b1) - static_cast<double>(tol)) return true;
  const float diff = std::fabs(static_cast<float>(b1 - a1));
  return diff < tol && a2 < b2;
}

template <class Entry, class Less>
class TolerantVector {
public:
  using iterator = typename std::vector<Entry>::iterator;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  explicit TolerantVector(Less less = Less()) : less_(less) {}

  // Position of the new entry and true, or of the first equivalent kept entry and false.
  std::pair<std::size_t, bool> insert(const Entry& e) {
    std::size_t pos = items_.size();
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const bool before = less_(e, items_[i]);
      if (!before && !less_(items_[i], e)) return {i, false};
      if (before && pos == items_.size()) pos = i;
    }
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(pos), e);
    return {pos, true};
  }

  // First kept entry that does not come before k (size() when none).
  std::size_t lower_bound(const Entry& k) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (!less_(items_[i], k)) return i;
    return items_.size();
  }

  // The lower bound when it is equivalent to k, else size().
  std::size_t find(const Entry& k) const {
    std::size_t i = lower_bound(k);
    if (i < items_.size() && !less_(k, items_[i])) return i;
    return items_.size();
  }

  // Puts e at position i whatever the order says (a caller's explicit tie-break).
  void insertAt(std::size_t i, const Entry& e) {
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(i, items_.size())), e);
  }
  void erase(std::size_t i) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i)); }
  void clear() { items_.clear(); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  Entry& operator[](std::size_t i) { return items_[i]; }
  const Entry& operator[](std::size_t i) const { return items_[i]; }
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  const Less& order() const { return less_; }

private:
  Less less_;
  std::vector<Entry> items_;
};

}  // namespace LAYOUTSCAN
