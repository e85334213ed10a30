#!/usr/bin/env bash
# Runs an ARM Windows program under Debian's own Wine for that architecture,
# in a Debian root of it that qemu-user emulates, the way CTest runs a test
# executable:
#   arm-wine-run.sh [--cache DIR] --arch arm64|armhf PROGRAM.exe [ARGS...]
#   arm-wine-run.sh [--cache DIR] --prepare     (only make the roots)
#
# The cache folder (--cache, else TAMRIK_ARM_WINE_CACHE, else
# ${XDG_CACHE_HOME:-~/.cache}/tamrik-arm-wine) keeps, once made:
#   qemu/        qemu-user of bookworm-backports, unpacked from its package
#                (bookworm's own qemu 7.2 cannot reserve the address space
#                that the armhf Wine asks for); the host's qemu is not used
#   arm64/ armhf/  bookworm roots (debootstrap, minbase) with Wine and one
#                Wine prefix each, /root/.wine
# --prepare, which the presets' builds run, makes both roots side by side
# (minutes, once); a run makes its own root when it is missing. Each part is
# made aside under a lock and then renamed, so that concurrent runs wait for
# it and reuse it.
#
# For the run the binfmt_misc handlers of the ARM executables are registered
# under names of this run alone, pointing at that qemu (flag F: the kernel
# opens it at once, so it works inside the root), and removed afterwards;
# binfmt_misc is mounted first where it is not.
# The program runs in a mount namespace of its own in which the host's root
# is bound at /host of the Debian root; the prefix's drive Z: is /host, so
# Z: paths and the program's own path mean the same files as under the
# host's Wine. Wine stays quiet (WINEDEBUG=-all unless set), CRLF line ends
# become LF, and the program's exit status is passed on.
#
# A step that cannot be had (no root rights, no Debian package source, a
# failed download) ends the run with one line and status 77, which the
# tests take for a skip; with TAMRIK_ARM_WINE_REQUIRE=1 (CI) it is a failure.
set -euo pipefail

me=arm-wine-run.sh
cache=${TAMRIK_ARM_WINE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tamrik-arm-wine}
arch=
prepare=0
while [ $# -gt 0 ]; do
    case $1 in
    --cache) cache=$2; shift 2 ;;
    --arch) arch=$2; shift 2 ;;
    --prepare) prepare=1; shift ;;
    *) break ;;
    esac
done
suite=bookworm
roots="arm64 armhf"

cannot() {
    echo "$me: $*; ARM Windows programs cannot run" >&2
    if [ "${TAMRIK_ARM_WINE_REQUIRE:-0}" = 1 ]; then exit 1; fi
    # Building does not need the roots: only running does.
    [ "$prepare" = 1 ] && exit 0
    exit 77
}

