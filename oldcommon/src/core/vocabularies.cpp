/*
 * Translates between the numbers and the strings of the MathML and SVG names. Each vocabulary
 * keeps its strings indexed by number and a second list of numbers sorted by string, so one
 * direction is an index and the other a binary search. Number 0 stands for no known name. After
 * cleanup() lookups by string give 0, while numbers still turn into names.
 */
#include <algorithm>
#include <atomic>
#include <vector>

#include "oldcommon/qlvocabulary.h"

namespace QelCommon {

namespace {

const char16_t* const kMathMLNames[MathMLName::kCount + 1] = {
#include "mathml_names.inc"
};

const char16_t* const kSVGNames[SVGName::kCount + 1] = {
#include "svg_names.inc"
};

// One vocabulary: its strings by number and the numbers sorted by string.
class Vocabulary {
 public:
  Vocabulary(const char16_t* const* names, int32_t count) : m_strings(static_cast<size_t>(count) + 1) {
    // The strings refer to the literals in place without copying them, so the name tables must
    // live as long as the vocabulary.
    for (int32_t n = 0; n <= count; ++n) m_strings[n].setTo(true, names[n], -1);
    for (int32_t n = 0; n <= count; ++n) m_sorted.push_back(n);
    std::sort(m_sorted.begin(), m_sorted.end(),
              [this](int32_t a, int32_t b) { return m_strings[a] < m_strings[b]; });
  }

  int32_t lookup(const UnicodeString& text) const {
    if (m_cleared.load(std::memory_order_acquire)) return 0;
    auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), text,
                               [this](int32_t n, const UnicodeString& t) { return m_strings[n] < t; });
    // lower_bound gives the first string not less than the text, which may be a different one,
    // hence the comparison.
    return it != m_sorted.end() && m_strings[*it] == text ? *it : 0;
  }

  QLName toName(int32_t number) const {
    // The vector has count + 1 entries, so the valid numbers run from 1 to count.
    if (number < 1 || number >= static_cast<int32_t>(m_strings.size())) return QLName();
    return QLName(QLNameTable::getSharedNameEnum(m_strings[number]));
  }

  void clear() { m_cleared.store(true, std::memory_order_release); }

 private:
  std::vector<UnicodeString> m_strings;
  std::vector<int32_t> m_sorted;
  std::atomic<bool> m_cleared{false};
};

Vocabulary& mathml() {
  static Vocabulary* v = new Vocabulary(kMathMLNames, MathMLName::kCount);
  return *v;
}

Vocabulary& svg() {
  static Vocabulary* v = new Vocabulary(kSVGNames, SVGName::kCount);
  return *v;
}

// Builds both tables while the program loads, so the first lookup does not pay for the sort.
[[maybe_unused]] static const Vocabulary& s_mathmlAtLoad = mathml();
[[maybe_unused]] static const Vocabulary& s_svgAtLoad = svg();

}  // namespace

MathMLName::MathMLName(const QLName& name) : m_number(mathml().lookup(name.toString())) {}
QLName MathMLName::toQLName(MathMLNameEnum number) { return mathml().toName(number); }
void MathMLName::cleanup() { mathml().clear(); }

SVGName::SVGName(const QLName& name) : m_number(svg().lookup(name.toString())) {}
QLName SVGName::toQLName(SVGNameEnum number) { return svg().toName(number); }
void SVGName::cleanup() { svg().clear(); }

}  // namespace QelCommon
