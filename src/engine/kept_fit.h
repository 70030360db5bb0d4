#pragma once

#include <cstddef>

// The similarity (scale, rotation, shift) that best carries points onto
// others in the least-squares sense, Horn's closed form: the rotation from
// the unit quaternion that is the leading eigenvector of a 4 x 4 symmetric
// matrix of the points' cross-covariance (Jacobi sweeps, a fixed number at
// most, so the result is a function of the points alone).
//
// Used to lay a component's layout onto its kept positions before the
// others are refined around them: the layout turned and scaled to match
// moves the kept nodes as little as can be.
struct SimilarityFit {
  double scale = 1;
  double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major
  double from[3] = {0, 0, 0};                        // the centroid of `from`
  double to[3] = {0, 0, 0};                          // the centroid of `to`

  // scale * R (p - from) + to
  void apply(const double* p, double* out) const;
  // The inverse: R^T (q - to) / scale + from.
  void invert(const double* q, double* out) const;
};

// from, to: count points each, 3 numbers a point. Points all at one place
// give scale 1 and no rotation.
SimilarityFit fitSimilarity(const double* from, const double* to, size_t count);
