#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default
# 20) from its seed corpus. New inputs go to a scratch corpus, not the repo.
#   ./fuzz [SECONDS] [TARGET ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(csv_database tune_headers date_and_integer round_trip scan_tree game_folder_config)
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTUNECAIRN_FUZZ=ON -DTUNECAIRN_TESTS=OFF -DTUNECAIRN_GUI=OFF -DTUNECAIRN_WERROR="${WERROR:-OFF}" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target $(printf 'fuzz_%s ' "${targets[@]}") >/dev/null
scratch=$(mktemp -d /tmp/tunecairn-fuzz.XXXXXX)
# The targets' own files go below the scratch folder too, so that only this
# session's are removed, never those of another one running beside it.
export TMPDIR="$scratch/tmp"
mkdir -p "$TMPDIR"
trap 'rm -rf "$scratch"' EXIT
for t in "${targets[@]}"; do
  echo "== fuzz_$t for ${seconds}s"
  mkdir -p "$scratch/$t"
  ASAN_OPTIONS=detect_leaks=1 "build-fuzz/fuzzing/fuzz_$t" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=1024 -max_len=65536 -print_final_stats=1 -artifact_prefix="$scratch/" \
    "$scratch/$t" "fuzzing/corpus/$t" \
    >"$scratch/$t.log" 2>&1 && rc=0 || rc=$?
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|==|SUMMARY|ERROR|.*deadly)' \
    "$scratch/$t.log" || true
  # Undefined behaviour is reported without ending the run: it is a fault too.
  if [ $rc -ne 0 ] || grep -q '^SUMMARY: ' "$scratch/$t.log"; then
    echo "fuzz_$t found a fault"
    exit 1
  fi
done
