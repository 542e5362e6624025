// Float vectors of two, three and four components: plain values with the
// operations the 2D and 3D paths use.
#pragma once

#include <cmath>

// Declared ahead so TVec2 and TVec3 can declare conversions from types defined later.
struct TVec3;
struct TVec4;

struct TVec2 {
  float x = 0, y = 0;

  TVec2() = default;
  TVec2(float x_, float y_) : x(x_), y(y_) {}
  // Explicit so a 3D value never narrows to 2D unnoticed.
  explicit TVec2(const TVec3& v);  // drops z

  TVec2& operator+=(const TVec2& o) { x += o.x; y += o.y; return *this; }
  TVec2& operator-=(const TVec2& o) { x -= o.x; y -= o.y; return *this; }
  TVec2& operator*=(float s) { x *= s; y *= s; return *this; }
  TVec2 operator+(const TVec2& o) const { return TVec2(x + o.x, y + o.y); }
  TVec2 operator-(const TVec2& o) const { return TVec2(x - o.x, y - o.y); }
  // Only vector-times-scalar is defined here, so v * 2 compiles while 2 * v does not.
  TVec2 operator*(float s) const { return TVec2(x * s, y * s); }
  TVec2 operator-() const { return TVec2(-x, -y); }
  // Exact: values equal only up to rounding differ.
  bool operator==(const TVec2& o) const { return x == o.x && y == o.y; }

  float LengthSquared() const { return x * x + y * y; }
  // (3, 4) gives LengthSquared 25 and Length 5. Compare squared lengths to avoid the square root.
  float Length() const { return std::sqrt(LengthSquared()); }
};

struct TVec3 {
  float x = 0, y = 0, z = 0;

  TVec3() = default;
  TVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  TVec3(const TVec2& v, float z_) : x(v.x), y(v.y), z(z_) {}
  explicit TVec3(const TVec4& v);  // drops w

  TVec3& operator+=(const TVec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  TVec3& operator-=(const TVec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  TVec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  TVec3 operator+(const TVec3& o) const { return TVec3(x + o.x, y + o.y, z + o.z); }
  TVec3 operator-(const TVec3& o) const { return TVec3(x - o.x, y - o.y, z - o.z); }
  TVec3 operator*(float s) const { return TVec3(x * s, y * s, z * s); }
  // Exact, like TVec2's comparison.
  bool operator==(const TVec3& o) const { return x == o.x && y == o.y && z == o.z; }

  float LengthSquared() const { return x * x + y * y + z * z; }
  float Length() const { return std::sqrt(LengthSquared()); }
};

// Holds values only: it has no arithmetic or comparison.
struct TVec4 {
  float x = 0, y = 0, z = 0, w = 0;

  TVec4() = default;
  TVec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  TVec4(const TVec3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
};

// Defined here, where TVec3 is complete.
inline TVec2::TVec2(const TVec3& v) : x(v.x), y(v.y) {}
inline TVec3::TVec3(const TVec4& v) : x(v.x), y(v.y), z(v.z) {}

// (1, 2) dot (3, 4) = 3 + 8 = 11.
inline float Dot(const TVec2& a, const TVec2& b) { return a.x * b.x + a.y * b.y; }
inline float Dot(const TVec3& a, const TVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
