#!/usr/bin/env bash
# Checks the Debian package as a newcomer meets it:
#
#   sudo bash scripts/check-package.sh [--keep] [--mirror URL]
#
# Builds the .deb (scripts/package.sh) and runs lintian on it, makes a fresh Debian 12 root with
# debootstrap (minbase), installs the package there with apt so that its dependencies resolve
# from Debian, and then, as a normal user of that root: asks for the version and the help, starts
# the installed game under Xvfb, checks its window appears, plays one run against the brick
# emulator (a scripted brick that reaches the finish) and checks that the list lands in the user's
# data folder. It also checks that every relative link in the installed README, and in the
# documents it links, names a file of the package. Needs root (debootstrap, chroot, mounts in a
# namespace of its own) and a Debian mirror: the one this machine's apt uses for Debian, else
# deb.debian.org, or --mirror URL. --keep leaves the root in place and prints where; the tools
# come with
#   sudo bash scripts/setup.sh --deps --packaging
# Not part of CI: it downloads a whole Debian root.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/owner.sh

# The URI of this machine's apt source for a suite, empty if none. apt itself reads its sources
# (one-line and deb822, disabled entries left out); --print-uris only lists what it would fetch.
apt_source() {
  apt-get update --print-uris 2>/dev/null | sed -n "s|^'\(.*\)/dists/$1/InRelease'.*|\1|p" | head -n 1
}

keep=false
mirror=""
while [ $# -gt 0 ]; do
  case "$1" in
    --keep) keep=true ;;
    --mirror) mirror="$2"; shift ;;
    -h|--help) sed -n '2,17s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "check-package.sh: unknown option $1 (try --help)" >&2; exit 2 ;;
  esac
  shift
done
if [ "$(id -u)" -ne 0 ]; then
  echo "check-package.sh needs root for debootstrap and chroot:  sudo bash scripts/check-package.sh" >&2
  exit 1
fi
for tool in debootstrap lintian unshare chroot; do
  command -v "$tool" >/dev/null || {
    echo "check-package.sh: $tool is missing; install it with:  sudo bash scripts/setup.sh --deps --packaging" >&2
    exit 1
  }
done

# Without --mirror, the Debian mirror this machine's apt uses: its source for bookworm, else for
# the machine's own Debian release (Debian's mirrors carry bookworm too); deb.debian.org otherwise.
if [ -z "$mirror" ]; then
  release="$(. /etc/os-release && [ "${ID:-}" = debian ] && echo "${VERSION_CODENAME:-}")" || true
  for suite in bookworm $release; do
    mirror="$(apt_source "$suite")"
    [ -n "$mirror" ] && break
  done
fi
mirror="${mirror:-http://deb.debian.org/debian}"
# Security updates have an archive of their own, which most mirrors do not carry: this machine's,
# else the one beside the mirror.
security="$(apt_source bookworm-security)"
security="${security:-${mirror%/debian}/debian-security}"

