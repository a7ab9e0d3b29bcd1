#pragma once

// Sine, cosine, tangent, arc tangent, exponential, logarithm and power built
// from additions, multiplications, divisions and exact scalings only, so the
// same input gives the same bits on every machine and C library; gameplay,
// physics and scripts call these, never the library's. Double results are
// within 2 ulps of the true value where the arguments are moderate (angles up
// to about 800,000 radians; larger ones are first wrapped by an exact fmod
// with 2 pi, which stays deterministic but loses accuracy). The float
// overloads round the double result once.
double Sine(double x);
double Cosine(double x);
double Tangent(double x);
double ArcTangent(double x);
double ArcTangent2(double y, double x);
double Exponential(double x);
double NaturalLog(double x);
double Power(double x, double y);

// Out of line, never inlined: a caller that widens the float result to double
// again must get the rounded value: g++ 12 at -O2 folds a vector's narrowing
// to float and widening back to double into nothing, so where the vectoriser
// paired such a caller's products (Vec2Rotate's) it read the unrounded
// double, and an optimised build turned the drones otherwise than a Debug one.
float Sine(float x);
float Cosine(float x);
float ArcTangent2(float y, float x);
