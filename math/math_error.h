// Domain and range errors of the runtime's mathematical functions.
//
// The C library here has no hook through which it reports such errors, so the
// game calls the checked forms below where a bad argument can reach the
// runtime (an acos of a dot product a hair above 1, a square root of a tiny
// negative). A checked form that meets an error hands a record to
// MathErrorHandler, which reports it and makes the function return 0.0: the
// game goes on with 0.0 as the result, as it would on the cabinet.
//
// The maths library sits below the platform layer, so the report goes through
// a service that start-up installs (the debugger output and the message box).
// Until then the text goes to stderr and no box is shown.
#pragma once

// Error types, numbered as the runtime numbers them.
enum MathErrorType : int {
  kMathDomain = 1,     // argument outside the function's domain
  kMathSingularity = 2,
  kMathOverflow = 3,
  kMathUnderflow = 4,
  kMathTotalLoss = 5,  // total loss of significance
  kMathPartialLoss = 6,
};

// The runtime's error record.
struct MathException {
  int type;
  const char* name;  // the function's name, "acos"
  double arg1;
  double arg2;
  double retval;     // what the function will return; the handler sets it
};

// Writes "Error: Spindle caught a math error of type %d in '%s(%6.2f,%6.2f)' \n"
// to the debugger output, sets e->retval to 0.0, shows the text in a box
// titled "Spindle Math Error" with an OK button, and returns 0 (not handled).
int MathErrorHandler(MathException* e);

struct MathErrorService {
  void (*debug_output)(const char* text);
  // Shows text with an OK button and no owner window; may be null.
  void (*message_box)(const char* text, const char* title);
};
void MathSetErrorService(const MathErrorService& service);
const MathErrorService& MathGetErrorService();

// The runtime functions, checked: on an error they return 0.0 through
// MathErrorHandler, otherwise exactly what the runtime returns.
double MathAcos(double x);
double MathAsin(double x);
double MathSqrt(double x);
double MathLog(double x);
double MathPow(double x, double y);
double MathExp(double x);

