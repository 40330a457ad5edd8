#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. As root it
# installs what is missing; otherwise it prints the exact command and fails.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config make
  libncurses-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  tmux ncurses-term sigrok-cli
  clang libclang-rt-14-dev
  libsdl2-dev zlib1g-dev libx11-dev xvfb xdotool x11-apps console-setup-linux console-data
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
