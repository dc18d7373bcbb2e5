// The six built-in checkers and `resolve_builtin`, which makes the checker
// a test specification names. All of them are
// pure: they read their input and report every problem, including inputs
// of an unexpected kind, as a failed check with a message. Their messages
// end up in students' reports, so the wording is part of the interface.
// Checkers hold no shared state; each case gets its own object.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "checker/checker.h"
#include "spec/builtin_checker.h"

namespace tf {

/// Passes when the result equals the expected value under kind-strict JSON
/// equality (2 and 2.0 differ; object member order does not matter).
class ExactChecker : public Checker {
 public:
  CheckOutput check(const CheckInput& input) const override;
};

/// Compares two texts after `normalize`. A value that is not a string
/// counts as the empty text.
class TextChecker : public Checker {
 public:
  CheckOutput check(const CheckInput& input) const override;

  /// Removes trailing white space (Unicode White_Space) from every line and
  /// empty lines at the start and at the end, then joins the lines with
  /// line feeds. Leading white space, interior empty lines and letter case
  /// are kept.
  static std::string normalize(std::string_view text);
};

/// Compares two arrays as multisets of their elements' JSON texts.
class SetEqChecker : public Checker {
 public:
  CheckOutput check(const CheckInput& input) const override;
};

/// Passes when two numbers differ by at most an absolute tolerance.
class ApproxChecker : public Checker {
 public:
  /// The tolerance used when a specification names "approx" without one.
  static constexpr double kDefaultTolerance = 0.000001;

  /// The tolerance is used as given, with no check of sign or magnitude.
  explicit ApproxChecker(double tolerance) : tolerance_(tolerance) {}
  CheckOutput check(const CheckInput& input) const override;

 private:
  double tolerance_;
};

/// Passes when the result is an array in non-decreasing order: numbers
/// compare numerically, every other pair by the bytes of its plain texts.
class SortedChecker : public Checker {
 public:
  CheckOutput check(const CheckInput& input) const override;
};

/// Passes when the plain text of the expected value occurs in the plain
/// text of the result.
class ContainsChecker : public Checker {
 public:
  CheckOutput check(const CheckInput& input) const override;
};

/// A new checker of the kind `checker` names. `tolerance` is used by
/// kApprox only; without one it uses ApproxChecker::kDefaultTolerance.
CheckerPtr resolve_builtin(BuiltinChecker checker, std::optional<double> tolerance);

}  // namespace tf
