#!/usr/bin/env bash
# Sets up and builds Marlowen, starts the local backend on loopback and the app against it.
# Set MARLOWEN_BACKEND_URL (and MARLOWEN_BACKEND_KEY) to use a hosted backend instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh -DMARLOWEN_BUILD_TESTS=OFF
if [ -z "${MARLOWEN_BACKEND_URL:-}" ]; then
  port="${MARLOWEN_LOCAL_PORT:-54321}"
  data="${XDG_DATA_HOME:-$HOME/.local/share}/marlowen-localbackend"
  mkdir -p "$data"
  build/localbackend/marlowen-localbackend --port "$port" --data-dir "$data" &
  backend_pid=$!
  trap 'kill $backend_pid 2>/dev/null || true' EXIT
  export MARLOWEN_BACKEND_URL="http://127.0.0.1:$port"
fi
build/runner/marlowen "$@"
