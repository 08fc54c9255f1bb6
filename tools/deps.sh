# Sourced by run.sh and test.sh: makes sure the Debian packages a step needs are
# installed, installing them when we are root and saying how otherwise.
# usage: need_packages PACKAGE...

need_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    if [ "$(id -u)" -ne 0 ]; then
        echo "These Debian packages are missing: ${missing[*]}" >&2
        echo "Install them with:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    # A fresh machine has no package lists yet; without them nothing can be found.
    if ! ls /var/lib/apt/lists/*_Packages* >/dev/null 2>&1 || ! apt-get install -y --no-install-recommends "${missing[@]}"; then
        apt-get update
        apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

# What building the program needs (zlib unpacks a fetched body, SQLite holds recordings).
# Debian 12's Qt HttpServer asks CMake for Qt WebSockets but does not depend on its development
# package.
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config libxml2-dev qt6-base-dev qt6-httpserver-dev qt6-websockets-dev libxcb1-dev
    zlib1g-dev libsqlite3-dev)
# What the tests need on top: GoogleTest, nlohmann-json, clang with its fuzzer
# runtime for the fuzz run, the arm64 compiler for tools/check-arm64.sh, the
# validators and man for the installed tree, dpkg-dev for the package's
# library dependencies and its changelog, lintian for the package, a virtual X
# screen (Xvfb) with xwininfo and xprop for the window's class and for a bare
# start without a bus, dbus-daemon for the notification tests' own bus, jq for
# the scripting recipe's test, openssl for the test web server's certificate,
# and prometheus for promtool, which checks the metrics the dump serves and the
# example configuration and rules, and which scrapes a running dump, with curl
# to ask it what it read.
TEST_PACKAGES=(libgtest-dev nlohmann-json3-dev clang libclang-rt-14-dev g++-aarch64-linux-gnu
    desktop-file-utils appstream man-db libxml2-utils dpkg-dev lintian xvfb x11-utils dbus-daemon jq openssl prometheus curl)
