// Number functions: strict float-only functions, conversions, parsing,
// rounding and bit helpers.

#include "rhai_test_util.h"

namespace tf::rhai {
namespace {

// Evaluates short numeric expressions and compares the result's type as well as its value, so an
// integer returned where a float is due fails. Error rows also fix the message and the position,
// which for a method call is that of the method name, not of the receiver.
TEST(RhaiMathLibrary, FunctionsAreStrictlyTyped) {
  // sqrt and pow do not convert integers, while min accepts a mix and answers in f64. Two-argument
  // atan takes y then x, so (1.0, 0.0) gives a quarter turn, about 1.5708.
  check_cases({
      {"sqrt(16)", "ERR Function not found: sqrt (i64) (line 1, position 1)"},
      {"sqrt(16.0)", "f64|4.0"},
      {"16.to_float().sqrt()", "f64|4.0"},
      {"abs(-5)", "i64|5"},
      {"abs(-5.5)", "f64|5.5"},
      {"sign(-2.5)", "i64|-1"},
      {"sign(0.0 / 0.0)", "ERR Sign of NaN is undefined (line 1, position 1)"},
      {"min(1, 2.0)", "f64|1.0"},
      {"max(\"a\", \"b\")", "string|b"},
      {"max(1, \"b\")", "ERR Function not found: max (i64, &str | ImmutableString | String) (line 1, position 1)"},
      {"pow(2, 3)", "ERR Function not found: pow (i64, i64) (line 1, position 1)"},
      {"log(8.0, 2.0)", "f64|3.0"},
      {"atan(1.0, 0.0)", "f64|1.5707963267948966"},
      {"hypot(3.0, 4.0)", "f64|5.0"},
      {"PI() > 3.14 && E() < 2.72", "bool|true"},
      {"(0.0).is_zero && 0.is_zero()", "bool|true"},
  });
}

TEST(RhaiMathLibrary, ConversionsAndParsing) {
  // Conversion truncates toward zero, and round takes halves away from zero, so -2.5 gives -3.0.
  // In radix 36 z is 35, so "zz" is 35 * 36 + 35 = 1295. Setting bit 1 of 5 (101) gives 7 (111).
  // Negative numbers print in hex as their 64-bit two's complement.
  check_cases({
      {"(-1.7).to_int()", "i64|-1"},
      {"1e20.to_int()", "ERR Integer overflow: to_int(100000000000000000000) (line 1, position 6)"},
      {"'A'.to_int()", "i64|65"},
      {"\"5\".to_int()", "ERR Function not found: to_int (&str | ImmutableString | String) (line 1, position 5)"},
      {"parse_int(\" -42 \")", "i64|-42"},
      {"parse_int(\"\")", "ERR Error parsing integer number '': cannot parse integer from empty string (line 1, position 1)"},
      {"parse_int(\"zz\", 36)", "i64|1295"},
      {"parse_int(\"1\", 40)", "ERR Invalid radix: '40' (line 1, position 1)"},
      {"parse_float(\"1e3\")", "f64|1000.0"},
      {"parse_float(\"-inf\")", "f64|-inf"},
      {"parse_float(\"1.2.3\")", "ERR Error parsing floating-point number '1.2.3': invalid float literal (line 1, position 1)"},
      {"round(-2.5)", "f64|-3.0"},
      {"ceiling(1.2)", "f64|2.0"},
      {"(-2.75).fraction", "f64|-0.75"},
      {"(-1).to_hex()", "string|ffffffffffffffff"},
      {"10.to_binary() + \" \" + 8.to_octal()", "string|1010 10"},
      {"let x = 5; x.set_bit(1, true); x", "i64|7"},
      {"5.get_bit(64)", "ERR Bit-field index 64 out of bounds: only 64 bits in bit-field (line 1, position 3)"},
  });
}

}  // namespace
}  // namespace tf::rhai
