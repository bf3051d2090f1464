// TEMPORARY: forwards to the C library until the own implementation lands.
#include "crmath.h"

#include <cmath>

namespace physics::cr {

double exp10(double x) { return std::pow(10.0, x); }
double log10(double x) { return std::log10(x); }
double pow(double x, double y) { return std::pow(x, y); }

}  // namespace physics::cr
