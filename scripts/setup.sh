#!/usr/bin/env bash
# Installs every Debian 12 package that Marlowen needs to build, test and run.
# Idempotent: quiet when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache mold pkg-config git python3
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-svg-dev qt6-pdf-dev qt6-httpserver-dev
  qt6-qpa-plugins libgl-dev libxkbcommon-dev
  libglib2.0-dev gsettings-desktop-schemas dbus-daemon
  qcoro-qt6-dev nlohmann-json3-dev
  libsqlite3-dev libssl-dev libargon2-dev libzip-dev zlib1g-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev libgumbo-dev libqrencode-dev libicu-dev
  qt6-translations-l10n
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libharfbuzz-dev fonts-lmodern
  fonts-dejavu-core xvfb xauth xdg-utils desktop-file-utils
  fonts-inter fonts-roboto fonts-lato fonts-jetbrains-mono fonts-noto-color-emoji
  fonts-material-design-icons-iconfont
  unicode-data unicode-cldr-core
  poppler-utils qpdf
)

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

# Installs the Debian packages named that are not installed yet.
install_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq &&
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

install_packages "${packages[@]}"

# The fuzz build (scripts/fuzz.sh) only: a clang new enough for the app library, its fuzzer and
# sanitizer runtimes and its symbolizer. Not needed to build, run or test the app.
if [ "${1:-}" = "--fuzz" ]; then
  install_packages clang-19 libclang-rt-19-dev llvm-19
fi

# The typefaces the app offers by name that Debian lacks (Lora, Merriweather: four faces each), the
# wordmark's own (Elms Sans: the two weights it is drawn in) and the outlined face of the Material
# icons (Debian packages only the filled one), from the npm packages pinned by
# scripts/fonts/package-lock.json, with their licences, into a font folder that fontconfig reads
# and the app loads from at start (app/theme/app_fonts.cpp).
fonts_dir="/usr/local/share/fonts/marlowen"
fonts_src="$(cd "$(dirname "$0")" && pwd)/fonts"

fonts_installed() {
  [ -f "$fonts_dir/Lora_400Regular.ttf" ] && [ -f "$fonts_dir/Merriweather_400Regular.ttf" ] &&
    [ -f "$fonts_dir/ElmsSans_600SemiBold.ttf" ] && [ -f "$fonts_dir/MaterialIconsOutlined-Regular.woff2" ] &&
    cmp -s "$fonts_src/package-lock.json" "$fonts_dir/package-lock.json"
}

