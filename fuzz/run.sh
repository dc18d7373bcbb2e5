#!/usr/bin/env bash
# Builds and runs the Rhai fuzz target for the given number of seconds
# (default 600), starting from the seed corpus. New inputs go to
# build-fuzz/corpus/, findings to build-fuzz/artifacts/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
seconds=${1:-600}
"$here/build.sh" >/dev/null
mkdir -p "$root/build-fuzz/corpus" "$root/build-fuzz/artifacts"
exec "$root/build-fuzz/rhai_fuzz" "$root/build-fuzz/corpus" "$here/corpus" \
  -dict="$here/rhai.dict" -max_len=2048 -timeout=10 -rss_limit_mb=2048 \
  -max_total_time="$seconds" -artifact_prefix="$root/build-fuzz/artifacts/" -print_final_stats=1