passed=0
failed=0
pass() { echo "PASS: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

echo "== Building the package"
deb="$(bash scripts/package.sh | tail -n 1)"
echo "$deb"

echo "== lintian"
# lintian warns when run as root; the owner of the checkout reads the package just as well.
lintian_out="$(as_owner lintian --info --display-info --color never "$deb" 2>&1 || true)"
echo "$lintian_out" | grep -E '^[EWI]:' || true
if echo "$lintian_out" | grep -q '^E:'; then
  fail "lintian reports errors"
else
  pass "lintian: no errors ($(echo "$lintian_out" | grep -c '^W:' || true) warnings)"
fi

root="$(mktemp -d /var/tmp/korvalo-check.XXXXXX)"
chmod 0755 "$root"  # it becomes the root folder: everybody walks through it
cleanup() {
  if $keep; then
    echo "The Debian root stays in $root"
  else
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT

echo "== A fresh Debian 12 root in $root, from $mirror"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
  cat "$root.debootstrap.log" >&2
  exit 1
}
rm -f "$root.debootstrap.log"
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
deb_in_root="/tmp/$(basename "$deb")"

# What runs inside: root installs, then a normal user plays.
cat >"$root/tmp/install.sh" <<'EOF'
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# Without recommends: what the package depends on has to be enough.
apt-get install -y -qq --no-install-recommends "$1" >/tmp/apt-package.log 2>&1 ||
  { cat /tmp/apt-package.log; exit 1; }
echo "installed: $(dpkg-query -W -f='${Package} ${Version}' korvalo)"
# The check's own tools come after, so that they cannot stand in for a missing dependency.
apt-get install -y -qq --no-install-recommends xvfb xauth xdotool >/tmp/apt-tools.log 2>&1 ||
  { cat /tmp/apt-tools.log; exit 1; }
useradd --create-home --shell /bin/bash player
install -d -o player -g player -m 0700 /run/user/"$(id -u player)"
EOF

cat >"$root/tmp/links.sh" <<'EOF'
# Reads the package's files (dpkg -L) and checks that every relative link of the installed README,
# and of the documents it links, names one of them: Markdown's [text](target) from the document's
# folder, and a document named by its path in the source tree (docs/errors.md) from the README's.
# Web links are not followed. One line per result: PASS/FAIL text.
set -u
docs=/usr/share/doc/korvalo
files="$(cat)"

# One line per link of a document: the link as written, a tab, the path it names.
links() {
  local doc=$1 target
  grep -oE '\]\([^)[:space:]]+' "$doc" | cut -c3- | grep -vE '^([[:alpha:]][[:alnum:]+.-]*:|#)' |
    while read -r target; do
      printf '%s\t%s\n' "$target" "$(realpath -m "$(dirname "$doc")/${target%%#*}")"
    done
  grep -oE '(^|[^[:alnum:]_./-])docs/[[:alnum:]_./-]*[[:alnum:]_-]' "$doc" |
    sed -E 's|^[^d]?||' | while read -r target; do printf '%s\t%s\n' "$target" "$docs/$target"; done
}

check() {
  local doc=$1 target path count=0 missing=""
  while IFS=$'\t' read -r target path; do
    count=$((count + 1))
    grep -qxF "$path" <<<"$files" || missing="$missing $target"
  done < <(links "$doc" | sort -u)
  if [ -z "$missing" ]; then
    echo "PASS: the $count links in ${doc#"$docs"/} name files of the package"
  else
    echo "FAIL: ${doc#"$docs"/} links to files the package lacks:$missing"
  fi
}

check "$docs/README.md"
for doc in $(links "$docs/README.md" | cut -f2 | grep '\.md$' | sort -u); do
  grep -qxF "$doc" <<<"$files" && check "$doc"
done

# The manual pages name documents by their installed path.
named="$(grep '^/usr/share/man/.*\.gz$' <<<"$files" | xargs -r zcat | sed 's/\\-/-/g' |
  grep -oE "$docs/[[:alnum:]_./-]*[[:alnum:]_-]" | sort -u)"
missing="$(grep -vxF "$files" <<<"$named" || true)"
if [ -z "$missing" ]; then
  echo "PASS: the manual pages name $(grep -c . <<<"$named") documents, all in the package"
else
  echo "FAIL: the manual pages name documents the package lacks: $(paste -sd ' ' <<<"$missing")"
fi
EOF

cat >"$root/tmp/play.sh" <<'EOF'
# Runs as the user "player" on an Xvfb screen (xvfb-run). One line per result: PASS/FAIL text.
set -u
export XDG_RUNTIME_DIR=/run/user/$(id -u) LANG=C.UTF-8
cd "$HOME"
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; }

version="$(timeout 10 korvalo --version 2>&1)"
case "$version" in
  "korvalo "[0-9]*) pass "korvalo --version: $version" ;;
  *) fail "korvalo --version printed: $version" ;;
esac
help="$(timeout 10 korvalo --help 2>&1)"
if echo "$help" | grep -q "$HOME/.local/share/Korvalo/Topscore.txt"; then
  pass "korvalo --help names the list in the data folder"
else
  fail "korvalo --help does not name $HOME/.local/share/Korvalo/Topscore.txt: $help"
fi
timeout 10 korvalo --no-such-option >/dev/null 2>&1
status=$?
[ $status -eq 2 ] && pass "an unknown option ends with status 2" || fail "an unknown option ended with status $status"
if [ -x /usr/bin/korvalo-scores ]; then
  if timeout 10 korvalo-scores --help >/tmp/scores-help.txt 2>&1; then
    pass "korvalo-scores --help: $(head -n 1 /tmp/scores-help.txt)"
  else
    fail "korvalo-scores --help failed: $(cat /tmp/scores-help.txt)"
  fi
else
  echo "SKIP: korvalo-scores is not in this package"
fi

sans="$(fc-match -f '%{family[0]}' sans-serif)"
case "$sans" in
  *Mono*) fail "fontconfig's sans-serif is $sans" ;;
  *) pass "fontconfig's sans-serif is $sans" ;;
