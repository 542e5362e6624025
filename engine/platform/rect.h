// Integer rectangle; right and bottom are exclusive.
#pragma once

#include <algorithm>

struct TRect {
  int left = 0, top = 0, right = 0, bottom = 0;

  TRect() = default;
  TRect(int left_, int top_, int right_, int bottom_)
      : left(left_), top(top_), right(right_), bottom(bottom_) {}

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(int x, int y) const { return left <= x && x < right && top <= y && y < bottom; }

  // The bounding rectangle of both; empty rectangles are not special.
  void Union(const TRect& a, const TRect& b) {
    *this = TRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                  std::max(a.bottom, b.bottom));
  }
  // The overlap; it may come out empty or inverted, which callers test.
  void Intersect(const TRect& a, const TRect& b) {
    *this = TRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom));
  }
  bool operator==(const TRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};
