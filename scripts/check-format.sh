#!/usr/bin/env bash
# Checks that every C and C++ file of the tree follows .clang-format.
# With --fix, formats them in place instead.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# The checkout may belong to another user than the one running the tests
# (root testing an ordinary user's clone), which git refuses unless told that
# this directory is meant.
mapfile -t files < <(git -c safe.directory="$PWD" ls-files '*.c' '*.cpp' '*.h')
if [ "${#files[@]}" -eq 0 ]; then
  echo "format: no C or C++ files listed (is this a git checkout?)"
  exit 1
fi
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if clang-format --dry-run --Werror "${files[@]}"; then
  echo "format: ${#files[@]} files follow .clang-format"
else
  echo "format: the files above differ from .clang-format (run scripts/check-format.sh --fix)"
  exit 1
fi
