/*
 * Float 4x4 matrix helpers that treat vectors as rows. transformPoint multiplies a point by the
 * matrix and adds row 3 as the offset, so multiply(a, b) applies a and then b. Builders make
 * rotations, scalings, and perspective and orthographic projections. inverse falls back to
 * identity when the matrix cannot be inverted, and normalizeOutOfRange turns infinite or zero
 * vectors into defined results.
 */
#include "engine/math3d.h"

#include <cmath>

namespace velm {

Matrix multiply(const Matrix& a, const Matrix& b) {
  // Row i of the product is a's row i weighting b's rows; summed in k order,
  // written row-wise so the compiler keeps each row in one vector register.
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    float row[4];
    for (int j = 0; j < 4; ++j) row[j] = a.m[i][0] * b.m[0][j];
    for (int k = 1; k < 4; ++k)
      for (int j = 0; j < 4; ++j) row[j] += a.m[i][k] * b.m[k][j];
    // Each row is summed into a local array and the result into a local r, so a call such as m =
    // multiply(m, n) reads no half-written values.
    for (int j = 0; j < 4; ++j) r.m[i][j] = row[j];
  }
  return r;
}

Matrix translationMatrix(float x, float y, float z) {
  Matrix m = Matrix::identity();
  setTranslation(m, x, y, z);
  return m;
}

Matrix difference(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[i][j] - b.m[i][j];
  return r;
}

