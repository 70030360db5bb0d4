/*
 * Finds the turn, uniform scale and shift that best carry one point set onto another, and maps
 * single points either way. fitSimilarity takes the centroids first, then the cross-covariance and
 * spread about them, gets the rotation from an eigenvector, and last measures the scale along that
 * rotation. Degenerate sets return early with scale 1 and no rotation, yet with the centroids
 * already filled in, so the result still shifts one centroid onto the other.
 */
#include "engine/kept_fit.h"

#include <cmath>

void SimilarityFit::apply(const double* p, double* out) const {
  // The differences are taken before anything is written, so `out` may be `p` itself; invert()
  // keeps to the same order.
  const double d[3] = {p[0] - from[0], p[1] - from[1], p[2] - from[2]};
  for (int r = 0; r < 3; ++r) {
    out[r] =
        scale * (rotation[r * 3] * d[0] + rotation[r * 3 + 1] * d[1] + rotation[r * 3 + 2] * d[2]) +
        to[r];
  }
}

void SimilarityFit::invert(const double* q, double* out) const {
  const double d[3] = {q[0] - to[0], q[1] - to[1], q[2] - to[2]};
  for (int c = 0; c < 3; ++c) {
    // Reads the rotation by columns: its transpose is its inverse. The scale must not be 0, and
    // fitSimilarity leaves it above 0.
    out[c] =
        (rotation[c] * d[0] + rotation[3 + c] * d[1] + rotation[6 + c] * d[2]) / scale + from[c];
  }
}

namespace {

// The eigenvector of the largest eigenvalue of the symmetric 4 x 4 `a`
// (destroyed), by cyclic Jacobi rotations.
void leadingEigenvector(double a[4][4], double out[4]) {
  double v[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (int sweep = 0; sweep < 60; ++sweep) {
    double off = 0;
    for (int p = 0; p < 4; ++p) {
      for (int q = p + 1; q < 4; ++q) off += a[p][q] * a[p][q];
    }
    // Written negated so that a NaN also ends the sweeps.
    if (!(off > 1e-30)) break;
    for (int p = 0; p < 4; ++p) {
      for (int q = p + 1; q < 4; ++q) {
        if (a[p][q] == 0) continue;
        // The angle that makes a[p][q] zero, taking the smaller of two solutions, so |t| is at
        // most 1 (45 degrees). For theta = 0.75, t = 1 / (0.75 + 1.25) = 0.5.
        const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
        const double t =
            (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        // Columns, then rows, keep `a` symmetric with the same eigenvalues; `v` takes the column
        // step only and so gathers the eigenvectors.
        for (int k = 0; k < 4; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 4; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < 4; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
    }
  }
  // The diagonal now holds the eigenvalues; a tie goes to the lower index.
  int best = 0;
  for (int i = 1; i < 4; ++i) {
    if (a[i][i] > a[best][best]) best = i;
  }
  for (int k = 0; k < 4; ++k) out[k] = v[k][best];
}

// Point i of both sets, each less its set's centroid.
void centred(const double* from, const double* to, size_t i, const SimilarityFit& fit, double a[3],
             double b[3]) {
  for (size_t k = 0; k < 3; ++k) {
    a[k] = from[i * 3 + k] - fit.from[k];
    b[k] = to[i * 3 + k] - fit.to[k];
  }
}

}  // namespace

SimilarityFit fitSimilarity(const double* from, const double* to, size_t count) {
  SimilarityFit fit;
  if (count == 0) return fit;
  for (size_t i = 0; i < count; ++i) {
    for (size_t k = 0; k < 3; ++k) {
      fit.from[k] += from[i * 3 + k];
      fit.to[k] += to[i * 3 + k];
    }
  }
  for (int k = 0; k < 3; ++k) {
    fit.from[k] /= static_cast<double>(count);
    fit.to[k] /= static_cast<double>(count);
  }
  double m[3][3] = {};  // sum of (from - centroid) (to - centroid)^T
  double spread = 0;
  for (size_t i = 0; i < count; ++i) {
    double a[3], b[3];
    centred(from, to, i, fit, a, b);
    for (size_t k = 0; k < 3; ++k) spread += a[k] * a[k];
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] += a[r] * b[c];
    }
  }
  // The spread divides the scale below, so it must be above 0.
  if (!(spread > 0)) return fit;
  const double sxx = m[0][0], sxy = m[0][1], sxz = m[0][2], syx = m[1][0], syy = m[1][1],
               syz = m[1][2], szx = m[2][0], szy = m[2][1], szz = m[2][2];
  // For two equal sets the first row is zero past its first entry, which is the whole spread and
  // the largest eigenvalue: the quaternion is (1, 0, 0, 0), no turn.
  double n[4][4] = {{sxx + syy + szz, syz - szy, szx - sxz, sxy - syx},
                    {syz - szy, sxx - syy - szz, sxy + syx, szx + sxz},
                    {szx - sxz, sxy + syx, -sxx + syy - szz, syz + szy},
                    {sxy - syx, szx + sxz, syz + szy, -sxx - syy + szz}};
  double q[4];
  leadingEigenvector(n, q);
  const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (!(norm > 0)) return fit;
  const double w = q[0] / norm, x = q[1] / norm, y = q[2] / norm, z = q[3] / norm;
  // An eigenvector's sign is arbitrary, but q and -q give the same matrix, as every term is a
  // product of two components.
  const double r[9] = {
      w * w + x * x - y * y - z * z, 2 * (x * y - w * z),           2 * (x * z + w * y),
      2 * (x * y + w * z),           w * w - x * x + y * y - z * z, 2 * (y * z - w * x),
      2 * (x * z - w * y),           2 * (y * z + w * x),           w * w - x * x - y * y + z * z};
  // The scale that best fits the turned points.
  double along = 0;
  // Targets that are the turned points doubled give along = 2 * spread, hence a scale of 2.
  for (size_t i = 0; i < count; ++i) {
    double a[3], b[3];
    centred(from, to, i, fit, a, b);
    for (int row = 0; row < 3; ++row) {
      along += b[row] * (r[row * 3] * a[0] + r[row * 3 + 1] * a[1] + r[row * 3 + 2] * a[2]);
    }
  }
  const double scale = along / spread;
  if (!(scale > 0) || !std::isfinite(scale)) return fit;  // the kept nodes all at one place
  // Scale and rotation are stored together only here, so each early return leaves both at their
  // defaults.
  fit.scale = scale;
  for (int i = 0; i < 9; ++i) fit.rotation[i] = r[i];
  return fit;
}
