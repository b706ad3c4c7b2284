/*
 * Guards the C library's maths calls so that a domain, singularity or overflow error ends as a
 * reported 0.0 instead of a NaN or an infinity. The checked functions test the argument first, or
 * the result where overflow can only be seen afterwards, and go through Fail to MathErrorHandler,
 * which reports by way of gService. A NaN argument fails these comparisons and reaches the runtime
 * unreported.
 */
#include "math/math_error.h"

#include <cmath>
#include <cstdio>

namespace {

void StderrOutput(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

MathErrorService gService = {StderrOutput, nullptr};

// The retval passed in is only the record's starting value: MathErrorHandler overwrites it, and
// the caller gets what the handler left.
double Fail(int type, const char* name, double arg1, double arg2, double retval) {
  MathException e = {type, name, arg1, arg2, retval};
  MathErrorHandler(&e);
  return e.retval;
}

}  // namespace

int MathErrorHandler(MathException* e) {
  char text[256];
  std::snprintf(text, sizeof text,
                "Error: Spindle caught a math error of type %d in '%s(%6.2f,%6.2f)' \n", e->type,
                e->name ? e->name : "", e->arg1, e->arg2);
  if (gService.debug_output) gService.debug_output(text);
  e->retval = 0.0;
  if (gService.message_box) gService.message_box(text, "Spindle Math Error");
  return 0;
}

void MathSetErrorService(const MathErrorService& service) { gService = service; }
const MathErrorService& MathGetErrorService() { return gService; }

double MathAcos(double x) {
  if (x < -1.0 || x > 1.0) return Fail(kMathDomain, "acos", x, 0.0, std::nan(""));
  return std::acos(x);
}

double MathAsin(double x) {
  if (x < -1.0 || x > 1.0) return Fail(kMathDomain, "asin", x, 0.0, std::nan(""));
  return std::asin(x);
}

double MathSqrt(double x) {
  if (x < 0.0) return Fail(kMathDomain, "sqrt", x, 0.0, std::nan(""));
  return std::sqrt(x);
}

double MathLog(double x) {
  if (x < 0.0) return Fail(kMathDomain, "log", x, 0.0, std::nan(""));
  if (x == 0.0) return Fail(kMathSingularity, "log", x, 0.0, -HUGE_VAL);
  return std::log(x);
}

double MathPow(double x, double y) {
  // A negative base needs a whole exponent: (-8, 0.5) is reported, (-8, 3) goes on and gives -512.
  if (x < 0.0 && std::isfinite(y) && y != std::floor(y))
    return Fail(kMathDomain, "pow", x, y, std::nan(""));
  if (x == 0.0 && y < 0.0) return Fail(kMathSingularity, "pow", x, y, HUGE_VAL);
  double r = std::pow(x, y);
  if (std::isinf(r) && std::isfinite(x) && std::isfinite(y))
    return Fail(kMathOverflow, "pow", x, y, r);
  return r;
}

double MathExp(double x) {
  double r = std::exp(x);
  if (std::isinf(r) && std::isfinite(x)) return Fail(kMathOverflow, "exp", x, 0.0, r);
  return r;
}

