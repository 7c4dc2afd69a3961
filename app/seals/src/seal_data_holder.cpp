/*
 * Reads a seal record for the drawing code: lengths come out as whole hundredths of a millimetre,
 * line properties by index. The getters go straight through m_pSealData, so a record must be set
 * before they are called.
 */
#include "seals/seal_data_holder.h"

#include <cmath>
#include <stdexcept>

#include "corelib/qxvalue.h"
#include "seals/seal_data.h"

namespace {

// floor(mm * 100 + 0.5), the millimetres taken in single precision.
int32_t Hundredths(const CUXValue& length) {
  const float mm = static_cast<float>(length.GetValue().getRealValue(7));
  return static_cast<int32_t>(std::floor(mm * 100.0f + 0.5f));
}

}  // namespace

int32_t CSealDataHolder::GetLineWidth() const { return Hundredths(m_pSealData->m_LineWidth); }
int32_t CSealDataHolder::GetWidth() const { return Hundredths(m_pSealData->m_Size.width); }
int32_t CSealDataHolder::GetHeight() const { return Hundredths(m_pSealData->m_Size.height); }

icu::UnicodeString CSealDataHolder::GetLineText(int32_t type, int32_t index) const {
  const size_t i = static_cast<size_t>(index);
  // A negative type stands for the line's own stored type. A negative index becomes a huge size_t,
  // so at() throws std::out_of_range instead of reading outside the vector.
  if (type < 0) type = m_pSealData->m_LineTypes.at(i);
  if (type == 0) return m_pSealData->m_LineTexts.at(i);
  // A date line renews its date through the seal data.
  if (type >= 1 && type <= 4 && i < m_pSealData->GetLineCount()) return m_pSealData->GetLineText(i, type);
  if (type >= 1 && type <= 4) throw std::out_of_range("seal line index");
  return icu::UnicodeString();
}

icu::UnicodeString CSealDataHolder::GetLineFontName(int32_t index) const {
  return m_pSealData->m_LineFontNames.at(static_cast<size_t>(index));
}

icu::UnicodeString CSealDataHolder::GetLineFontSize(int32_t index) const {
  return m_pSealData->m_LineFontSizes.at(static_cast<size_t>(index));
}
