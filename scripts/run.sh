#!/usr/bin/env bash
# Sets up and builds Marlowen, starts the local backend on loopback and the app against it.
# Set MARLOWEN_BACKEND_URL (and MARLOWEN_BACKEND_KEY) to use a hosted backend instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh -DMARLOWEN_BUILD_TESTS=OFF
if [ -z "${MARLOWEN_BACKEND_URL:-}" ]; then
  port="${MARLOWEN_LOCAL_PORT:-54321}"
  data="${XDG_DATA_HOME:-$HOME/.local/share}/marlowen-localbackend"
  # The backend's folder holds accounts and notes: readable by this user only.
  (umask 077 && mkdir -p "$data")
  chmod 700 "$data"
  # The app and the local backend share one public key, kept in the backend's data folder.
  key_file="$data/public_api_key"
  if [ ! -s "$key_file" ]; then
    (umask 077 && head -c 24 /dev/urandom | base64 | tr '+/' '-_' | tr -d '=\n' > "$key_file")
  fi
  export MARLOWEN_BACKEND_KEY="${MARLOWEN_BACKEND_KEY:-$(cat "$key_file")}"
  # --dev: the codes of sign-up and password-reset mails appear in this log (and in "$data/outbox").
  # MARLOWEN_LOCAL_ADMINS: space-separated addresses of existing accounts to make administrators.
  admins=()
  for a in ${MARLOWEN_LOCAL_ADMINS:-}; do admins+=(--admin "$a"); done
  build/localbackend/marlowen-localbackend --port "$port" --data-dir "$data" --dev "${admins[@]}" &
  backend_pid=$!
  trap 'kill $backend_pid 2>/dev/null || true' EXIT
  export MARLOWEN_BACKEND_URL="http://127.0.0.1:$port"
fi
# Return links ("marlowen://login-callback" after a sign-in in the browser) reach this app: the
# desktop starts it with the link, and that start hands the link to the running one.
bash scripts/install-link-handler.sh env MARLOWEN_BACKEND_URL="$MARLOWEN_BACKEND_URL" \
  MARLOWEN_BACKEND_KEY="${MARLOWEN_BACKEND_KEY:-}" "$PWD/build/runner/marlowen" || true
build/runner/marlowen "$@"
