#!/usr/bin/env bash
# Fails when a parameterized test case of the given test programs is named
# only by its index ("Suite/Test/3"): such a name says nothing of its case
# and changes when a case is added before it. A name generator is missing.
#   check_case_names.sh TEST_PROGRAM...
set -euo pipefail

unnamed=()
for program in "$@"; do
  listing=$("$program" --gtest_list_tests) || { echo "$program cannot list its tests" >&2; exit 1; }
  suite=
  while IFS= read -r line; do
    if [[ $line != " "* ]]; then
      suite=${line%%.*}
      continue
    fi
    name=${line#  }
    name=${name%%  #*}
    [[ $name == */* && ${name##*/} =~ ^[0-9]+$ ]] && unnamed+=("$(basename "$program"): $suite.$name")
  done <<<"$listing"
done

if [[ ${#unnamed[@]} -gt 0 ]]; then
  echo "Parameterized cases without a name (give the instantiation a name generator):" >&2
  printf '  %s\n' "${unnamed[@]}" >&2
  exit 1
fi
