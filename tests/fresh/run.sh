#!/usr/bin/env bash
# The two commands of the README on a fresh Debian 12 machine: a minimal
# bookworm root (mmdebstrap, from this machine's Debian mirror) into which the
# repository's committed HEAD is cloned; there, as root, `./dev.sh test` must
# pass and `./dev.sh run` must show the window (under xvfb-run). Exit status 0
# only when both did.
#
#   tests/fresh/run.sh
#
# Runs as root; installs mmdebstrap when it is missing. Downloaded packages are
# kept in TERRAVEL_FRESH_CACHE (default /var/cache/terravel-fresh) for the next
# run; the root itself is removed at the end.
set -euo pipefail
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
head=$(git -C "$repo" rev-parse HEAD)
cache=${TERRAVEL_FRESH_CACHE:-/var/cache/terravel-fresh}
work=$(mktemp -d /var/tmp/terravel-fresh.XXXXXX)
root=$work/root
builder=

mounts_under_root() { findmnt -rn -o TARGET | awk -v r="$root/" 'index($0, r) == 1' | sort -r; }

cleanup() {
  set +e; trap - EXIT INT TERM HUP
  [ -n "$builder" ] && kill "$builder" 2>/dev/null && wait "$builder" 2>/dev/null
  # Whatever still runs inside the root (the program, Xvfb, a server).
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -KILL "${p#/proc/}" 2>/dev/null
  done
  local m
  mounts_under_root | while read -r m; do umount "$m" 2>/dev/null || umount -l "$m"; done
  if [ -z "$(mounts_under_root)" ]; then
    rm -rf --one-file-system "$work"
  else
    echo "left $work: still mounted there" >&2
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# Long commands run in the background, so that a signal ends them at once.
run() { "$@" & builder=$!; wait "$builder"; local status=$?; builder=; return "$status"; }

command -v mmdebstrap >/dev/null ||
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends mmdebstrap

# This machine's Debian sources, and how it reaches them (proxy, dates).
mapfile -t sources < <(apt-get indextargets --format 'deb $(REPO_URI) $(RELEASE) $(COMPONENT)' \
                         'Identifier: Packages' 'Origin: Debian' | sort -u)
[ ${#sources[@]} -gt 0 ] || { echo "no Debian source in this machine's apt lists" >&2; exit 1; }
aptopts=()
for f in $(grep -lis 'proxy\|check-valid-until\|check-date' /etc/apt/apt.conf.d/*); do
  aptopts+=("--aptopt=$f")
done

# The downloaded packages stay in the cache, the root's package folder.
mkdir -p "$cache"
run mmdebstrap --variant=apt --include=ca-certificates,git,sudo --skip=essential/unlink \
  "${aptopts[@]}" --aptopt='Binary::apt::APT::Keep-Downloaded-Packages "true"' \
  --setup-hook='mkdir -p "$1/var/cache/apt/archives"' \
  --setup-hook="mount --bind '$cache' \"\$1/var/cache/apt/archives\"" \
  --customize-hook='umount "$1/var/cache/apt/archives"' \
  bookworm "$root" "${sources[@]}"

# The root shares this machine's network, and so the abstract sockets of its X
# servers: with /tmp shared as well, xvfb-run and Xvfb there see the lock files
# of this machine's displays and take a free display number.
for d in proc sys dev dev/pts dev/shm tmp; do mount --bind "/$d" "$root/$d"; done
mount --bind "$cache" "$root/var/cache/apt/archives"
cat >"$root/etc/hosts" <<'EOF'
127.0.0.1	localhost
::1	localhost ip6-localhost ip6-loopback
ff02::1	ip6-allnodes
ff02::2	ip6-allrouters
EOF
if compgen -G '/usr/local/share/ca-certificates/*' >/dev/null; then
  cp -r /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
fi
git clone -q --no-checkout "$repo" "$root/root/terravel"
git -C "$root/root/terravel" checkout -q --detach "$head"

in_root() {
  run chroot "$root" env -i -C /root/terravel HOME=/root TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${http_proxy:+http_proxy=$http_proxy} ${https_proxy:+https_proxy=$https_proxy} \
    ${no_proxy:+no_proxy=$no_proxy} ${HTTP_PROXY:+HTTP_PROXY=$HTTP_PROXY} \
    ${HTTPS_PROXY:+HTTPS_PROXY=$HTTPS_PROXY} ${NO_PROXY:+NO_PROXY=$NO_PROXY} "$@"
}
in_root update-ca-certificates >/dev/null

failed=0
echo "== ./dev.sh test"
in_root ./dev.sh test || { echo "FAILED: ./dev.sh test" >&2; failed=1; }

echo "== ./dev.sh run"
# Ends the program once its window shows; fails when ./dev.sh run stops first,
# or when no window shows within 30 minutes (the release build comes first).
show_window='
  ./dev.sh run & app=$!
  timeout 1800 xdotool search --sync --onlyvisible --name "^Terravel$" >/dev/null & finder=$!
  wait -n -p ended $app $finder; status=$?
  if [ "$ended" = "$app" ]; then
    echo "./dev.sh run stopped (status $status) before its window showed"; exit 1
  fi
  kill $app; wait $app
  if [ $status -ne 0 ]; then echo "no window within 30 minutes"; exit 1; fi
  echo "./dev.sh run showed the window"'
in_root xvfb-run -a bash -c "$show_window" || { echo "FAILED: ./dev.sh run" >&2; failed=1; }

# Packages no longer in the mirror leave the cache.
in_root apt-get autoclean -q >/dev/null || true
exit "$failed"
