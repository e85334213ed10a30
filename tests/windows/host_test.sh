#!/bin/sh
# Runs dll_host under Wine (or in the CE-style loader), then converts the
# point files it leaves behind with the Linux module: the DLL's pictures
# must be the same bytes. The
# runner's status passes on when it fails (77: it could not run the host).
# usage: host_test.sh DLL_HOST DLL LINUX_VEC2BMP SOURCE_DIR WORK_DIR RUNNER [RUNNER_ARGS...]
set -eu
host=$1 dll=$2 linux_cli=$3 src=$4 work=$5
shift 5

rm -rf "$work"
mkdir -p "$work"
# Wine's drive Z: is the host's root (cmake/arm-wine-run.sh keeps it so);
# TAMRIK_HOST_DRIVE names another, or none (Windows CE has no drives).
windows_path() { printf '%s%s' "${TAMRIK_HOST_DRIVE-Z:}" "$1" | tr '/' '\\'; }

"$@" "$host" --module "$(windows_path "$dll")" --source "$(windows_path "$src")" --out "$(windows_path "$work")"

compared=0
differ=0
for points in "$work"/*.pts; do
    picture=${points%.pts}
    "$linux_cli" "$points" "$picture.linux.bmp"
    if cmp -s "$picture.bmp" "$picture.linux.bmp"; then
        compared=$((compared + 1))
    else
        echo "FAIL: $(basename "$points"): the DLL's picture differs from the Linux module's"
        differ=$((differ + 1))
    fi
done
echo "$compared pictures byte-identical to the Linux module's, $differ differ"
[ "$differ" -eq 0 ] && [ "$compared" -ge 12 ]
