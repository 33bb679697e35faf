#!/usr/bin/env bash
# Runs the README's worked example exactly as written, then the shipped
# service and crontab line on the tree it made, in a private mount
# namespace: /srv is a tmpfs there, the packaged program and examples are
# laid over /usr/bin and /usr/share/doc, and a BBS account that the machine
# lacks is added to copies of /etc/passwd and /etc/group. Nothing of the
# machine's own changes.
# Usage: tools/check_worked_example.sh ROOT   (ROOT: the .deb installed
# there, e.g. by dpkg --root). Needs root, for the mount namespace.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --inside ]; then
  work=$2 root=$3
  mount --make-rprivate /
  mount -t tmpfs -o mode=755 tmpfs /srv
  mount -t overlay overlay -o "lowerdir=$root/usr/bin:/usr/bin" /usr/bin
  mount -t overlay overlay -o "lowerdir=$root/usr/share/doc:/usr/share/doc" \
    /usr/share/doc
  if ! getent passwd bbs >/dev/null; then
    id=64990
    while getent passwd "$id" >/dev/null || getent group "$id" >/dev/null; do
      id=$((id + 1))
    done
    cp /etc/passwd "$work/passwd" && cp /etc/group "$work/group"
    echo "bbs:x:$id:$id::/srv/BBS:/usr/sbin/nologin" >>"$work/passwd"
    echo "bbs:x:$id:" >>"$work/group"
    mount --bind "$work/passwd" /etc/passwd
    mount --bind "$work/group" /etc/group
  fi
  [ "$(command -v brinmoss)" = /usr/bin/brinmoss ] || {
    echo "brinmoss is $(command -v brinmoss), not the packaged /usr/bin/brinmoss"
    exit 1
  }

  fail() { echo "worked example: $*"; exit 1; }
  boards_made() {  # what: the run whose boards these are
    local board
    for board in /srv/BBS/DISPLAY/SCORES.ANS /srv/BBS/DISPLAY/SCORES.TXT; do
      [ -f "$board" ] || fail "$1 made no $board"
      [ "$(stat -c %U "$board")" = bbs ] || fail "$board of $1 is not the BBS account's"
      grep -q "Wulfric Ironhand" "$board" || fail "$board of $1 lacks the roster"
    done
    rm -f /srv/BBS/DISPLAY/SCORES.ANS /srv/BBS/DISPLAY/SCORES.TXT
  }

  # The README's commands, as written.
  (cd / && sh -e "$work/example.sh") >"$work/by-hand.log" 2>"$work/by-hand.err" || {
    cat "$work/by-hand.log" "$work/by-hand.err"; fail "the README's commands failed"
  }
  grep -q "That's All Folks!" "$work/by-hand.log" || fail "the run by hand did not complete"
  cmp -s "$work/by-hand.err" "$work/verbose.txt" || {
    cat "$work/by-hand.err"
    fail "standard error of the run by hand is not the README's --verbose lines"
  }
  boards_made "the run by hand"

  # The shipped service, as systemd would start it.
  unit=/usr/share/doc/brinmoss/examples/brinmoss.service
  value() { sed -n "s/^$1=//p" "$unit"; }
  read -r -a command <<<"$(value ExecStart)"
  read -r -a environment <<<"$(value Environment)"
  service() {
    (cd "$(value WorkingDirectory)" &&
      runuser -u "$(value User)" -- env "${environment[@]}" "${command[@]}")
  }
  service >"$work/service.log" 2>&1 || { cat "$work/service.log"; fail "the service failed"; }
  boards_made "the service"

  # The crontab line, as cron would run it for the BBS account: it prints
  # nothing after a completed run, and the log after a failed one.
  line=$(grep -v '^#' /usr/share/doc/brinmoss/examples/crontab)
  read -r _ _ _ _ _ cron <<<"$line"
  cronjob() { (cd /srv/BBS && runuser -u bbs -- sh -c "$cron"); }
  [ -z "$(cronjob)" ] || fail "the crontab line printed after a completed run"
  boards_made "the crontab line"

  # A run by root in the tree bbs owns refuses with 75 and writes nothing.
  before=$(ls -la --time-style=full-iso /srv/BBS/DISPLAY)
  status=0
  (cd /srv/BBS/DOORS/TARNHOLD && BRINMOSS_DRIVE_C=/srv brinmoss >/dev/null) || status=$?
  [ "$status" = 75 ] || fail "a root run in the bbs tree gave status $status, not 75"
  [ "$before" = "$(ls -la --time-style=full-iso /srv/BBS/DISPLAY)" ] ||
    fail "a refused root run changed the boards' folder"
  # Its --verbose hint gives the command that runs it as the door's owner;
  # pasted as it stands, in the door, it writes the boards.
  status=0
  hint=$(cd /srv/BBS/DOORS/TARNHOLD && BRINMOSS_DRIVE_C=/srv brinmoss --verbose 2>&1 >/dev/null) || status=$?
  [ "$status" = 75 ] || fail "a root run with --verbose gave status $status, not 75"
  pasted=$(sed -n "s/.*run it as the door's owner: //p" <<<"$hint")
  [ "$pasted" = "runuser -u bbs -- env 'BRINMOSS_DRIVE_C=/srv' brinmoss --verbose" ] ||
    fail "the root run's hint is not the command for bbs: $hint"
  (cd /srv/BBS/DOORS/TARNHOLD && sh -c "$pasted") >"$work/pasted.log" 2>&1 ||
    { cat "$work/pasted.log"; fail "the hint's command failed"; }
  boards_made "the hint's command"
  # A board that root owns (made by a root run before such runs were
  # refused) fails the next night's run with 75.
  : >/srv/BBS/DISPLAY/SCORES.ANS
  chown root:root /srv/BBS/DISPLAY/SCORES.ANS
  chmod 644 /srv/BBS/DISPLAY/SCORES.ANS
  status=0
  service >"$work/service.log" 2>&1 || status=$?
  [ "$status" = 75 ] || fail "a root-owned board gave status $status, not 75"
  cronjob | grep -q "Path/File access error" || fail "a failed cron run printed no report"
  echo "worked example: the README's commands, the service and the crontab line"
  exit 0
fi

root=$(realpath "$1")
[ -x "$root/usr/bin/brinmoss" ] || { echo "no $root/usr/bin/brinmoss"; exit 1; }
if [ "$(id -u)" != 0 ]; then
  echo "tools/check_worked_example.sh needs root, for a private mount namespace"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The sh blocks between the README's marks, in order.
awk '/^<!-- checked: worked example/ { on = 1 } /^<!-- end of checked example/ { on = 0 }
     on && /^```sh$/ { block = 1; next } block && /^```$/ { block = 0; next }
     block { print }' README.md >"$work/example.sh"
[ -s "$work/example.sh" ] || { echo "README.md: no checked worked example"; exit 1; }
awk '/^<!-- checked: verbose lines/ { on = 1 } /^<!-- end of checked lines/ { on = 0 }
     on && /^    / { print substr($0, 5) }' README.md >"$work/verbose.txt"
[ -s "$work/verbose.txt" ] || { echo "README.md: no checked --verbose lines"; exit 1; }
unshare --mount --propagation private "$0" --inside "$work" "$root"
