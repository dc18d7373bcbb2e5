// EnumNames: the text names of an enum whose enumerators count up from 0,
// one name per enumerator in enumerator order. A name is read into the
// enum once, where it enters (an option, a specification), and written
// back only where text leaves (a message, a report). Immutable; may be
// used from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace tf {

template <class Enum, size_t N>
struct EnumNames {
  std::array<std::string_view, N> names;

  /// The enumerator of `name`, compared exactly; nullopt for any other text.
  constexpr std::optional<Enum> parse(std::string_view name) const {
    for (size_t i = 0; i < N; ++i) {
      if (names[i] == name) return static_cast<Enum>(i);
    }
    return std::nullopt;
  }

  constexpr std::string_view name(Enum value) const { return names[static_cast<size_t>(value)]; }

  /// Every name, in enumerator order.
  constexpr std::span<const std::string_view> all() const { return names; }
};

}  // namespace tf