if [ "$prepare" = 0 ]; then
    case $arch in
    arm64 | armhf) ;;
    *) echo "usage: $me [--cache DIR] --arch arm64|armhf PROGRAM [ARGS...] | [--cache DIR] --prepare" >&2; exit 2 ;;
    esac
    [ $# -ge 1 ] || { echo "$me: no program to run" >&2; exit 2; }
fi

[ "$(id -u)" = 0 ] || cannot "needs root rights (debootstrap, chroot, binfmt_misc)"
# need TOOL PACKAGE: the step that follows cannot go without TOOL.
need() { command -v "$1" >/dev/null 2>&1 || cannot "$1 is not installed (Debian: $2)"; }
need unshare util-linux
need flock util-linux
need chroot coreutils

# The first Debian archive of the host's apt sources (deb822 .sources files,
# then sources.list), with the keyring that signs it.
mirror=
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
read_sources() {
    local found
    found=$(awk '
        function flush() {
            if (types ~ /(^| )deb( |$)/ && comps ~ /(^| )main( |$)/ && suites !~ /-security/ && uris != "" && enabled != "no") {
                split(uris, u, " "); print u[1], signed; exit
            }
            types = uris = suites = comps = signed = enabled = ""
        }
        /^[ \t]*#/ { next }
        /^[ \t]*$/ { flush(); next }
        { key = tolower($1); sub(/^[^:]*:[ \t]*/, "") }
        key == "types:" { types = $0 } key == "uris:" { uris = $0 } key == "suites:" { suites = $0 }
        key == "components:" { comps = $0 } key == "signed-by:" { signed = $0 } key == "enabled:" { enabled = tolower($0) }
        END { flush() }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
    if [ -z "$found" ] && [ -f /etc/apt/sources.list ]; then
        found=$(sed -e 's/#.*//' -e 's/\[[^]]*\]//' /etc/apt/sources.list |
            awk '$1 == "deb" && $3 !~ /-security/ && / main( |$)/ { print $2; exit }')
    fi
    [ -n "$found" ] || return 1
    mirror=${found%% *}
    local signed=${found#"$mirror"}
    signed=${signed# }
    case $signed in /*) [ -f "$signed" ] && keyring=$signed ;; esac
    return 0
}

# ELF headers of the two architectures, as qemu's binfmt configuration has them.
magic_arm64='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
magic_armhf='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x28\x00'
mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
qemu_of() { case $1 in arm64) echo qemu-aarch64 ;; armhf) echo qemu-arm ;; esac; }

binfmt=/proc/sys/fs/binfmt_misc
registered=()
unregister() {
    local name
    for name in "${registered[@]}"; do
        [ -e "$binfmt/$name" ] && echo -1 >"$binfmt/$name" 2>/dev/null || true
    done
    registered=()
}
trap unregister EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
register() {
    local a=$1 magic name
    if [ ! -e "$binfmt/register" ]; then
        mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || cannot "binfmt_misc is not mounted and cannot be"
    fi
    case $a in arm64) magic=$magic_arm64 ;; armhf) magic=$magic_armhf ;; esac
    name="tamrik-$a-$$-$RANDOM"
    printf ':%s:M::%s:%s:%s:F' "$name" "$magic" "$mask" "$cache/qemu/usr/bin/$(qemu_of "$a")" >"$binfmt/register" ||
        cannot "cannot register a binfmt_misc handler"
    registered+=("$name")
}

# Runs COMMAND... inside the Debian root ROOT, with the host's root at /host,
# in a mount namespace that ends with it. The locale is C.UTF-8, the one the
# root has: Wine spells Unix file names in the locale's character set.
in_root() {
    local root=$1
    shift
    unshare --mount --propagation private -- /bin/sh -c '
        root=$1; shift
        mount --rbind / "$root/host" && mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" &&
        mount -t tmpfs tmpfs "$root/dev/shm" || exit 125
        exec chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/bin:/usr/bin:/bin \
            LANG=C.UTF-8 WINEPREFIX=/root/.wine WINEDEBUG="$WINEDEBUG" WINEDLLOVERRIDES="mscoree,mshtml=" "$@"' \
        sh "$root" "$@"
}
export WINEDEBUG="${WINEDEBUG:--all}"

mkdir -p "$cache"

fetch_qemu() {
    [ -x "$cache/qemu/usr/bin/qemu-arm" ] && return 0
    (
        flock 9
        [ -x "$cache/qemu/usr/bin/qemu-arm" ] && exit 0
        need apt-get apt
        need dpkg-deb dpkg
        read_sources || cannot "no Debian package source in /etc/apt/sources.list.d/*.sources or /etc/apt/sources.list"
        apt=$cache/apt
        rm -rf "$apt" "$cache/qemu.new"
        mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/parts"
        echo "deb [signed-by=$keyring] $mirror $suite-backports main" >"$apt/sources.list"
        set -- -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts="$apt/parts" \
            -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt" -o Debug::NoLocking=1
        apt-get -qq "$@" update >"$cache/qemu.log" 2>&1 &&
            (cd "$apt/archives" && apt-get -qq "$@" download "qemu-user/$suite-backports") >>"$cache/qemu.log" 2>&1 ||
            cannot "cannot download qemu-user of $suite-backports (see $cache/qemu.log)"
        dpkg-deb -x "$apt"/archives/qemu-user_*.deb "$apt/unpacked" || cannot "cannot unpack qemu-user"
        mkdir -p "$cache/qemu.new/usr/bin"
        for a in $roots; do mv "$apt/unpacked/usr/bin/$(qemu_of "$a")" "$cache/qemu.new/usr/bin/"; done
        rm -rf "$apt" "$cache/qemu"
        mv "$cache/qemu.new" "$cache/qemu"
    ) 9>"$cache/qemu.lock"
}

# A root is complete when its marker exists; it is made aside and renamed.
make_root() {
    local a=$1 root=$cache/$1
    [ -f "$root/.complete" ] && return 0
    (
        flock 9
        [ -f "$root/.complete" ] && exit 0
        need debootstrap debootstrap
        read_sources || cannot "no Debian package source in /etc/apt/sources.list.d/*.sources or /etc/apt/sources.list"
        local wine=wine64
        [ "$a" = armhf ] && wine=wine32
        local new=$root.new log=$cache/$a.log
        rm -rf "$new" "$root"
        echo "$me: making the $suite $a root with Wine in $root (once; several minutes)" >&2
        # debootstrap mounts inside the root: the namespace ends those mounts with it.
        unshare --mount --propagation private -- \
            debootstrap --arch="$a" --variant=minbase --keyring="$keyring" --include="wine,$wine" \
            "$suite" "$new" "$mirror" >"$log" 2>&1 ||
            cannot "debootstrap of the $suite $a root failed (see $log)"
        mkdir -p "$new/host"
        in_root "$new" wineboot --init >>"$log" 2>&1 || true
        in_root "$new" wineserver --wait >>"$log" 2>&1 || true
        [ -f "$new/root/.wine/system.reg" ] || cannot "could not create the Wine prefix of the $a root (see $log)"
        ln -sfn /host "$new/root/.wine/dosdevices/z:"
        rm -f "$new"/var/cache/apt/archives/*.deb
        touch "$new/.complete"
        mv "$new" "$root"
    ) 9>"$cache/$a.lock"
}

fetch_qemu
if [ "$prepare" = 1 ]; then
    # Both roots side by side: each waits mostly on its own emulated installs.
    pids=()
    for a in $roots; do
        [ -f "$cache/$a/.complete" ] && continue
        register "$a"
        make_root "$a" &
        pids+=($!)
    done
    status=0
    for pid in "${pids[@]}"; do wait "$pid" || status=$?; done
    exit "$status"
fi

register "$arch"
make_root "$arch"
program=$(realpath "$1")
shift
status=0
in_root "$cache/$arch" /bin/sh -c 'cd "/host$1" 2>/dev/null || cd /; shift; exec wine "$@"' sh "$PWD" "/host$program" "$@" |
    tr -d '\r' || status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || echo "$me: $(basename "$program") $* exited with status $status" >&2
exit "$status"
