// Rectangles that the layout analyser hands to its callers.
#pragma once
#include <vector>

#if defined(LAYOUTSCAN_BUILD)
#define LAYOUTSCAN_API __attribute__((visibility("default")))
#else
#define LAYOUTSCAN_API
#endif

// x1, y1, x2, y2 in points, origin at the top left of the rotated page.
struct RectTD {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

class LAYOUTSCAN_API RectArray {
public:
  using iterator = std::vector<RectTD>::iterator;
  using const_iterator = std::vector<RectTD>::const_iterator;

  RectArray();
  RectArray(const RectArray& other);
  RectArray& operator=(const RectArray& other);
  ~RectArray();

  int size() const;
  // i must lie in 0 .. size() - 1.
  RectTD& operator[](int i);
  RectTD operator[](int i) const;
  void push_back(const RectTD& r);
  void clear();
  void assign(int n, RectTD value);
  iterator erase(iterator first, iterator last);
  iterator begin();
  iterator end();
  const_iterator begin() const;
  const_iterator end() const;

private:
  std::vector<RectTD> items_;
};
