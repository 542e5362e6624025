// TMat3: the 3x3 matrix of every 2D transform, row-major with row vectors, so
// a point [x y 1] is multiplied from the left and the third row translates.
// TMat4: the 4x4 matrix of the 3D path, as four rows.
#pragma once

#include <cmath>

#include "engine/platform/vec.h"

struct TMat3 {
  float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

  TMat3() = default;
  TMat3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
        float m22)
      : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}} {}

  // The product of the upper-left 2x2 parts; a's translation row is kept.
  static TMat3 MultiplyLinear(const TMat3& a, const TMat3& b);
  // Rows (cos, sin, 0), (-sin, cos, 0), (0, 0, 1); radians.
  static TMat3 RotationMatrix(float angle);

  // Rotate and Scale change the linear part only; the translation stays.
  void Rotate(float angle) { *this = MultiplyLinear(*this, RotationMatrix(angle)); }
  void Scale(float sx, float sy) { *this = MultiplyLinear(*this, TMat3(sx, 0, 0, 0, sy, 0, 0, 0, 1)); }
  void Scale(float s) { Scale(s, s); }

  // The third row's first two entries: where the transform moves the origin.
  TVec2 Translation() const { return TVec2(m[2][0], m[2][1]); }
  void SetTranslation(float x, float y) {
    m[2][0] = x;
    m[2][1] = y;
  }
  void SetTranslation(const TVec2& at) { SetTranslation(at.x, at.y); }
  void Translate(const TVec2& by) { SetTranslation(m[2][0] + by.x, m[2][1] + by.y); }

  bool operator==(const TMat3& o) const;
};

TVec2 operator*(const TVec2& p, const TMat3& m);
TMat3 operator*(const TMat3& a, const TMat3& b);

struct TMat4 {
  TVec4 rows[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  TMat4() = default;
  void SetIdentity() { *this = TMat4(); }

  // Left-handed perspective; the centre offset shifts the vanishing point
  // (a component of exactly +-1 puts it at -10000).
  void SetPerspective(float nearZ, float farZ, float fieldOfView, float aspect, const TVec2& centreOffset);

  float& At(int row, int column);
  float At(int row, int column) const;
};
