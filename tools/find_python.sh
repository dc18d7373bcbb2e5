#!/usr/bin/env bash
# Prints the path of the real CPython 3.12 binary to build and test against.
# Order: a python3.12 on PATH that really runs (version-manager shims may
# exist without a selected version), then the version manager's 3.12
# install, then the default python3 with a warning.
set -u

resolve() {
  # Print the interpreter's own executable path, bypassing shims.
  "$1" -c 'import sys; assert sys.version_info[:2] >= (3, 8); print(sys.executable)' 2>/dev/null
}

if command -v python3.12 >/dev/null 2>&1; then
  if exe=$(resolve python3.12) && [ -n "$exe" ]; then echo "$exe"; exit 0; fi
fi

root=${PYENV_ROOT:-$HOME/.pyenv}
for candidate in $(ls -d "$root"/versions/3.12*/bin/python3.12 2>/dev/null | sort -V -r); do
  if exe=$(resolve "$candidate") && [ -n "$exe" ]; then echo "$exe"; exit 0; fi
done

for candidate in /usr/bin/python3 python3; do
  if exe=$(resolve "$candidate") && [ -n "$exe" ]; then
    echo "warning: no CPython 3.12 found; building against $("$exe" -V 2>&1)" >&2
    echo "$exe"
    exit 0
  fi
done
exit 1
