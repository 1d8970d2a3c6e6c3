#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config lld
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins libgl-dev
  libeigen3-dev nlohmann-json3-dev libzip-dev zlib1g-dev libxlsxwriter-dev libqpdf-dev libtiff-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk fonts-dejavu-core qt6-translations-l10n
  poppler-utils  # the tests read the text of the PDF reports
  xvfb openbox  # the start-up boxes are looked at on a real X server, with a window manager and without
)
# Fuzz targets only; CI does not build them.
if [[ "${TAVOLINE_WITH_FUZZ:-0}" == 1 ]]; then
  PACKAGES+=(clang-14 libfuzzer-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  SUDO="sudo"
fi
echo "正在安装缺少的软件包: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
