/*
 * Compares two JSON values recursively and makes float values. json_equal settles integer pairs
 * first, across both storage kinds, and only then demands equal types, so a signed 2 matches an
 * unsigned 2 but not 2.0. Containers compare sizes, then recurse and stop at the first difference.
 */
#include "json/json_value.h"

#include <cmath>

namespace tf {
namespace {

bool is_integer(const Json& v) { return v.is_number_integer(); }

bool integers_equal(const Json& a, const Json& b) {
  bool a_unsigned = a.is_number_unsigned(), b_unsigned = b.is_number_unsigned();
  if (a_unsigned == b_unsigned) {
    return a_unsigned ? a.get<uint64_t>() == b.get<uint64_t>() : a.get<int64_t>() == b.get<int64_t>();
  }
  // One signed, one unsigned: equal only when the signed one is non-negative.
  int64_t s = a_unsigned ? b.get<int64_t>() : a.get<int64_t>();
  uint64_t u = a_unsigned ? a.get<uint64_t>() : b.get<uint64_t>();
  // The sign test must come first: the cast turns -1 into 18446744073709551615, which would match
  // that unsigned value.
  return s >= 0 && static_cast<uint64_t>(s) == u;
}

}  // namespace

bool json_equal(const Json& a, const Json& b) {
  if (is_integer(a) && is_integer(b)) return integers_equal(a, b);
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::null:
      return true;
    case Json::value_t::boolean:
      return a.get<bool>() == b.get<bool>();
    case Json::value_t::number_float:
      // NaN is unequal even to itself here, and 0.0 equals -0.0.
      return a.get<double>() == b.get<double>();
    case Json::value_t::string:
      return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
    case Json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        if (!json_equal(a[i], b[i])) return false;
      }
      return true;
    }
    case Json::value_t::object: {
      if (a.size() != b.size()) return false;
      auto ia = a.begin();
      auto ib = b.begin();
      // Both objects iterate in key order, so one parallel pass is enough; the size check above
      // keeps ib within b.
      for (; ia != a.end(); ++ia, ++ib) {
        if (ia.key() != ib.key() || !json_equal(ia.value(), ib.value())) return false;
      }
      return true;
    }
    default:
      return false;  // binary and discarded values never occur here
  }
}

Json json_float(double x) {
  if (!std::isfinite(x)) return Json(nullptr);
  return Json(x);
}

}  // namespace tf
