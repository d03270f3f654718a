# shellcheck shell=bash
# What tools/install-deps and tools/install-windows-deps share: how to act as root here and
# how to install the Debian packages that are missing, leaving a machine that has them all
# alone. Sourced, not run.

# Sets as_root to the words that run a command as root: none for root, sudo where it asks
# for no password, and "false" where neither works, so that the caller can say what to
# run instead. Asked only once something needs root.
find_as_root() {
    [ -n "${as_root_known:-}" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        as_root=()
    elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
        as_root=(sudo)
    else
        as_root=(false)
    fi
    as_root_known=1
}

# Installs those of the named packages that are not installed. Where it cannot act as
# root it prints the apt-get line to run and exits with status 1.
install_missing() {
    local missing=() p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing missing packages: ${missing[*]}"
    find_as_root
    if [ "${as_root[0]:-}" = false ]; then
        echo "Please install them first:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}
