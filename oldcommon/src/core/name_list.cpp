/*
 * Two kinds of list hold name numbers here. One is a view that reads an array it does not own; the
 * other allocates the array and keeps such a view over it. As the view is only a pointer and a
 * length, it has to be rebuilt whenever the owner's buffer changes, which the constructors and the
 * assignment do last.
 */
#include <algorithm>
#include <cstring>

#include "oldcommon/qlname.h"

namespace QelCommon {

QLNameList::QLNameList(const QLNameEnum* zeroTerminated) : m_items(zeroTerminated) {
  if (m_items)
    while (m_items[m_count] != 0) ++m_count;
}

QLName QLNameList::getItem(int32_t index) const {
  if (index < 0 || index >= m_count) return QLName();
  return QLName(m_items[index]);
}

int32_t QLNameList::indexOf(const QLName& name) const {
  for (int32_t i = 0; i < m_count; ++i)
    if (m_items[i] == static_cast<QLNameEnum>(name)) return i;
  return -1;
}

QLNameListInstance::QLNameListInstance(int32_t count) : m_size(count > 0 ? count : 0) {
  if (m_size > 0) m_buffer = new QLNameEnum[static_cast<size_t>(m_size)]();
  m_list = QLNameList(m_buffer, m_size);
}

QLNameListInstance::QLNameListInstance(const QLNameListInstance& other) : m_size(other.m_size) {
  if (m_size > 0) {
    m_buffer = new QLNameEnum[static_cast<size_t>(m_size)];
    std::copy(other.m_buffer, other.m_buffer + m_size, m_buffer);
  }
  m_list = QLNameList(m_buffer, m_size);
}

QLNameListInstance& QLNameListInstance::operator=(const QLNameListInstance& other) {
  if (this == &other) return *this;
  // The copy is made before anything is swapped, so a failed allocation leaves this list
  // unchanged; the old buffer is freed with the copy.
  QLNameListInstance copy(other);
  std::swap(m_buffer, copy.m_buffer);
  std::swap(m_size, copy.m_size);
  m_list = QLNameList(m_buffer, m_size);
  return *this;
}

QLNameListInstance::~QLNameListInstance() { delete[] m_buffer; }

void QLNameListInstance::setItem(const QLName& name, int32_t index) {
  if (index >= 0 && index < m_size) m_buffer[index] = name;
}

}  // namespace QelCommon
