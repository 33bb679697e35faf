#!/usr/bin/env bash
# Runs the README's worked example exactly as written, then the shipped
# service and crontab line on the tree it made, in a private mount
# namespace: /srv is a tmpfs there, /var an overlay whose changes go to a
# tmpfs (the web page's folder is made in it), the packaged program and
# examples are laid over /usr/bin and /usr/share/doc with a stand-in logger
# that keeps what it is handed in /srv/logger.log, and /etc has a layer of
# its own for the account the README's first command makes when the
# machine has none. Nothing of the machine's own changes.
# Usage: tools/check_worked_example.sh ROOT   (ROOT: the .deb installed
# there, e.g. by dpkg --root). Needs root, for the mount namespace.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --inside ]; then
  work=$2 root=$3
  mount --make-rprivate /
  mount -t tmpfs -o mode=755 tmpfs /srv
  mkdir "$work/stand-in"
  printf '%s\n' '#!/bin/sh' '# A stand-in for logger: its arguments and input, kept.' \
    'echo "[$*]" >>/srv/logger.log' 'cat >>/srv/logger.log' >"$work/stand-in/logger"
  chmod 755 "$work/stand-in/logger"
  mount -t overlay overlay -o "lowerdir=$root/usr/bin:$work/stand-in:/usr/bin" /usr/bin
  mount -t tmpfs -o mode=700 tmpfs "$work/var"
  mkdir "$work/var/upper" "$work/var/work"
  mount -t overlay overlay \
    -o "lowerdir=/var,upperdir=$work/var/upper,workdir=$work/var/work" /var
  mount -t overlay overlay -o "lowerdir=$root/usr/share/doc:/usr/share/doc" \
    /usr/share/doc
  : >/srv/logger.log && chmod 666 /srv/logger.log
  # What the README's commands write to /etc stays in this namespace.
  mkdir "$work/etc" && mount -t tmpfs tmpfs "$work/etc"
  mkdir "$work/etc/upper" "$work/etc/work"
  mount -t overlay overlay \
    -o "lowerdir=/etc,upperdir=$work/etc/upper,workdir=$work/etc/work" /etc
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
  page_made() {  # what: the nightly run whose web page this is
    local page=/var/www/bbs/scores.html
    [ -f "$page" ] || fail "$1 made no $page"
    [ "$(stat -c %U "$page")" = bbs ] || fail "$page of $1 is not the BBS account's"
    grep -q "Wulfric Ironhand" "$page" || fail "$page of $1 lacks the roster"
    rm -f "$page"
  }

  # The README's commands, as written.
  (cd / && sh -e "$work/example.sh") >"$work/by-hand.log" 2>"$work/by-hand.err" || {
    cat "$work/by-hand.log" "$work/by-hand.err"; fail "the README's commands failed"
  }
  getent passwd bbs >/dev/null || fail "the README's commands made no bbs account"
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
  page_made "the service"

  # The crontab line, as cron would run it for the BBS account: it prints
  # nothing after a completed run, and the log after a failed one.
  line=$(grep -v '^#' /usr/share/doc/brinmoss/examples/crontab)
  read -r _ _ _ _ _ cron <<<"$line"
  cronjob() { (cd /srv/BBS && runuser -u bbs -- sh -c "$cron"); }
  [ -z "$(cronjob)" ] || fail "the crontab line printed after a completed run"
  boards_made "the crontab line"
  page_made "the crontab line"

  # Boards of your own: the README's commands, its cron lines as bbs, and
  # the templated unit with the shipped top10.conf, as systemd starts it
  # (in /, as a unit without WorkingDirectory=).
  top10_made() {  # what: the run whose top-ten boards these are
    local board
    for board in /srv/BBS/DISPLAY/TOP10.ANS /srv/BBS/DISPLAY/TOP10.TXT; do
      [ -f "$board" ] || fail "$1 made no $board"
      [ "$(stat -c %U "$board")" = bbs ] || fail "$board of $1 is not the BBS account's"
    done
    grep -q "^# 1 Wulfric Ironhand with a score of 4120" /srv/BBS/DISPLAY/TOP10.TXT ||
      fail "$1: the top ten is not ranked by score"
    ! grep -q "$(printf '\033')" /srv/BBS/DISPLAY/TOP10.TXT ||
      fail "$1: the plain top ten holds escape sequences"
    rm -f /srv/BBS/DISPLAY/TOP10.ANS /srv/BBS/DISPLAY/TOP10.TXT
  }
  (cd / && sh -e "$work/boards.sh") >"$work/boards.log" 2>&1 || {
    cat "$work/boards.log"; fail "the README's commands for boards of your own failed"
  }
  top10_made "the README's commands"
  while read -r _ _ _ _ _ readme_cron; do
    out=$(cd /srv/BBS && runuser -u bbs -- sh -c "$readme_cron") || fail "the cron line '$readme_cron' failed"
    [ -z "$out" ] || { echo "$out"; fail "the cron line '$readme_cron' printed after a completed run"; }
  done <"$work/cron.txt"
  top10_made "the README's cron lines"
  boards_made "the README's cron lines"
  template=/usr/share/doc/brinmoss/examples/brinmoss@.service
  (
    set -a
    . /usr/share/doc/brinmoss/examples/top10.conf
    set +a
    line=$(sed -n 's/^ExecStart=//p' "$template")
    read -r -a command <<<"${line//\$OPTIONS/$OPTIONS}"
    cd / && runuser -u "$(sed -n 's/^User=//p' "$template")" -- "${command[@]}"
  ) >"$work/template.log" 2>&1 || { cat "$work/template.log"; fail "brinmoss@top10.service failed"; }
  top10_made "brinmoss@top10.service"
  grep -qx '\[-t brinmoss\]' /srv/logger.log || fail "the crontab line hands logger no tag"
  grep -q "That's All Folks!" /srv/logger.log || fail "the crontab line logged no transcript"
  # A door folder on a read-only medium (a USB stick): the line still runs,
  # logs and prints nothing.
  door=/srv/BBS/DOORS/TARNHOLD
  mount --bind "$door" "$door" && mount -o remount,bind,ro "$door"
  : >/srv/logger.log
  [ -z "$(cronjob)" ] || fail "the crontab line printed after a completed run in a read-only door folder"
  grep -q "That's All Folks!" /srv/logger.log || fail "the crontab line logged nothing in a read-only door folder"
  boards_made "the crontab line in a read-only door folder"
  umount "$door"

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
  echo "worked example: the README's commands, the service and the crontab line with the web page, boards of your own"
  exit 0
