#!/usr/bin/env bash
# Installs every Debian 12 package that Marlowen needs to build, test and run.
# Idempotent: quiet when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache mold pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-svg-dev qt6-pdf-dev qt6-httpserver-dev
  qt6-qpa-plugins libgl-dev libxkbcommon-dev
  qcoro-qt6-dev nlohmann-json3-dev
  libsqlite3-dev libssl-dev libargon2-dev libzip-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev libgumbo-dev libqrencode-dev libicu-dev
  qt6-translations-l10n
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libharfbuzz-dev fonts-lmodern
  fonts-dejavu-core xvfb xauth xdg-utils desktop-file-utils
  fonts-inter fonts-roboto fonts-lato fonts-jetbrains-mono fonts-noto-color-emoji
  fonts-material-design-icons-iconfont
  unicode-data unicode-cldr-core
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
