/*
 * Creates, copies and destroys the heap objects behind Value, and keeps the work count and its
 * ceiling for the current thread. Each mut_* accessor goes through make_unique, which copies an
 * object other Values still hold and charges that copy to the work count. The last release of an
 * object ends in destroy, which flattens nested destruction into a loop. The naming functions at
 * the end look through shared cells to the value inside.
 */
#include "rhai/value.h"

namespace tf::rhai {

ArrayObj::ArrayObj(Array a) : items(std::move(a)) {}
ArrayObj::~ArrayObj() = default;
MapObj::MapObj(Map m) : items(std::move(m)) {}
MapObj::~MapObj() = default;
FnPtrObj::FnPtrObj() = default;
// The base is default-constructed on purpose: a copy starts with refs at 1 instead of taking over
// the count of `other`.
FnPtrObj::FnPtrObj(const FnPtrObj& other)
    : HeapObject(), name(other.name), closure(other.closure), curried(other.curried) {}
FnPtrObj::~FnPtrObj() = default;

Value::Value(std::string s) : type_(Type::kString) { u_.p = new StringObj(std::move(s)); }
Value::Value(Array a) : type_(Type::kArray) { u_.p = new ArrayObj(std::move(a)); }
Value::Value(Map m) : type_(Type::kMap) { u_.p = new MapObj(std::move(m)); }

Value Value::from_blob(Blob b) { return adopt(Type::kBlob, new BlobObj(std::move(b))); }

Value Value::range(Int start, Int end, bool inclusive) {
  return adopt(inclusive ? Type::kRangeIncl : Type::kRange, new RangeObj(start, end));
}

// Destroying a deeply nested array recursively could exhaust the native
// stack, so objects whose count drops to zero while another destruction
// is running are queued and deleted by the outermost call, one at a time.
void Value::destroy(HeapObject* p) {
  // Points at the queue of the outermost call, and is null when no destruction is running on this
  // thread.
  thread_local std::vector<HeapObject*>* pending = nullptr;
  if (pending != nullptr) {
    pending->push_back(p);
    return;
  }
  std::vector<HeapObject*> queue{p};
  pending = &queue;
  while (!queue.empty()) {
    HeapObject* next = queue.back();
    // Popped before the delete, because the destructor can re-enter destroy and push onto this
    // same queue, which may reallocate it.
    queue.pop_back();
    delete next;
  }
  pending = nullptr;
}

namespace {
thread_local size_t g_work = 0;
// The maximum value means no limit until set_work_ceiling is called.
thread_local uint64_t g_work_ceiling = UINT64_MAX;
}  // namespace

bool work_exceeded() { return g_work > g_work_ceiling; }
void set_work_ceiling(uint64_t ceiling) { g_work_ceiling = ceiling; }

void note_work(size_t elements) { g_work += elements; }
size_t* work_counter() { return &g_work; }
uint64_t work_ceiling() { return g_work_ceiling; }

void Value::make_unique() {
  if (u_.p->refs == 1) return;
  HeapObject* copy = nullptr;
  switch (type_) {
    // Bytes are charged at one unit per 32 and containers at one per element: copying 320 bytes
    // costs 10, copying 320 array items costs 320.
    case Type::kString: copy = new StringObj(as_string()); note_work(as_string().size() / 32); break;
    case Type::kArray: copy = new ArrayObj(as_array()); note_work(as_array().size()); break;
    case Type::kMap: copy = new MapObj(as_map()); note_work(as_map().size()); break;
    case Type::kBlob: copy = new BlobObj(as_blob()); note_work(as_blob().size() / 32); break;
    default: return;
  }
  // The count was above 1, so another Value still holds the old object; it cannot reach zero here
  // and needs no destroy.
  --u_.p->refs;
  u_.p = copy;
}

std::string& Value::mut_string() {
  make_unique();
  return static_cast<StringObj*>(u_.p)->text;
}
Array& Value::mut_array() {
  make_unique();
  return static_cast<ArrayObj*>(u_.p)->items;
}
Map& Value::mut_map() {
  make_unique();
  return static_cast<MapObj*>(u_.p)->items;
}
Blob& Value::mut_blob() {
  make_unique();
  return static_cast<BlobObj*>(u_.p)->bytes;
}

std::string_view type_name(const Value& v) {
  switch (v.type()) {
    case Type::kUnit: return "()";
    case Type::kBool: return "bool";
    case Type::kInt: return "i64";
    case Type::kFloat: return "f64";
    case Type::kChar: return "char";
    case Type::kString: return "string";
    case Type::kArray: return "array";
    case Type::kMap: return "map";
    case Type::kFnPtr: return "Fn";
    case Type::kRange: return "range";
    case Type::kRangeIncl: return "range=";
    case Type::kIterator: return "range";
    case Type::kBlob: return "blob";
    case Type::kTimestamp: return "timestamp";
    case Type::kShared: return type_name(v.flat());
  }
  return "()";
}

std::string_view internal_type_name(const Value& v) {
  switch (v.type()) {
    case Type::kRange: return "core::ops::range::Range<i64>";
    case Type::kRangeIncl: return "core::ops::range::RangeInclusive<i64>";
    case Type::kIterator:
      switch (v.as_iterator().kind) {
        case IterKind::kChars: return "rhai::packages::iter_basic::CharsStream";
        case IterKind::kBits: return "rhai::packages::iter_basic::BitRange";
        case IterKind::kStepInt: return "rhai::packages::iter_basic::StepRange<i64>";
        case IterKind::kStepFloat: return "rhai::packages::iter_basic::StepRange<f64>";
      }
      break;
    case Type::kShared: return internal_type_name(v.flat());
    default: break;
  }
  return type_name(v);
}

std::string_view signature_type_name(const Value& v) {
  if (v.flat().is_string()) return "&str | ImmutableString | String";
  return type_name(v);
}

Value make_shared(Value v) {
  // Returning an existing cell as it is keeps the same variable shared and avoids a cell inside a
  // cell.
  if (v.is_shared()) return v;
  return Value::adopt(Type::kShared, new SharedObj(std::move(v)));
}

}  // namespace tf::rhai