install_fonts() {
  local node_packages=()
  command -v npm >/dev/null || node_packages=(nodejs npm)
  [ ${#node_packages[@]} -eq 0 ] || install_packages "${node_packages[@]}" || return 1
  (
    flock 9 || exit 1
    fonts_installed && exit 0
    echo "setup: installing the Lora, Merriweather, Elms Sans and outlined icon fonts into $fonts_dir"
    staging="$(mktemp -d)" || exit 1
    trap 'rm -rf "$staging"' EXIT
    cp "$fonts_src/package.json" "$fonts_src/package-lock.json" "$staging/" || exit 1
    # Exactly the locked versions, checked against their recorded hashes; no install scripts run.
    (cd "$staging" && timeout 600 npm ci --ignore-scripts --omit=dev --no-audit --no-fund --loglevel=error >/dev/null) ||
      exit 1
    "${sudo_cmd[@]}" mkdir -p "$fonts_dir" || exit 1
    # package, file prefix, faces
    install_faces() {
      local package="$staging/node_modules/@expo-google-fonts/$1" prefix="$2" face
      shift 2
      for face in "$@"; do
        "${sudo_cmd[@]}" install -m 644 "$package/$face/${prefix}_$face.ttf" "$fonts_dir/" || return 1
      done
      "${sudo_cmd[@]}" install -m 644 "$package/LICENSE_FONT" "$fonts_dir/${prefix}-OFL.txt"
    }
    install_faces lora Lora 400Regular 400Regular_Italic 700Bold 700Bold_Italic || exit 1
    install_faces merriweather Merriweather 400Regular 400Regular_Italic 700Bold 700Bold_Italic || exit 1
    install_faces elms-sans ElmsSans 500Medium 600SemiBold || exit 1
    icons="$staging/node_modules/@fontsource/material-icons-outlined"
    "${sudo_cmd[@]}" install -m 644 "$icons/files/material-icons-outlined-latin-400-normal.woff2" \
      "$fonts_dir/MaterialIconsOutlined-Regular.woff2" || exit 1
    "${sudo_cmd[@]}" install -m 644 "$icons/LICENSE" "$fonts_dir/MaterialIconsOutlined-OFL.txt" || exit 1
    command -v fc-cache >/dev/null && "${sudo_cmd[@]}" fc-cache "$fonts_dir" >/dev/null 2>&1
    "${sudo_cmd[@]}" install -m 644 "$fonts_src/package-lock.json" "$fonts_dir/package-lock.json" || exit 1
  ) 9>"${TMPDIR:-/tmp}/marlowen-fonts.lock"
}

if ! { fonts_installed || install_fonts; }; then
  echo "setup: the Lora, Merriweather, Elms Sans and outlined icon fonts could not be installed; text set in them falls back and outlined icons draw nothing" >&2
fi

# The local backend's diagram renderer (the edge function "mermaid-render"): chromium from Debian
# and the npm packages pinned by localbackend/diagram_tool/package-lock.json, installed once per
# machine where the backend looks for them. Optional: without it the backend answers that function
# with 501 and its test is skipped, so a slow or unreachable npm registry never fails a build.
renderer_dir="${MARLOWEN_DIAGRAM_RENDERER_DIR:-/usr/local/lib/marlowen/diagram-renderer}"
renderer_src="$(cd "$(dirname "$0")/.." && pwd)/localbackend/diagram_tool"

renderer_installed() {
  command -v node >/dev/null && command -v chromium >/dev/null &&
    [ -f "$renderer_dir/node_modules/@mermaid-js/mermaid-cli/src/cli.js" ] &&
    cmp -s "$renderer_src/package-lock.json" "$renderer_dir/package-lock.json"
}

install_renderer() {
  local node_packages=()
  command -v npm >/dev/null || node_packages=(nodejs npm)
  install_packages chromium "${node_packages[@]}" || return 1
  # One install at a time per machine; whoever waited finds it done.
  (
    flock 9 || exit 1
    renderer_installed && exit 0
    echo "setup: installing the diagram renderer into $renderer_dir"
    "${sudo_cmd[@]}" mkdir -p "$(dirname "$renderer_dir")" || exit 1
    staging="$("${sudo_cmd[@]}" mktemp -d "$renderer_dir.XXXXXX")" || exit 1
    "${sudo_cmd[@]}" chmod 755 "$staging" || exit 1
    "${sudo_cmd[@]}" cp "$renderer_src/package.json" "$renderer_src/package-lock.json" "$staging/" || exit 1
    # Exactly the locked versions, checked against their recorded hashes; no install scripts run,
    # so the browser download of the tool's puppeteer never starts: it draws in Debian's chromium.
    if ! (cd "$staging" && "${sudo_cmd[@]}" env PUPPETEER_SKIP_DOWNLOAD=true \
          timeout 600 npm ci --ignore-scripts --omit=dev --no-audit --no-fund --loglevel=error >/dev/null); then
      "${sudo_cmd[@]}" rm -rf "$staging"
      exit 1
    fi
    "${sudo_cmd[@]}" rm -rf "$renderer_dir" && "${sudo_cmd[@]}" mv "$staging" "$renderer_dir"
  ) 9>"${TMPDIR:-/tmp}/marlowen-diagram-renderer.lock"
}

# The backend's runner script beside the packages; it changes without the packages changing.
install_runner() {
  cmp -s "$renderer_src/render.mjs" "$renderer_dir/render.mjs" && return 0
  "${sudo_cmd[@]}" install -m 644 "$renderer_src/render.mjs" "$renderer_dir/render.mjs.new" &&
    "${sudo_cmd[@]}" mv "$renderer_dir/render.mjs.new" "$renderer_dir/render.mjs"
}

if ! { renderer_installed || install_renderer; } || ! install_runner; then
  echo "setup: the diagram renderer could not be installed; the local backend answers diagrams with 501" >&2
fi
