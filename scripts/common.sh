# Shared by run.sh and test.sh: install what is missing, then configure and build.
# Sourced, not run.

LAB_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
LAB_BUILD="${LAB_BUILD:-$LAB_ROOT/build}"

LAB_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-pdf-dev qt6-svg-dev
    libqt6sql6-sqlite libqt6sql6-odbc libgl-dev
    libsqlite3-dev sqlite3 libsodium-dev
    unixodbc unixodbc-dev tdsodbc freetds-bin libsqliteodbc
    fonts-liberation fonts-dejavu-core
    xvfb xauth
)

lab_install_missing() {
    local missing=()
    local pkg
    for pkg in "${LAB_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo="sudo"
        else
            echo "error: packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
            return 1
        fi
    fi
    $sudo apt-get update -qq || return 1
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" || return 1
}

lab_build() {
    local build_type="${1:-RelWithDebInfo}"
    if [ ! -f "$LAB_BUILD/build.ninja" ]; then
        cmake -S "$LAB_ROOT" -B "$LAB_BUILD" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" || return 1
    fi
    cmake --build "$LAB_BUILD" --parallel "$(nproc)" || return 1
}
