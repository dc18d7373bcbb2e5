/*
 * Parses a specification's TOML text for its points and hidden keys alone. A key that is absent
 * leaves its default, while one that is present with a wrong value ends the read with an error
 * naming the place.
 */
#include "spec/grading_keys.h"

#include <cmath>

#include <toml++/toml.h>

namespace tf {
namespace {

// A non-negative finite number, integer or float; nothing when the value
// is anything else.
std::optional<double> read_points(const toml::node& node) {
  double value = 0;
  if (auto i = node.as_integer()) value = static_cast<double>(i->get());
  else if (auto f = node.as_floating_point()) value = f->get();
  else return std::nullopt;
  // TOML floats include inf and nan, and nan would pass the sign test alone.
  if (!std::isfinite(value) || value < 0) return std::nullopt;
  return value;
}

std::string points_error(const std::string& place, std::string_view file_label) {
  return "`points` in " + place + " of " + std::string(file_label) + " must be a non-negative number";
}

}  // namespace

Expected<GradingKeys> read_grading_keys(std::string_view text, std::string_view file_label) {
  GradingKeys keys;
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error&) {
    return keys;  // load_spec reports the syntax error
  }
  if (const toml::table* meta = root["meta"].as_table()) {
    if (const toml::node* points = meta->get("points")) {
      // The key exists at this point, so an empty result can only mean a bad value, never a
      // missing key.
      keys.points = read_points(*points);
      if (!keys.points) return unexpected(points_error("[meta]", file_label));
    }
  }
  const toml::array* cases = root["cases"].as_array();
  if (cases == nullptr) return keys;
  for (size_t i = 0; i < cases->size(); ++i) {
    CaseGradingKeys case_keys;
    if (const toml::table* table = (*cases)[i].as_table()) {
      // Messages count cases from 1, so index 1 is reported as "case 2".
      const std::string place = "case " + std::to_string(i + 1);
      if (const toml::node* points = table->get("points")) {
        case_keys.points = read_points(*points);
        if (!case_keys.points) return unexpected(points_error(place, file_label));
      }
      if (const toml::node* hidden = table->get("hidden")) {
        const toml::value<bool>* flag = hidden->as_boolean();
        if (flag == nullptr) {
          return unexpected("`hidden` in " + place + " of " + std::string(file_label) + " must be true or false");
        }
        case_keys.hidden = flag->get();
      }
    }
    // Pushed even when the array element is not a table, so that entry i keeps matching element i
    // of the file.
    keys.cases.push_back(case_keys);
  }
  return keys;
}

}  // namespace tf
