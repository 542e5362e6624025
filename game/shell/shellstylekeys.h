// What the game shell's descriptions need of the style-key reader beyond
// its own entry makers.
#pragma once

#include "engine/ui/stylekeys.h"

// As StyleNested, from whatever value is found under the key: only finding
// nothing is reported, and a value that is no table reads every key of the
// member struct as missing (the dialog's corners are read so).
template <auto Member, const auto& Keys>
constexpr auto StyleNestedInValue(TStyleKeyName key, TStyleReport report = {}) {
  using Traits = style_keys_detail::MemberOf<decltype(Member)>;
  using Looks = typename Traits::LooksType;
  TStyleNestedFn<Looks> read = &style_keys_detail::ReadNested<Looks, typename Traits::Type, Member, Keys>;
  return TStyleKey<Looks>{key, {}, TStyleConversion::kNestedAny, read, {}, report};
}
