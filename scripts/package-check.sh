#!/usr/bin/env bash
# Builds the Debian packages and checks them as a user would meet them: their contents and
# metadata (dpkg-deb, lintian, desktop-file-validate, appstreamcli), then the programs run from
# the packages unpacked into an empty directory: the simulator's --version and a few games, the
# game under Xvfb to its first screenshot. The screenshots for the metainfo are kept in
# build/artifacts/metainfo-screenshots.
# Usage: scripts/package-check.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
fail() { echo "package-check: $*" >&2; exit 1; }

rm -f "$build"/pelmora*.deb
cmake --build "$build" --target package > "$build/package.log" 2>&1 || { cat "$build/package.log"; fail "cpack failed"; }
version=$(sed -n 's/^project(Pelmora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
game_deb="$build/pelmora_${version}_amd64.deb"
server_deb="$build/pelmora-server_${version}_amd64.deb"
[ -f "$game_deb" ] || fail "no $game_deb"
[ -f "$server_deb" ] || fail "no $server_deb"

echo "== contents"
contents=$(dpkg-deb -c "$game_deb" | awk '{print $6}')
for f in ./usr/games/pelmora ./usr/games/pelmora-sim ./usr/share/applications/com.krelvo.pelmora.desktop \
         ./usr/share/metainfo/com.krelvo.pelmora.metainfo.xml ./usr/share/icons/hicolor/scalable/apps/com.krelvo.pelmora.svg \
         ./usr/share/icons/hicolor/48x48/apps/com.krelvo.pelmora.png ./usr/share/icons/hicolor/256x256/apps/com.krelvo.pelmora.png \
         ./usr/share/man/man6/pelmora.6.gz ./usr/share/man/man6/pelmora-sim.6.gz ./usr/share/doc/pelmora/copyright; do
  grep -qxF "$f" <<< "$contents" || fail "$game_deb lacks $f"
done
if grep -q "^\./\(home\|work\|root\|tmp\)" <<< "$contents"; then fail "$game_deb carries build-tree paths"; fi
depends=$(dpkg-deb -f "$game_deb" Depends)
for lib in libsdl2-2.0-0 libcairo2 fonts-nanum; do
  grep -q "$lib" <<< "$depends" || fail "$game_deb does not depend on $lib (Depends: $depends)"
done
dpkg-deb -f "$game_deb" Description | grep -q "고스톱" || fail "$game_deb has no Korean description"

echo "== lintian"
lintian --fail-on error "$game_deb" "$server_deb" 2>&1 | grep -v "running with root privileges" || true
lintian --fail-on error "$game_deb" "$server_deb" > /dev/null 2>&1 || fail "lintian reports errors"

echo "== desktop entry and metainfo"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$game_deb" "$unpacked/root"
dpkg-deb -x "$server_deb" "$unpacked/root"
desktop-file-validate "$unpacked/root/usr/share/applications/com.krelvo.pelmora.desktop"
appstreamcli validate --no-net "$unpacked/root/usr/share/metainfo/com.krelvo.pelmora.metainfo.xml"

echo "== the unpacked programs"
games="$unpacked/root/usr/games"
"$games/pelmora-sim" --version | grep -q "^pelmora-sim $version" || fail "pelmora-sim --version does not say $version"
"$games/pelmora" --version | grep -q "^pelmora $version" || fail "pelmora --version does not say $version"
"$games/pelmora-sim" --games 20 --seed 5 | grep -q '"games":20' || fail "the unpacked pelmora-sim did not play 20 games"
server="$unpacked/root/usr/sbin/pelmora-server"
[ -x "$server" ] || fail "$server_deb has no /usr/sbin/pelmora-server"
"$server" --version | grep -q "^pelmora-server $version" || fail "pelmora-server --version does not say $version"
unit="$unpacked/root/lib/systemd/system/pelmora-server.service"
[ -f "$unit" ] || fail "$server_deb has no service unit"
[ -f "$unpacked/root/etc/pelmora/server.conf" ] || fail "$server_deb has no /etc/pelmora/server.conf"
dpkg-deb -I "$server_deb" conffiles | grep -qx /etc/pelmora/server.conf || fail "server.conf is not a conffile"
for key in DynamicUser=yes ProtectSystem=strict NoNewPrivileges=yes Type=notify StateDirectory= LogsDirectory=; do
  grep -q "^$key" "$unit" || fail "the service unit lacks $key"
done
# systemd's own check of the unit, pointed at the unpacked binary.
sed "s|/usr/sbin/pelmora-server|$server|" "$unit" > "$unpacked/pelmora-server.service"
systemd-analyze verify --man=no "$unpacked/pelmora-server.service" || fail "systemd-analyze verify refuses the unit"
man -l "$unpacked/root/usr/share/man/man6/pelmora.6.gz" 2>/dev/null | grep -q "EXAMPLES" || fail "pelmora(6) has no examples"

shots="$build/artifacts/metainfo-screenshots"
rm -rf "$shots"; mkdir -p "$shots" "$unpacked/shots" "$unpacked/data"
# The game runs from the unpacked tree with nothing of the build or source tree in reach.
(cd "$unpacked" && env -u PELMORA_DATA_DIR timeout 600 xvfb-run -a -s "-screen 0 1280x720x24" \
   "$games/pelmora" --data "$unpacked/data" --autoplay rule --games 1 --screenshots "$unpacked/shots" --seed 7 \
   > "$unpacked/run.log" 2>&1) || { cat "$unpacked/run.log"; fail "the unpacked game failed"; }
deal=$(ls "$unpacked"/shots/*-deal-*.png 2>/dev/null | head -1)
settle=$(ls "$unpacked"/shots/*-settle-*.png 2>/dev/null | head -1)
[ -n "$deal" ] && [ -n "$settle" ] || fail "the unpacked game made no deal and settlement screenshots"
cp "$deal" "$shots/table.png"
cp "$settle" "$shots/settlement.png"
echo "package-check: $game_deb and $server_deb are good"
