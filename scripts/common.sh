# Shared by ./run and ./test: installs missing Debian packages and builds.

QVX_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6charts6-dev libqt6serialport6-dev
  libhidapi-dev libudev-dev libxlsxwriter-dev libx11-dev libxtst-dev libgl-dev
  libgtest-dev libbenchmark-dev fonts-dejavu-core
  xvfb xauth xdotool
)

qvx_install_missing() {
  local missing=()
  for p in "${QVX_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

# qvx_build DIR [cmake options...]
qvx_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)"
}
