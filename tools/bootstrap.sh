#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
#
# `tools/bootstrap.sh` installs what building and the demo need;
# `tools/bootstrap.sh --test` adds what only the tests use (a headless
# browser); `tools/bootstrap.sh --slurm` installs instead what the Slurm
# integration test needs (slurm-wlm, munge), and only that test asks for it,
# so ordinary builds never install a cluster.
#
# Idempotent: with everything present it changes nothing and touches no
# package list; `apt-get update` runs only when something must be installed.
set -euo pipefail

packages=(g++ cmake make pkg-config libtomlplusplus-dev nlohmann-json3-dev libzip-dev libgtest-dev zip
          libcli11-dev libfmt-dev libseccomp-dev)
# The tests open the tool's HTML pages in a headless browser; locales has
# the charmaps with which a test compiles a locale of its own.
if [ "${1:-}" = "--test" ]; then
  packages+=(chromium locales)
fi

# Slurm controller, node daemon, client commands and MUNGE authentication.
if [ "${1:-}" = "--slurm" ]; then
  packages=(slurm-wlm munge)
fi

# The interpreter the module is built for decides whether Debian's Python
# headers are needed too (only when no 3.12 interpreter exists).
here=$(cd "$(dirname "$0")" && pwd)
python=$("$here/find_python.sh" 2>/dev/null || true)
if [ -n "$python" ] && ! "$python" -c 'import sysconfig, os, sys; sys.exit(0 if os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")) else 1)' 2>/dev/null; then
  packages+=(python3-dev)
fi
if [ -z "$python" ]; then
  packages+=(python3 python3-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}" >/dev/null
