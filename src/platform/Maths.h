// The game's own transcendental functions. The system's maths library picks code paths by
// processor (fused multiply-add or not), so its answers differ in the last bit from one machine
// to the next; these are plain double arithmetic in a fixed order and give the same bits on
// every x86-64 processor and in every build. Each is within 1 ulp of the true result, and the
// special values (NaN, infinities, signed zeros) come out as the C library's do.
// floor, ceil, trunc and sqrt are exact operations and need no replacement.
#pragma once

namespace plat::math {

double Sin(double x);
double Cos(double x);
double Atan(double x);
double Atan2(double y, double x);
double Asin(double x);
double Log10(double x);

// Single precision: taken in double and rounded once.
float Sinf(float x);
float Cosf(float x);

// The exact remainder x - n*y with n = trunc(x / y), sign of x.
double Fmod(double x, double y);

}  // namespace plat::math
