/*
 * Builds the Python object for a JSON value, returning a new reference or null with an error set.
 * json_to_py picks the conversion by kind, and list and dict call it back for their members, so
 * nesting depth becomes C++ recursion depth.
 */
#include "module/json_to_py.h"

#include <cstdint>
#include <limits>

#include "module/py_ref.h"

namespace tf::py {
namespace {

PyObject* integer(const Json& value) {
  if (value.is_number_unsigned()) {
    uint64_t u = value.get<uint64_t>();
    // Unsigned values above 9223372036854775807 become floats and can lose low digits:
    // 18446744073709551615 turns into 18446744073709551616.0.
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return PyFloat_FromDouble(static_cast<double>(u));
    return PyLong_FromLongLong(static_cast<long long>(u));
  }
  return PyLong_FromLongLong(value.get<int64_t>());
}

PyObject* list(const Json& value) {
  OwnedRef out(PyList_New(static_cast<Py_ssize_t>(value.size())));
  if (!out) return nullptr;
  Py_ssize_t i = 0;
  for (const Json& item : value) {
    PyObject* converted = json_to_py(item);
    // Slots not yet filled are null, which list deallocation tolerates, so a partly built list can
    // simply be dropped.
    if (converted == nullptr) return nullptr;
    PyList_SET_ITEM(out.get(), i++, converted);  // steals the reference
  }
  return out.release();
}

PyObject* dict(const Json& value) {
  OwnedRef out(PyDict_New());
  if (!out) return nullptr;
  for (auto it = value.begin(); it != value.end(); ++it) {
    OwnedRef key(py_text(it.key()));
    OwnedRef item(json_to_py(it.value()));
    // Unlike PyList_SET_ITEM, PyDict_SetItem takes its own references, so key and item keep theirs
    // and are not released to it.
    if (!key || !item || PyDict_SetItem(out.get(), key.get(), item.get()) < 0) return nullptr;
  }
  return out.release();
}

}  // namespace

PyObject* json_to_py(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: Py_RETURN_NONE;
    case Json::value_t::boolean: return PyBool_FromLong(value.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return integer(value);
    case Json::value_t::number_float: return PyFloat_FromDouble(value.get<double>());
    case Json::value_t::string: return py_text(value.get_ref<const std::string&>());
    case Json::value_t::array: return list(value);
    case Json::value_t::object: return dict(value);
    default: Py_RETURN_NONE;
  }
}

}  // namespace tf::py
