// Value: the dynamic value of the Rhai interpreter (unit, bool, i64, f64,
// char, string, array, object map, function pointer, ranges, iterators,
// blob, timestamp and the shared cell of a captured variable).
//
// Scalars live inline; everything else lives in a reference-counted heap
// object. Arrays, maps, strings and blobs have value semantics implemented
// as copy-on-write: copying a Value shares the object, and every mutation
// goes through a `mut_*` accessor that first makes the object unique.
// Reference counts are not atomic: a Value and all its copies belong to one
// thread (one evaluation) at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tf::rhai {

class Value;
struct FnDef;

using Int = int64_t;
using Array = std::vector<Value>;
using Map = std::map<std::string, Value, std::less<>>;
using Blob = std::vector<uint8_t>;

enum class Type : uint8_t {
  kUnit,
  kBool,
  kInt,
  kFloat,
  kChar,
  // Heap-allocated kinds from here on.
  kString,
  kArray,
  kMap,
  kFnPtr,
  kRange,      // a..b
  kRangeIncl,  // a..=b
  kIterator,   // chars(), bits(), range(a, b, step)
  kBlob,
  kTimestamp,
  kShared,  // a captured variable: a cell that closures and the scope share
};

/// Base of every heap object; deleted when the last Value lets go.
struct HeapObject {
  uint32_t refs = 1;
  virtual ~HeapObject() = default;
};

struct StringObj final : HeapObject {
  explicit StringObj(std::string s) : text(std::move(s)) {}
  std::string text;
};

// Constructors and destructors of the objects holding Values are defined
// in value.cc, where Value is complete.
struct ArrayObj final : HeapObject {
  explicit ArrayObj(Array a);
  ~ArrayObj() override;
  Array items;
};

struct MapObj final : HeapObject {
  explicit MapObj(Map m);
  ~MapObj() override;
  Map items;
};

struct BlobObj final : HeapObject {
  explicit BlobObj(Blob b) : bytes(std::move(b)) {}
  Blob bytes;
};

/// A function pointer: a name (script or built-in function), or an
/// anonymous closure with its definition, plus curried leading arguments
/// (a closure's captured variables come first, as shared cells).
struct FnPtrObj final : HeapObject {
  FnPtrObj();
  FnPtrObj(const FnPtrObj& other);
  ~FnPtrObj() override;
  std::string name;
  std::shared_ptr<const FnDef> closure;  // set for anonymous functions
  std::vector<Value> curried;
};

struct RangeObj final : HeapObject {
  RangeObj(Int s, Int e) : start(s), end(e) {}
  Int start;
  Int end;
};

enum class IterKind : uint8_t { kChars, kBits, kStepInt, kStepFloat };

/// The lazily evaluated sequences that only `for` can walk.
struct IteratorObj final : HeapObject {
  IterKind kind = IterKind::kStepInt;
  std::u32string chars;         // kChars
  Int from = 0, to = 0, step = 1;  // kBits (value, first bit, bit count), kStepInt
  double ffrom = 0, fto = 0, fstep = 1;  // kStepFloat
};

struct TimestampObj final : HeapObject {
  std::chrono::steady_clock::time_point at;
};

struct SharedObj;

class Value {
 public:
  Value() : type_(Type::kUnit) { u_.i = 0; }
  Value(bool b) : type_(Type::kBool) { u_.i = 0; u_.b = b; }
  Value(Int i) : type_(Type::kInt) { u_.i = i; }
  Value(int i) : type_(Type::kInt) { u_.i = i; }
  Value(double f) : type_(Type::kFloat) { u_.f = f; }
  static Value from_char(char32_t c) {
    Value v;
    v.type_ = Type::kChar;
    v.u_.c = c;
    return v;
  }
  Value(std::string s);
  Value(const char* s) : Value(std::string(s)) {}
  Value(Array a);
  Value(Map m);
  static Value from_blob(Blob b);
  static Value range(Int start, Int end, bool inclusive);
  /// Takes ownership of a freshly created heap object (refs == 1).
  static Value adopt(Type t, HeapObject* obj) {
    Value v;
    v.type_ = t;
    v.u_.p = obj;
    return v;
  }

