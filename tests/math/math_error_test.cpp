/*
 * Checks the wrappers around the C math functions, which report a bad argument or result and
 * return zero in its place. The fixture installs an error service that records each debug line and
 * each message box in two global lists. The tests then compare return values with the number and
 * wording of the reports.
 */
#include "math/math_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gOutput;
std::vector<std::string> gBoxes;

class MathErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gOutput.clear();
    gBoxes.clear();
    // The lists are globals so that these lambdas need no capture.
    MathSetErrorService({[](const char* t) { gOutput.push_back(t); },
                         [](const char* t, const char* title) {
                           gBoxes.push_back(std::string(title) + "|" + t);
                         }});
  }
  void TearDown() override { MathSetErrorService({nullptr, nullptr}); }
};

TEST_F(MathErrorTest, ADomainErrorIsReportedAndGivesZero) {
  EXPECT_EQ(MathAcos(1.5), 0.0);
  ASSERT_EQ(gOutput.size(), 1u);
  EXPECT_EQ(gOutput[0], "Error: Spindle caught a math error of type 1 in 'acos(  1.50,  0.00)' \n");
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Spindle Math Error|" + gOutput[0]);
  struct Case {
    double value;
    bool reported;
  } cases[] = {
      {MathAsin(-1.0000001), true}, {MathSqrt(-1e-30), true}, {MathLog(0.0), true},
      {MathLog(-2.0), true},        {MathPow(-8.0, 0.5), true}, {MathPow(0.0, -1.0), true},
      {MathExp(1000.0), true},      {MathPow(10.0, 400.0), true},
  };
  // The calls ran while the table above was being filled, so their eight reports are already here,
  // on top of the one from MathAcos.
  EXPECT_EQ(gOutput.size(), 1u + std::size(cases));
  for (const Case& c : cases) EXPECT_EQ(c.value, 0.0);
}

TEST_F(MathErrorTest, GoodArgumentsPassStraightThrough) {
  EXPECT_EQ(MathAcos(0.5), std::acos(0.5));
  EXPECT_EQ(MathAsin(1.0), std::asin(1.0));
  EXPECT_EQ(MathSqrt(2.0), std::sqrt(2.0));
  EXPECT_EQ(MathLog(3.0), std::log(3.0));
  // A negative base is fine with a whole exponent; the 0.5 used above has no real result.
  EXPECT_EQ(MathPow(-8.0, 3.0), -512.0);
  EXPECT_EQ(MathExp(1.0), std::exp(1.0));
  EXPECT_TRUE(gOutput.empty());
}

TEST_F(MathErrorTest, TheReportIsBoundedWhateverTheArguments) {
  MathException e = {kMathDomain, "a_function_name_far_longer_than_any_in_the_runtime", -1e300,
                     1e300, 5.0};
  EXPECT_EQ(MathErrorHandler(&e), 0);
  EXPECT_EQ(e.retval, 0.0);
  ASSERT_EQ(gOutput.size(), 1u);
  // Printed with two decimals, each 1e300 alone takes over 300 characters, so the line has to be
  // cut.
  EXPECT_EQ(gOutput[0].size(), 255u);
}

}  // namespace
