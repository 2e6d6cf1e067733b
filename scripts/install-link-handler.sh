#!/usr/bin/env bash
# Makes the app the desktop's handler of its return links ("marlowen://…"): a desktop entry with
# the scheme's MIME type and the app's icon in the user's applications folder, set as the default
# handler. The arguments are the command that starts the app; the desktop adds the link after them.
# Uses XDG_DATA_HOME and XDG_CONFIG_HOME like the desktop does.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARG...]" >&2; exit 2; }
here="$(cd "$(dirname "$0")/.." && pwd)"
data="${XDG_DATA_HOME:-$HOME/.local/share}"
apps="$data/applications"
icons="$data/icons/hicolor/scalable/apps"
mkdir -p "$apps" "$icons"
cp "$here/runner/marlowen.svg" "$icons/marlowen.svg"

# The command goes into a small launcher, so that the entry's Exec line stays one plain word
# (some desktop tools split it at spaces without reading quotes).
launcher="$data/marlowen/marlowen-open"
mkdir -p "$(dirname "$launcher")"
{
  echo '#!/usr/bin/env bash'
  printf 'exec'
  printf ' %q' "$@"
  printf ' "$@"\n'
} > "$launcher"
chmod 700 "$launcher"
exec_line="$launcher "
case "$launcher" in *[[:space:]]*) exec_line="\"$launcher\" " ;; esac

cat > "$apps/marlowen.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Marlowen
Comment=Notes that work offline
Icon=marlowen
Exec=${exec_line}%u
Terminal=false
Categories=Office;
MimeType=x-scheme-handler/marlowen;
ENTRY
if command -v xdg-mime >/dev/null; then
  xdg-mime default marlowen.desktop x-scheme-handler/marlowen
fi
if command -v update-desktop-database >/dev/null; then
  update-desktop-database "$apps" 2>/dev/null || true
fi
