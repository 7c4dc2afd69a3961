// The five page boxes of every page, relative to the page and turned by its
// rotation.
#pragma once
#include <cstddef>
#include <vector>

struct PWFloatRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

struct CPWPageBounds {
  PWFloatRect boxes[5];
};

class CPWAllPageBounds {
public:
  CPWAllPageBounds() = default;
  CPWAllPageBounds(const CPWAllPageBounds&) = delete;
  CPWAllPageBounds& operator=(const CPWAllPageBounds&) = delete;
  virtual ~CPWAllPageBounds();

  static CPWPageBounds MakePageBounds(const PWFloatRect& b0, const PWFloatRect& b1, const PWFloatRect& b2,
                                      const PWFloatRect& b3, const PWFloatRect& b4, int rotation);
  void AddPageBounds(int rotation, const PWFloatRect& b0, const PWFloatRect& b1, const PWFloatRect& b2,
                     const PWFloatRect& b3, const PWFloatRect& b4);
  // Box 1 of the page, or box 0 when box 1 is empty; std::out_of_range for a
  // page outside 1..count.
  PWFloatRect GetPageBounds(int page) const;
  static void GetPageSize(const CPWPageBounds& record, float& width, float& height);
  // The record of a page; std::out_of_range for a page outside 1..count.
  const CPWPageBounds& GetPageRecord(int page) const;
  size_t GetCount() const { return m_pages.size(); }

private:
  std::vector<CPWPageBounds*> m_pages;
};