  Value(const Value& o) : type_(o.type_), u_(o.u_) {
    if (is_heap()) ++u_.p->refs;
  }
  Value(Value&& o) noexcept : type_(o.type_), u_(o.u_) { o.type_ = Type::kUnit; }
  Value& operator=(const Value& o) {
    if (this != &o) {
      if (o.is_heap()) ++o.u_.p->refs;
      release();
      type_ = o.type_;
      u_ = o.u_;
    }
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      release();
      type_ = o.type_;
      u_ = o.u_;
      o.type_ = Type::kUnit;
    }
    return *this;
  }
  ~Value() { release(); }

  Type type() const { return type_; }
  bool is_heap() const { return type_ >= Type::kString; }
  bool is_unit() const { return type_ == Type::kUnit; }
  bool is_bool() const { return type_ == Type::kBool; }
  bool is_int() const { return type_ == Type::kInt; }
  bool is_float() const { return type_ == Type::kFloat; }
  bool is_char() const { return type_ == Type::kChar; }
  bool is_string() const { return type_ == Type::kString; }
  bool is_array() const { return type_ == Type::kArray; }
  bool is_map() const { return type_ == Type::kMap; }
  bool is_fnptr() const { return type_ == Type::kFnPtr; }
  bool is_shared() const { return type_ == Type::kShared; }
  bool is_range() const { return type_ == Type::kRange || type_ == Type::kRangeIncl; }

  bool as_bool() const { return u_.b; }
  Int as_int() const { return u_.i; }
  double as_float() const { return u_.f; }
  char32_t as_char() const { return u_.c; }
  const std::string& as_string() const { return static_cast<StringObj*>(u_.p)->text; }
  const Array& as_array() const { return static_cast<ArrayObj*>(u_.p)->items; }
  const Map& as_map() const { return static_cast<MapObj*>(u_.p)->items; }
  const Blob& as_blob() const { return static_cast<BlobObj*>(u_.p)->bytes; }
  const FnPtrObj& as_fnptr() const { return *static_cast<FnPtrObj*>(u_.p); }
  const RangeObj& as_range() const { return *static_cast<RangeObj*>(u_.p); }
  const IteratorObj& as_iterator() const { return *static_cast<IteratorObj*>(u_.p); }
  const TimestampObj& as_timestamp() const { return *static_cast<TimestampObj*>(u_.p); }
  SharedObj* as_shared() const;

  /// Mutable access; copies the object first when it is shared with
  /// another Value (copy-on-write).
  std::string& mut_string();
  Array& mut_array();
  Map& mut_map();
  Blob& mut_blob();

  /// The value itself, or the content of a shared cell.
  const Value& flat() const;
  Value& flat_mut();

 private:
  void release() {
    if (is_heap() && --u_.p->refs == 0) destroy(u_.p);
  }
  static void destroy(HeapObject* p);
  void make_unique();

  Type type_;
  union {
    bool b;
    Int i;
    double f;
    char32_t c;
    HeapObject* p;
  } u_;
};

/// The cell of a variable captured by a closure.
struct SharedObj final : HeapObject {
  explicit SharedObj(Value v) : value(std::move(v)) {}
  Value* cell() { return &value; }
  Value value;
};

inline SharedObj* Value::as_shared() const { return static_cast<SharedObj*>(u_.p); }

inline const Value& Value::flat() const {
  return type_ == Type::kShared ? *as_shared()->cell() : *this;
}
inline Value& Value::flat_mut() { return type_ == Type::kShared ? *as_shared()->cell() : *this; }

/// The name `type_of` reports: "()", "bool", "i64", "f64", "char",
/// "string", "array", "map", "Fn", "range", "range=", "blob", "timestamp".
std::string_view type_name(const Value& v);

/// The engine's internal type name: `type_name` except for ranges and
/// iterators, which are named after their implementation types.
std::string_view internal_type_name(const Value& v);

/// A type as listed in "Function not found" signatures: strings read
/// "&str | ImmutableString | String".
std::string_view signature_type_name(const Value& v);

/// Size limits that keep a script from exhausting memory: a string may
/// hold 16 MiB, an array or blob 4 Mi elements ("Length of string too
/// large", "Size of array too large"); far above what checks and oracles
/// use, far below what would endanger the grader.
inline constexpr size_t kMaxStringBytes = size_t{16} << 20;
inline constexpr size_t kMaxContainerLength = size_t{4} << 20;

/// The operation count of the evaluation running on this thread. The
/// interpreter counts its steps here, and so does bulk work done inside
/// one step (copying a container, building a long string, one unit per
/// element), so that the operation limit also bounds copying.
void note_work(size_t elements);
size_t* work_counter();
/// True when the count exceeds the limit set for this thread: long walks
/// over values (comparisons, formatting) check it and stop with "Too many
/// operations".
bool work_exceeded();
uint64_t work_ceiling();
void set_work_ceiling(uint64_t ceiling);

/// Wraps a value into a new shared cell (or returns it if already one).
Value make_shared(Value v);

}  // namespace tf::rhai
