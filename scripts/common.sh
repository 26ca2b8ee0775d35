# Shared by ./run and ./test: installs missing Debian packages and builds.

QVX_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-serialport-dev
  libhidapi-dev libudev-dev libxlsxwriter-dev libx11-dev libxtst-dev libgl-dev
  libgtest-dev libbenchmark-dev fonts-dejavu-core
  xvfb xauth xdotool x11-utils unzip imagemagick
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

# qvx_build DIR [cmake options...] [-- targets...]: every target unless some are named.
qvx_build() {
  local dir=$1 options=()
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    options+=("$1")
    shift
  done
  if [ $# -gt 0 ]; then shift; fi
  local build=(cmake --build "$dir" --parallel "$(nproc)")
  if [ $# -gt 0 ]; then build+=(--target "$@"); fi
  cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
  "${build[@]}"
}

# How many tests to run at a time: one per core that others leave idle, at least
# two. A machine's share of CPU does not grow with more tests at once; on a
# busy machine more would only stretch each test towards its time limit.
qvx_test_jobs() {
  local cores busy
  cores=$(nproc)
  # Tasks running or waiting to run now (not the load average, which still
  # holds our own build), the median of a few looks.
  busy=$(for _ in 1 2 3 4 5; do cut -d' ' -f4 /proc/loadavg | cut -d/ -f1; sleep 0.2; done |
         sort -n | sed -n 3p)
  busy=$((busy > 0 ? busy - 1 : 0))
  local idle=$((cores - busy))
  echo $((idle < 2 ? 2 : idle > cores ? cores : idle))
}