Matrix inverse(const Matrix& m) {
  // Cofactor expansion; double precision keeps near-singular inputs stable.
  const auto& a = m.m;
  double inv[16];
  // s0 to s5 are the 2x2 minors of rows 0 and 1, and c0 to c5 are those of rows 2 and 3. The
  // determinant is their paired sum.
  const double s0 = double(a[0][0]) * a[1][1] - double(a[1][0]) * a[0][1];
  const double s1 = double(a[0][0]) * a[1][2] - double(a[1][0]) * a[0][2];
  const double s2 = double(a[0][0]) * a[1][3] - double(a[1][0]) * a[0][3];
  const double s3 = double(a[0][1]) * a[1][2] - double(a[1][1]) * a[0][2];
  const double s4 = double(a[0][1]) * a[1][3] - double(a[1][1]) * a[0][3];
  const double s5 = double(a[0][2]) * a[1][3] - double(a[1][2]) * a[0][3];
  const double c5 = double(a[2][2]) * a[3][3] - double(a[3][2]) * a[2][3];
  const double c4 = double(a[2][1]) * a[3][3] - double(a[3][1]) * a[2][3];
  const double c3 = double(a[2][1]) * a[3][2] - double(a[3][1]) * a[2][2];
  const double c2 = double(a[2][0]) * a[3][3] - double(a[3][0]) * a[2][3];
  const double c1 = double(a[2][0]) * a[3][2] - double(a[3][0]) * a[2][2];
  const double c0 = double(a[2][0]) * a[3][1] - double(a[3][0]) * a[2][1];
  const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // A singular or overflowed matrix returns identity instead of infinities, so callers get no
  // error signal.
  if (det == 0.0 || !std::isfinite(det)) return Matrix::identity();
  const double k = 1.0 / det;
  inv[0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * k;
  inv[1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * k;
  inv[2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * k;
  inv[3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * k;
  inv[4] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * k;
  inv[5] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * k;
  inv[6] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * k;
  inv[7] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * k;
  inv[8] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * k;
  inv[9] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * k;
  inv[10] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * k;
  inv[11] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * k;
  inv[12] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * k;
  inv[13] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * k;
  inv[14] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * k;
  inv[15] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * k;
  Matrix r{};
  // Element i goes to row i/4, column i%4.
  for (int i = 0; i < 16; ++i) r.m[i / 4][i % 4] = static_cast<float>(inv[i]);
  return r;
}

Vector3 transformPoint(Vector3 p, const Matrix& m) {
  return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
          p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
          p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

// Row 3 is left out, so translation never moves a direction.
Vector3 transformDirection(Vector3 d, const Matrix& m) {
  return {d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0], d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
          d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2]};
}

// Only the upper-left 3x3 is used. A negative result means the linear part mirrors.
float determinant3x3(const Matrix& m) {
  const auto& a = m.m;
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// For example, rotationX(pi/2) sends the row (0,1,0) to (0,0,-1).
Matrix rotationX(float a) {
  Matrix m = Matrix::identity();
  const float c = std::cos(a), s = std::sin(a);
  m.m[1][1] = c;
  m.m[1][2] = -s;
  m.m[2][1] = s;
  m.m[2][2] = c;
  return m;
}

// For example, rotationY(pi/2) sends the row (1,0,0) to (0,0,1).
Matrix rotationY(float a) {
  Matrix m = Matrix::identity();
  const float c = std::cos(a), s = std::sin(a);
  m.m[0][0] = c;
  m.m[0][2] = s;
  m.m[2][0] = -s;
  m.m[2][2] = c;
  return m;
}

// For example, rotationZ(pi/2) sends the row (1,0,0) to (0,1,0).
Matrix rotationZ(float a) {
  Matrix m = Matrix::identity();
  const float c = std::cos(a), s = std::sin(a);
  m.m[0][0] = c;
  m.m[0][1] = s;
  m.m[1][0] = -s;
  m.m[1][1] = c;
  return m;
}

Matrix perspectiveMatrix(float fieldOfView, float aspect, float nearPlane, float farPlane) {
  const float yScale = 1.0f / std::tan(fieldOfView * 0.5f);
  Matrix m = Matrix::identity();
  m.m[0][0] = yScale / aspect;
  m.m[1][1] = yScale;
  m.m[2][2] = farPlane / (farPlane - nearPlane);
  // w becomes the view z, and depth lands at 0 on the near plane and 1 on the far plane. For
  // example, with near 1 and far 101, m22 = 1.01 and m32 = -1.01, so z=1 gives 0 and z=101 gives
  // (102.01-1.01)/101 = 1.
  m.m[2][3] = 1.0f;
  m.m[3][2] = -nearPlane * farPlane / (farPlane - nearPlane);
  return m;
}

Vector3 normalizeOutOfRange(Vector3 v) {
  // Infinite components become ±1 and the finite ones 0 first, because inf/inf would give NaN. For
  // example, (inf, 5, -inf) becomes (1, 0, -1) and then about (0.7071, 0, -0.7071).
  if (std::isinf(v.x) || std::isinf(v.y) || std::isinf(v.z))
    v = {std::isinf(v.x) ? std::copysign(1.0f, v.x) : 0.0f, std::isinf(v.y) ? std::copysign(1.0f, v.y) : 0.0f,
         std::isinf(v.z) ? std::copysign(1.0f, v.z) : 0.0f};
  // Working in double keeps the squares of large floats, such as 1e30, from overflowing.
  const double x = v.x, y = v.y, z = v.z;
  const double l = std::sqrt(x * x + y * y + z * z);
  if (!(l > 0.0)) return {};  // zero or NaN
  return {static_cast<float>(x / l), static_cast<float>(y / l), static_cast<float>(z / l)};
}

Matrix orthographicMatrix(float width, float height, float nearPlane, float farPlane) {
  Matrix m = Matrix::identity();
  m.m[0][0] = 2.0f / width;
  m.m[1][1] = 2.0f / height;
  // The mapped depth is (z - near) / (far - near), so the near plane maps to 0 and the far plane
  // to 1.
  m.m[2][2] = 1.0f / (farPlane - nearPlane);
  m.m[3][2] = (0.0f - nearPlane) / (farPlane - nearPlane);  // a plain 0 (not -0) for a near plane at 0
  return m;
}

Matrix scalingMatrix(float x, float y, float z) {
  Matrix m = Matrix::identity();
  m.m[0][0] = x;
  m.m[1][1] = y;
  m.m[2][2] = z;
  return m;
}

}  // namespace velm