fi

root=$(realpath "$1")
[ -x "$root/usr/bin/brinmoss" ] || { echo "no $root/usr/bin/brinmoss"; exit 1; }
if [ "$(id -u)" != 0 ]; then
  echo "tools/check_worked_example.sh needs root, for a private mount namespace"
  exit 1
fi
work=$(mktemp -d)
mkdir "$work/var"
trap 'rm -rf "$work"' EXIT
# What the README holds between the marks "<!-- checked: $1" and
# "<!-- end of checked $2": its sh blocks in order (shblocks), or its lines
# indented by four spaces (indented). Each must hold something.
readme() {  # mode from to out
  awk -v mode="$1" -v from="<!-- checked: $2" -v to="<!-- end of checked $3" '
    index($0, from) == 1 { on = 1 } index($0, to) == 1 { on = 0 }
    mode == "shblocks" && on && /^```sh$/ { block = 1; next }
    mode == "shblocks" && block && /^```$/ { block = 0; next }
    mode == "shblocks" && block { print }
    mode == "indented" && on && /^    / { print substr($0, 5) }' README.md >"$4"
  [ -s "$4" ] || { echo "README.md: nothing checked between the marks '$2' and '$3'"; exit 1; }
}
readme shblocks "worked example" example "$work/example.sh"
readme indented "verbose lines" lines "$work/verbose.txt"
readme shblocks "boards of your own" boards "$work/boards.sh"
readme indented "cron lines" lines "$work/cron.txt"
unshare --mount --propagation private "$0" --inside "$work" "$root"
