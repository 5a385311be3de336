#!/bin/sh
# Builds the fuzz targets (Clang, sanitizers; in build-sanitize/) and runs each for SECONDS
# (default 600), two at a time at a low priority. Inputs that reach new code are kept in
# build-sanitize/tests/fuzz/found/<target>/; an input that breaks a check or trips a sanitizer is
# written to build-sanitize/tests/fuzz/<target>-crash-* and the script fails. Keep such an input
# in tests/fuzz/corpus/<target>/ with the fix.
set -eu
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-600}"
export TESSARO_SANITIZE=ON
export TESSARO_BUILD_DIR="${TESSARO_BUILD_DIR:-build-sanitize}"
command -v clang++ >/dev/null 2>&1 || { echo "fuzz.sh: needs clang (./scripts/install-deps.sh)"; exit 1; }
TARGETS=$(sed -n 's/^add_fuzz_target(\([a-z_]*\) .*/\1/p' tests/fuzz/CMakeLists.txt)
# shellcheck disable=SC2086 # one word per target
./scripts/build.sh $TARGETS
OUT="$TESSARO_BUILD_DIR/tests/fuzz"

run_one() {
  target=$1
  mkdir -p "$OUT/found/$target"
  dict=""
  [ -f "tests/fuzz/$target.dict" ] && dict="-dict=tests/fuzz/$target.dict"
  # shellcheck disable=SC2086 # dict is empty or one option
  if nice -n 10 "$OUT/$target" $dict -max_total_time="$SECONDS_EACH" -timeout=20 \
      -print_final_stats=1 -artifact_prefix="$OUT/$target-" \
      "$OUT/found/$target" "tests/fuzz/corpus/$target" >"$OUT/$target.log" 2>&1; then
    result=ok
  else
    result="FAILED, see $OUT/$target.log"
  fi
  stats=$(grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$OUT/$target.log" |
          sed 's/^stat:://' | tr '\n' ' ')
  cov=$(grep -E '^#[0-9]+ +(DONE|pulse|NEW|REDUCE|INITED)' "$OUT/$target.log" | tail -n 1 |
        grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9a-zA-Z]+' || true)
  echo "$target: $result; ${SECONDS_EACH}s, $stats$cov"
  [ "$result" = ok ]
}

status=0
# shellcheck disable=SC2086 # one word per target
set -- $TARGETS
while [ $# -gt 0 ]; do
  first=$1
  shift
  if [ $# -gt 0 ]; then
    second=$1
    shift
    run_one "$first" & pid=$!
    run_one "$second" || status=1
    wait "$pid" || status=1
  else
    run_one "$first" || status=1
  fi
done
exit $status