esac
window_font="$(fc-match -f '%{family[0]}' 'Liberation Sans')"
[ "$window_font" = "Liberation Sans" ] && pass "Liberation Sans is there for the window" ||
  fail "Liberation Sans resolves to $window_font"

# A brick that answers a few polls on the track, one off it, then the finish.
printf 'poll 50 x3\npoll 20\npoll 130\n' >/tmp/run.script
korvalo-brick --script /tmp/run.script --log /tmp/brick.log >/tmp/brick.out 2>&1 &
brick=$!
for _ in $(seq 50); do [ -s "$XDG_RUNTIME_DIR/korvalo-brick.port" ] && break; sleep 0.1; done

# The game gives all ports 150 ms to answer its greeting; on a busy machine the emulator can miss
# that and the game takes the virtual brick instead. That is the probe's business, not the
# package's: such a start is ended and tried again, and said so.
window=""
for attempt in 1 2 3; do
  korvalo >/tmp/korvalo.out 2>&1 &
  game=$!
  window="$(timeout 30 xdotool search --sync --onlyvisible --name '^Korvalo-Tbm$' | head -n 1)"
  # After the greeting the brick check asks for the brick's kind.
  for _ in $(seq 100); do grep -q '^INFO 6' /tmp/brick.log 2>/dev/null && break; sleep 0.1; done
  grep -q '^INFO 6' /tmp/brick.log 2>/dev/null && break
  echo "RETRY: start $attempt took the virtual brick (the emulator missed the greeting's time)"
  kill -TERM "$game" 2>/dev/null
  wait "$game" 2>/dev/null
done
if [ -n "$window" ]; then
  pass "the game's window appears ($(xdotool getwindowgeometry "$window" | grep Geometry | tr -s ' '))"
else
  fail "no window called Korvalo-Tbm within 30 s"
fi
sleep 2  # the rest of the brick check
list="$HOME/.local/share/Korvalo/Topscore.txt"
if [ -n "$window" ]; then
  # Name, street and postcode boxes, then Start; window coordinates at 96 dpi.
  for field in "432 268 An" "432 300 Dorpstraat 1" "432 332 Oord"; do
    set -- $field
    x=$1 y=$2
    shift 2
    xdotool mousemove --window "$window" "$x" "$y" click 1
    xdotool type --delay 20 "$*"
  done
  xdotool mousemove --window "$window" 128 276 click 1
  # A new best score is congratulated in a box before the list is saved; Return closes it.
  for _ in $(seq 40); do
    [ -s "$list" ] && break
    sleep 0.5
    xdotool key Return
  done
fi
if [ -s "$list" ] && grep -q "An Dorpstraat 1 Oord" "$list"; then
  pass "a finished run saved the list in $list: $(tr -d '\r' <"$list")"
else
  fail "no list with the run's entry in $list"
  echo "--- game output"; cat /tmp/korvalo.out
  echo "--- emulator log"; tail -n 20 /tmp/brick.log 2>/dev/null
fi
if grep -q "^CMD 2 0 out 1,7" /tmp/brick.log 2>/dev/null; then
  pass "the run went through the emulator's pseudo-terminal"
else
  fail "the emulator saw no finish"
fi

kill -TERM "$game" 2>/dev/null
for _ in $(seq 50); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
kill -0 "$game" 2>/dev/null && fail "the game outlived SIGTERM" || pass "SIGTERM ends the game"
if [ -e "$list.lock" ]; then
  fail "SIGTERM left the list's lock behind: $list.lock"
else
  pass "SIGTERM left no lock behind"
fi
kill -TERM "$brick" 2>/dev/null
wait "$brick"
EOF

echo "== Installing the package in the root, then playing as a normal user"
# A mount and process namespace of its own: the mounts and every process inside end with it.
results="$(unshare --mount --pid --fork --kill-child -- bash -euc '
  root=$1 deb=$2
  mount -t proc proc "$root/proc"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
  mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  chroot "$root" bash /tmp/install.sh "$deb" >&2
  chroot "$root" dpkg -L korvalo | chroot "$root" bash /tmp/links.sh
  chroot "$root" runuser -u player -- xvfb-run -a -s "-screen 0 1024x768x24" bash /tmp/play.sh
' bash "$root" "$deb_in_root")" || true
echo "$results"
passed=$((passed + $(echo "$results" | grep -c '^PASS:' || true)))
failed=$((failed + $(echo "$results" | grep -c '^FAIL:' || true)))
# Nothing reported at all is a failure too: the install or the player's script broke.
[ -z "$(echo "$results" | grep -E '^(PASS|FAIL):' || true)" ] && fail "nothing ran inside the root"

echo "check-package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
