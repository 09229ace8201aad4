# Shared by scripts/run and scripts/test: install what is missing, then configure and build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(cmake ninja-build g++ pkg-config qt6-base-dev libqt6opengl6-dev qt6-charts-dev qt6-svg-dev
  qt6-image-formats-plugins libplist-dev libgl-dev libpoppler-cpp-dev libtesseract-dev tesseract-ocr-eng
  tesseract-ocr-kor fonts-noto-color-emoji fonts-noto-cjk libnotify-bin procps xvfb xauth trash-cli
  squashfs-tools util-linux coreutils qt6-translations-l10n libglib2.0-bin locales)

install_missing() {
  local missing=()
  local p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# build DIR [cmake options...]
build() {
  local dir="$1"
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >&2
  else
    cmake "$dir" "$@" >/dev/null
  fi
  cmake --build "$dir" -j"${KELVRIN_JOBS:-$(nproc)}" >&2
}
