#!/usr/bin/env bash
# Builds the Rhai fuzz target (clang, libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz/ at the project root.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out="$root/build-fuzz"
mkdir -p "$out"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$root/src" "$here/rhai_fuzz.cc" "$root"/src/rhai/*.cc "$root/src/base/text.cc" \
  -o "$out/rhai_fuzz"
echo "$out/rhai_fuzz"
