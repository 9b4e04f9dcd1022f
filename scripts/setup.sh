# Sourced by test.sh and run.sh: installs the Debian packages the build needs when any is missing.
fabrisk_packages=(
    cmake g++ make pkg-config
    googletest libgtest-dev libbenchmark-dev
    zlib1g-dev libpng-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
    libsdl2-dev xvfb xauth
    libjpeg62-turbo-dev libtiff-dev libgif-dev
)

fabrisk_setup() {
    local missing=()
    local pkg
    for pkg in "${fabrisk_packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    if ((${#missing[@]})); then
        echo "Installing missing packages: ${missing[*]}"
        if [ "$(id -u)" -ne 0 ]; then
            echo "Run as root (or install these packages first): ${missing[*]}" >&2
            return 1
        fi
        DEBIAN_FRONTEND=noninteractive apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# Configures (once) and builds a tree: fabrisk_build DIR "TARGET..." [configure arguments...].
fabrisk_build() {
    local dir=$1
    local -a targets
    read -r -a targets <<<"$2"
    shift 2
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S . -B "$dir" "$@"
    fi
    cmake --build "$dir" -j2 --target "${targets[@]}"
}
