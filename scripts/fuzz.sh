#!/usr/bin/env bash
# Builds one libFuzzer target with clang 19 and runs it on its seed corpus.
#   bash scripts/fuzz.sh TARGET [SECONDS]     e.g. bash scripts/fuzz.sh fuzz_stored_note 1200
# Targets: fuzz_markdown_decode fuzz_md_note_decode fuzz_html_decode fuzz_enml_convert fuzz_enex_read
# fuzz_stored_note. The build lives in build-fuzz; what the fuzzer finds stays in build-fuzz/corpus
# (inputs that grew coverage) and build-fuzz/findings (inputs that crashed or timed out).
set -euo pipefail
cd "$(dirname "$0")/.."
target="${1:?usage: fuzz.sh TARGET [SECONDS]}"
seconds="${2:-60}"
bash scripts/setup.sh --fuzz
if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang-19 CXX=clang++-19 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DMARLOWEN_BUILD_FUZZ=ON -DMARLOWEN_BUILD_TESTS=OFF >/dev/null
fi
cmake --build build-fuzz --target "$target"
seeds="build-fuzz/seeds"
[ -d "$seeds" ] || python3 tests/fuzz/make_corpus.py "$seeds" >/dev/null
corpus_name="${target#fuzz_}"
case "$corpus_name" in
  markdown_decode) corpus_name=markdown ;;
  md_note_decode) corpus_name=md_note ;;
  html_decode) corpus_name=html ;;
  enml_convert) corpus_name=enml ;;
  enex_read) corpus_name=enex ;;
esac
mkdir -p "build-fuzz/corpus/$target" "build-fuzz/findings/$target"
# A stored note's inputs reach a megabyte (one unbroken line); the others stay small.
limits=()
[ "$target" = fuzz_stored_note ] && limits=(-max_len=1100000 -timeout=60 -rss_limit_mb=4096)
export ASAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer-19 || true)"
export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan.supp"
QT_QPA_PLATFORM=offscreen "build-fuzz/tests/fuzz/$target" "build-fuzz/corpus/$target" "$seeds/$corpus_name" \
  -max_total_time="$seconds" -artifact_prefix="build-fuzz/findings/$target/" -print_final_stats=1 "${limits[@]}"
