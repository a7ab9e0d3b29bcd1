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

inline float Sine(float x) { return float(Sine(double(x))); }
inline float Cosine(float x) { return float(Cosine(double(x))); }
inline float ArcTangent2(float y, float x) { return float(ArcTangent2(double(y), double(x))); }
