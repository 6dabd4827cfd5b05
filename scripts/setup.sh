#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the application need.
# Idempotent: only packages that are missing are installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  # What each watched folder held is kept in SQLite, through Qt's SQL module.
  libqt6sql6-sqlite
  libxcb1-dev
  libplist-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libtesseract-dev libleptonica-dev
  # The image engine checks PNG chunks with zlib's CRC.
  zlib1g-dev
  tesseract-ocr-eng tesseract-ocr-chi-sim tesseract-ocr-chi-tra tesseract-ocr-jpn tesseract-ocr-kor
  # The recognition benchmark reads its pages with the engine's own command beside the application.
  tesseract-ocr
  fonts-noto-cjk
  # Qt's own panels and buttons (Look in, File name, Cancel) in the interface's four other languages.
  qt6-translations-l10n
  # The recognition benchmark's corpus (scripts/make_ocr_corpus.py) is drawn in these families.
  fonts-dejavu-core fonts-liberation fonts-noto-core fonts-noto-mono
  dbus-daemon
  chromium
  xvfb xauth xdotool x11-utils
  at-spi2-core
  desktop-file-utils
  imagemagick
  # The process test of a clock stepped back between two runs runs the program under libfaketime.
  faketime
  # The benchmarks measure a capture's CPU beside Pillow decoding the same files and making their thumbnails.
  python3-pil
  # Rebuilds after a small change, and builds of a second work tree, reuse what was compiled.
  ccache
  # The build links with lld where it is there: the test programs link in half the time.
  lld
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# Chromium is only needed by the browser end-to-end test, Xvfb with xdotool
# (and xprop, for the size limits a window states) by the real-window tests,
# desktop-file-validate by the check of the autostart entry, the accessibility bus (at-spi2-core) by the
# window test that listens to the program as a screen reader does, and ImageMagick only by the batch
# benchmark, which compares the batch job with it, faketime only by the test of a clock stepped back
# between runs, and Pillow (python3-pil) only by the benchmarks that set a capture's CPU beside it; their
# absence must not stop the build.
optional=(chromium xvfb xauth xdotool x11-utils at-spi2-core desktop-file-utils imagemagick faketime python3-pil ccache)
is_optional() {
  local p
  for p in "${optional[@]}"; do
    [ "$p" = "$1" ] && return 0
  done
  return 1
}
core=()
for p in "${missing[@]}"; do
  is_optional "$p" || core+=("$p")
done
if [ ${#core[@]} -gt 0 ]; then
  $SUDO apt-get install -y -q --no-install-recommends "${core[@]}"
fi
for p in "${missing[@]}"; do
  case "$p" in
    chromium)
      $SUDO apt-get install -y -q --no-install-recommends chromium || echo "chromium could not be installed; the browser test will be skipped" ;;
    xvfb|xauth|xdotool|x11-utils)
      $SUDO apt-get install -y -q --no-install-recommends "$p" || echo "$p could not be installed; the real-window tests will be skipped" ;;
    at-spi2-core)
      $SUDO apt-get install -y -q --no-install-recommends at-spi2-core || echo "at-spi2-core could not be installed; the screen reader's window test will be skipped" ;;
    desktop-file-utils)
      $SUDO apt-get install -y -q --no-install-recommends desktop-file-utils || echo "desktop-file-utils could not be installed; the autostart entry will not be validated" ;;
    imagemagick)
      $SUDO apt-get install -y -q --no-install-recommends imagemagick || echo "imagemagick could not be installed; the batch benchmark will skip its comparison" ;;
    faketime)
      $SUDO apt-get install -y -q --no-install-recommends faketime || echo "faketime could not be installed; the test of a clock stepped back between runs will be skipped" ;;
    python3-pil)
      $SUDO apt-get install -y -q --no-install-recommends python3-pil || echo "python3-pil could not be installed; the benchmarks will say Pillow's anchor is missing" ;;
    ccache)
      $SUDO apt-get install -y -q --no-install-recommends ccache || echo "ccache could not be installed; every build compiles from scratch" ;;
  esac
done
