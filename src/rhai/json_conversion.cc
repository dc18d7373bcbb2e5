/*
 * Walks JSON trees into script values and script values back into JSON. One way back gives JSON
 * only to plain scalars; the other, full_json, recurses through arrays and maps and hands the
 * scalars to the first. The recursion in either direction checks the native stack at every level
 * and puts an empty value where it runs out.
 */
#include "rhai/json_conversion.h"

#include <cmath>

#include "rhai/error.h"
#include "rhai/format.h"
#include "rhai/stack_guard.h"
#include "rhai/utf8.h"

namespace tf::rhai {

Value json_to_dynamic(const Json& json) {
  // A document nested deeper than the native stack allows is cut off
  // (the innermost part becomes unit) rather than crashing.
  if (stack_exhausted()) return Value();
  switch (json.type()) {
    case Json::value_t::boolean: return Value(json.get<bool>());
    case Json::value_t::number_integer: return Value(json.get<int64_t>());
    case Json::value_t::number_unsigned: {
      uint64_t u = json.get<uint64_t>();
      // The test comes before the cast so that the value cannot wrap negative: 9223372036854775807
      // stays an integer, while 9223372036854775808 becomes a float and may lose low digits.
      if (u <= static_cast<uint64_t>(INT64_MAX)) return Value(static_cast<Int>(u));
      return Value(static_cast<double>(u));
    }
    case Json::value_t::number_float: return Value(json.get<double>());
    case Json::value_t::string: return Value(json.get<std::string>());
    case Json::value_t::array: {
      Array items;
      items.reserve(json.size());
      for (const Json& item : json) items.push_back(json_to_dynamic(item));
      return Value(std::move(items));
    }
    case Json::value_t::object: {
      Map items;
      for (const auto& [k, v] : json.items()) items[k] = json_to_dynamic(v);
      return Value(std::move(items));
    }
    // Null ends here, as does any other JSON type without a case above.
    default: return Value();
  }
}

Json dynamic_to_json(const Value& value) {
  // flat() comes first so that the switch sees the type of the value itself, not of a shared cell
  // holding it.
  const Value& v = value.flat();
  switch (v.type()) {
    case Type::kBool: return Json(v.as_bool());
    case Type::kInt: return Json(v.as_int());
    case Type::kFloat: return std::isfinite(v.as_float()) ? Json(v.as_float()) : Json(nullptr);
    case Type::kString: return Json(v.as_string());
    default: return Json(nullptr);
  }
}

namespace {

Json full_json(const Value& value) {
  const Value& v = value.flat();
  if (stack_exhausted()) return Json(nullptr);
  // Arrays may share their elements, so a small value can stand for an
  // enormous text: the walk counts as work and stops at the limit.
  note_work(1);
  if (work_exceeded()) throw make_error(ErrorKind::kTooManyOperations, "Too many operations", Position{});
  switch (v.type()) {
    case Type::kUnit: return Json(nullptr);
    case Type::kChar: return Json(char_to_string(v.as_char()));
    case Type::kArray: {
      Json out = Json::array();
      for (const Value& item : v.as_array()) out.push_back(full_json(item));
      return out;
    }
    case Type::kMap: {
      Json out = Json::object();
      for (const auto& [k, item] : v.as_map()) out[k] = full_json(item);
      return out;
    }
    // A non-finite float still turns into null here, because dynamic_to_json decides that.
    case Type::kBool: case Type::kInt: case Type::kFloat: case Type::kString: return dynamic_to_json(v);
    default: return Json(display_text(v));
  }
}

}  // namespace

std::string rhai_to_json_text(const Value& value) {
  // Indent -1 gives one compact line, and the replace handler substitutes invalid UTF-8 where the
  // default handler would throw.
  return full_json(value).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tf::rhai
