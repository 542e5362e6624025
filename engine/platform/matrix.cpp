/*
 * Implements the matrix products, the rotation matrix, point transforms and the perspective setup.
 * Points are row vectors, so p * (a * b) applies a first and then b. The linear-only product lets
 * Rotate and Scale leave a translation untouched.
 */
#include "engine/platform/matrix.h"

TMat3 TMat3::MultiplyLinear(const TMat3& a, const TMat3& b) {
  // Starting from a copy keeps a's third row and third column; only the four linear entries are
  // recomputed.
  TMat3 r = a;
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j];
  }
  return r;
}

TMat3 TMat3::RotationMatrix(float angle) {
  float c = std::cos(angle);
  float s = std::sin(angle);
  return TMat3(c, s, 0, -s, c, 0, 0, 0, 1);
}

bool TMat3::operator==(const TMat3& o) const {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (m[i][j] != o.m[i][j]) return false;
    }
  }
  return true;
}

// Treats the point as [x y 1] and ignores the third column, so there is no divide by a w term.
TVec2 operator*(const TVec2& p, const TMat3& m) {
  return TVec2(p.x * m.m[0][0] + p.y * m.m[1][0] + m.m[2][0], p.x * m.m[0][1] + p.y * m.m[1][1] + m.m[2][1]);
}

TMat3 operator*(const TMat3& a, const TMat3& b) {
  TMat3 r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    }
  }
  return r;
}

float& TMat4::At(int row, int column) {
  TVec4& r = rows[row];
  // Columns 0 to 2 pick x, y and z; any other value reads w.
  return column == 0 ? r.x : column == 1 ? r.y : column == 2 ? r.z : r.w;
}

// Reuses the non-const lookup; the value is returned as a copy, so nothing is written through it.
float TMat4::At(int row, int column) const { return const_cast<TMat4*>(this)->At(row, column); }

namespace {

// o / (1 - |o|), or -10000 where that would divide by zero.
float OffsetTerm(float numerator, float o) {
  float a = std::fabs(o);
  return a == 1.0f ? -10000.0f : numerator / (1.0f - a);
}

}  // namespace

void TMat4::SetPerspective(float nearZ, float farZ, float fieldOfView, float aspect, const TVec2& centreOffset) {
  // The cotangent of half the field of view; pi/2 gives 1.
  float c = std::cos(fieldOfView / 2) / std::sin(fieldOfView / 2);
  // Clears all entries, so each one not set below stays 0.
  for (auto& row : rows) row = TVec4();
  At(0, 0) = c * aspect;
  At(1, 1) = c;
  // x takes -offset and y takes +offset over 1 - |offset|, so an offset of (0.5, -0.5) gives -1
  // for both.
  At(2, 0) = OffsetTerm(-centreOffset.x, centreOffset.x);
  At(2, 1) = OffsetTerm(centreOffset.y, centreOffset.y);
  // Together with (3,2), this maps view depth nearZ to 0 and farZ to 1 after the divide by w; with
  // near 1 and far 11, z = 11 gives (12.1 - 1.1) / 11 = 1.
  At(2, 2) = farZ / (farZ - nearZ);
  // Copies view z into w for the perspective divide.
  At(2, 3) = 1;
  At(3, 2) = -nearZ * farZ / (farZ - nearZ);
}
