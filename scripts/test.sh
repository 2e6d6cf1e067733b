#!/usr/bin/env bash
# Checks the layers' includes, sets up, builds and runs every test. Prints the wall time of the
# build and of the tests, then ends with ctest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
# The include order of the layers first: a fault there fails the run, the tests still run.
layers=0
python3 tools/check_layers.py || layers=$?
bash scripts/build.sh -DMARLOWEN_BUILD_TESTS=ON -DMARLOWEN_WERROR=ON
built=$(date +%s)
cd build
status=0
# A shard that fails is run once more, so one unlucky timing on a busy machine does not hide the
# rest of the run; every test that failed on any attempt is still named below, above the summary.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --repeat until-pass:2 -j "$(nproc)" > ctest.log 2>&1 ||
  status=$?
tested=$(date +%s)
# Everything ctest printed up to its summary line, the times, then the summary itself.
awk '/^[0-9]+% tests passed/ {exit} {print}' ctest.log
failed=$(grep -E '^\[  FAILED  \] [^ ]+\.[^ ]+ \(' ctest.log | sort -u || true)
if [ -n "$failed" ]; then
  echo "Tests that failed on an attempt (their shard's output is above):"
  echo "$failed"
  grep -E ': Failure$' ctest.log | sort | uniq -c | head -20 || true
fi
echo "Wall time: build $((built - start)) s, tests $((tested - built)) s"
awk '/^[0-9]+% tests passed/ {found=1} found {print}' ctest.log
[ "$layers" -ne 0 ] && echo "The layer check failed (above)." && status=1
exit $status
