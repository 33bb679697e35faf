#!/usr/bin/env bash
# Checks the Windows zip under wine, as a Windows sysop would use it: the
# zip holds one folder named as the zip, with README.txt as its only
# readme, the program, the nightly batch file, the licence, the example
# and the empty out folder. README.txt's steps run as written: the folder
# is C:\brinmoss (a link in the wine prefix's drive C, removed at the end),
# the example runs there; the schtasks line, typed into cmd, hands a
# stand-in schtasks.exe the /tr command that README.txt means; that
# command, run as the task runs it, writes the door's boards and
# brinmoss.log and returns the program's status. A failed run leaves its
# number in %ERRORLEVEL%; /? shows the usage and touches no file.
# Usage: tools/check_windows_zip.sh ZIP
set -euo pipefail
tools=$(realpath "$(dirname "$0")")
zip=$(realpath "$1")
export WINEDEBUG=-all
work=$(mktemp -d)
drive_c=$(winepath -u 'C:\' | sed 's|/*$||')
made=()
cleanup() {
  for path in "${made[@]}"; do rm -rf "$path"; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$*"; exit 1; }
crlf() { ! grep -qv $'\r$' "$1" || fail "$(basename "$1") has lines that do not end in CR LF"; }

# One folder, named as the zip.
folder=$(basename "$zip" .zip)
unzip -q "$zip" -d "$work/zip"
[ "$(ls -A "$work/zip")" = "$folder" ] || fail "the zip holds $(ls -A "$work/zip" | tr '\n' ' ')but not one folder $folder"
dir=$work/zip/$folder
for file in brinmoss.exe brinmoss-nightly.bat README.txt LICENSE examples/Brinmoss.CFG examples/roster.txt; do
  [ -f "$dir/$file" ] || fail "the zip holds no $file"
done
[ -d "$dir/out" ] && [ -z "$(ls -A "$dir/out")" ] || fail "the zip holds no empty out folder"
readmes=$(cd "$dir" && find . -iname 'readme*' | sort | tr '\n' ' ')
[ "$readmes" = "./README.txt " ] || fail "the zip's readmes are $readmes, not README.txt alone"
crlf "$dir/README.txt"
crlf "$dir/brinmoss-nightly.bat"
grep -qF "holds one folder, $folder," "$dir/README.txt" || fail "README.txt does not name the folder $folder"

# README.txt's folder and door, in the prefix's drive C.
for path in "$drive_c/brinmoss" "$drive_c/BBS"; do
  [ ! -e "$path" ] || fail "$path exists already; this check makes it"
done
made+=("$drive_c/brinmoss" "$drive_c/BBS")
ln -s "$dir" "$drive_c/brinmoss"

# Lines typed at cmd's prompt: cmd reads them from a file on its input,
# in the folder $work, and exits at its end. Prints what cmd shows, its
# prompts taken off.
typed() {
  sed 's/$/\r/' "$1" >"$1.typed"
  (cd "$work" && wine cmd <"$1.typed" 2>&1 || true) | tr -d '\r' \
    | sed 's/^[A-Z]:\\[^>]*>//'
}
# The last line of cmd's output that is a number alone.
shownNumber() { grep -E '^[0-9]+$' | tail -n 1; }

# The indented lines between two headings of README.txt, as written.
section() {
  tr -d '\r' <"$dir/README.txt" | awk -v from="$1" -v to="$2" '
    $0 == from { on = 1; next } $0 == to { on = 0 }
    on && /^  [^ ]/ { print substr($0, 3) }'
}
section "Trying it" "Your own door" >"$work/trying.cmd"
[ "$(wc -l <"$work/trying.cmd")" = 2 ] || fail "README.txt's 'Trying it' commands are not two lines"
typed "$work/trying.cmd" >"$work/run.log"
grep -q "That's All Folks!" "$work/run.log" || { cat "$work/run.log"; fail "the example failed in C:\\brinmoss"; }
grep -q "Wulfric Ironhand" "$dir/out/SCORES.TXT"
grep -q "Wulfric Ironhand" "$dir/out/SCORES.ANS"

# The schtasks lines, typed into cmd, with a stand-in schtasks.exe in the
# folder cmd runs in (cmd looks there first).
x86_64-w64-mingw32-gcc -O2 -o "$work/schtasks.exe" "$tools/schtasks_standin.c"
tr -d '\r' <"$dir/README.txt" | grep '^  schtasks ' | sed 's/^  //' >"$work/schtasks.lines"
[ "$(wc -l <"$work/schtasks.lines")" = 4 ] || fail "README.txt does not give the four schtasks lines"
taskRun() {  # the /tr argument that line $1 hands schtasks
  sed -n "$1p" "$work/schtasks.lines" >"$work/schtasks.cmd"
  typed "$work/schtasks.cmd" >"$work/schtasks.out"
  grep -qx '\[/create\]' "$work/schtasks.out" || { cat "$work/schtasks.out"; fail "cmd did not run the stand-in schtasks"; }
  # The task runs whether or not its account is logged on: /ru names the
  # account cmd runs as, and /rp * has schtasks ask for its password.
  sed -n '/^\[\/ru\]$/{n;p}' "$work/schtasks.out" | grep -qxv '\[\]' || fail "the schtasks line names no account after /ru"
  ! sed -n '/^\[\/ru\]$/{n;p}' "$work/schtasks.out" | grep -q '%' || fail "cmd left %USERNAME% unexpanded after /ru"
  sed -n '/^\[\/rp\]$/{n;p}' "$work/schtasks.out" | grep -qx '\[\*\]' || fail "the schtasks line does not end /rp with *"
  sed -n '/^\[\/tr\]$/{n;p}' "$work/schtasks.out" | sed 's/^\[//; s/\]$//'
}
task=$(taskRun 1)
expected='C:\brinmoss\brinmoss-nightly.bat C:\BBS\DOORS\TARNHOLD'
[ "$task" = "$expected" ] || fail "schtasks receives /tr '$task', not '$expected'"
spaced=$(taskRun 2)
expected='"C:\Program Files\brinmoss\brinmoss-nightly.bat" "D:\My BBS\TARNHOLD"'
[ "$spaced" = "$expected" ] || fail "the line for paths with spaces hands /tr '$spaced', not '$expected'"
topten=$(taskRun 3)
expected='C:\brinmoss\brinmoss-nightly.bat C:\BBS\DOORS\TARNHOLD --config TOP10.CFG --top 10 --sort score --plain-without-codes'
[ "$topten" = "$expected" ] || fail "the top ten's line hands /tr '$topten', not '$expected'"
web=$(taskRun 4)
expected='C:\brinmoss\brinmoss-nightly.bat C:\BBS\DOORS\TARNHOLD --html=C:\BBS\WWW\scores.html --json=C:\BBS\WWW\scores.json'
[ "$web" = "$expected" ] || fail "the web page's line hands /tr '$web', not '$expected'"

# The door of README.txt: its configuration, the example roster.
door=$drive_c/BBS/DOORS/TARNHOLD
mkdir -p "$door" "$drive_c/BBS/DISPLAY"
printf '%s\r\n' 'C:\BBS\DOORS\TARNHOLD\PLAYERS.DAT' 'C:\BBS\DISPLAY\SCORES.ANS' \
  'C:\BBS\DISPLAY\SCORES.TXT' 'Yes' >"$door/Brinmoss.CFG"
printf '%s\r\n' 'C:\BBS\DOORS\TARNHOLD\PLAYERS.DAT' 'C:\BBS\DISPLAY\TOP10.ANS' \
  'C:\BBS\DISPLAY\TOP10.TXT' 'Yes' >"$door/TOP10.CFG"
cp "$dir/examples/roster.txt" "$door/PLAYERS.DAT"
# The task's command, as the task runs it: through cmd, from another folder.
runTask() {  # runs the command $1, prints its status
  local status=0
  # shellcheck disable=SC2086  # the command line splits as the task's does
  (cd "$work" && wine cmd /c $1) >/dev/null 2>&1 || status=$?
  echo "$status"
}
echo old >"$door/brinmoss.log"
[ "$(runTask "$task")" = 0 ] || fail "the task's run failed: $(cat "$door/brinmoss.log")"
grep -q "That's All Folks!" "$door/brinmoss.log" || fail "brinmoss.log holds no transcript"
grep -q "^brinmoss: reading 'C:\\\\BBS\\\\DOORS\\\\TARNHOLD\\\\PLAYERS.DAT' as " "$door/brinmoss.log" \
  || fail "brinmoss.log holds no --verbose line"
! grep -q '^old' "$door/brinmoss.log" || fail "brinmoss.log was not written anew"
grep -q "Wulfric Ironhand" "$drive_c/BBS/DISPLAY/SCORES.TXT"
grep -q 'status 0 in "C:\\BBS\\DOORS\\TARNHOLD"' "$dir/brinmoss-nightly.log" \
  || fail "brinmoss-nightly.log does not hold the night's folder and status: $(cat "$dir/brinmoss-nightly.log")"
# The top ten: the task's batch file passes the options on, and README.txt's
# command writes the same boards from another folder.
topTenMade() {  # what: the run whose top-ten boards these are
  grep -q "^# 1 Wulfric Ironhand with a score of 4120" "$drive_c/BBS/DISPLAY/TOP10.TXT" ||
    fail "$1 wrote no ranked top ten"
  ! grep -q "$(printf '\033')" "$drive_c/BBS/DISPLAY/TOP10.TXT" || fail "$1: the plain top ten holds escape sequences"
  grep -q "$(printf '\033')" "$drive_c/BBS/DISPLAY/TOP10.ANS" || fail "$1: the colour top ten lost its colours"
  rm "$drive_c/BBS/DISPLAY/TOP10.TXT" "$drive_c/BBS/DISPLAY/TOP10.ANS"
}
[ "$(runTask "$topten")" = 0 ] || fail "the top ten's task failed: $(cat "$door/brinmoss.log")"
grep -q "^brinmoss: reading 'TOP10.CFG' as " "$door/brinmoss.log" || fail "the top ten's log names no TOP10.CFG"
topTenMade "the top ten's task"
tr -d '\r' <"$dir/README.txt" | grep '^  C:\\brinmoss\\brinmoss.exe -C ' | sed 's/^  //' >"$work/topten.cmd"
[ "$(wc -l <"$work/topten.cmd")" = 1 ] || fail "README.txt gives no command for the top ten"
typed "$work/topten.cmd" >"$work/topten.log"
grep -q "That's All Folks!" "$work/topten.log" || { cat "$work/topten.log"; fail "README.txt's top-ten command failed"; }
topTenMade "README.txt's top-ten command"
# The board on the web: the task with the page's options, and README.txt's
# command from another folder, each write the page and the data.
mkdir -p "$drive_c/BBS/WWW"
webMade() {  # what: the run whose page and data these are
  grep -q "Wulfric Ironhand" "$drive_c/BBS/WWW/scores.html" || fail "$1 wrote no web page"
  grep -q "Content-Security-Policy" "$drive_c/BBS/WWW/scores.html" || fail "$1: the page has no policy"
  python3 -c 'import json, sys; d = json.load(open(sys.argv[1], encoding="utf-8")); assert d["players"][0]["name"] == "Wulfric Ironhand"' \
    "$drive_c/BBS/WWW/scores.json" || fail "$1 wrote no data that reads back"
  rm "$drive_c/BBS/WWW/scores.html" "$drive_c/BBS/WWW/scores.json"
}
[ "$(runTask "$web")" = 0 ] || fail "the web page's task failed: $(cat "$door/brinmoss.log")"
grep -q "^Writing HTML Scoreboard" "$door/brinmoss.log" || fail "the web page's log has no page step"
webMade "the web page's task"
tr -d '\r' <"$dir/README.txt" | grep '^  C:\\brinmoss\\brinmoss.exe --html=' | sed 's/^  //' >"$work/web.cmd"
[ "$(wc -l <"$work/web.cmd")" = 1 ] || fail "README.txt gives no command for the web page"
typed "$work/web.cmd" >"$work/web.log"
grep -q "That's All Folks!" "$work/web.log" || { cat "$work/web.log"; fail "README.txt's web command failed"; }
webMade "README.txt's web command"
rm "$door/PLAYERS.DAT"
[ "$(runTask "$task")" = 53 ] || fail "the task's run with no roster does not return 53"
grep -q "^File not found" "$door/brinmoss.log"
grep -q "^brinmoss: File not found: " "$door/brinmoss.log"
[ "$(grep -c 'Brinmoss.EXE ver 2.0' "$door/brinmoss.log")" = 1 ] || fail "brinmoss.log holds more than the last run"
# Without an argument it runs in its own folder, which holds no Brinmoss.CFG.
[ "$(runTask 'C:\brinmoss\brinmoss-nightly.bat')" = 53 ] || fail "the batch file without an argument does not run in its own folder"
[ -f "$dir/brinmoss.log" ] || fail "the batch file without an argument wrote no brinmoss.log beside itself"
rm "$dir/brinmoss.log"
[ "$(runTask 'C:\brinmoss\brinmoss-nightly.bat C:\BBS\NOWHERE')" = 76 ] || fail "a door folder that is not there does not return 76"
grep -q 'status 76: the door.s folder "C:\\BBS\\NOWHERE" is not there' "$dir/brinmoss-nightly.log" \
  || fail "brinmoss-nightly.log does not name the folder that is not there: $(cat "$dir/brinmoss-nightly.log")"
rm "$dir/brinmoss-nightly.log"
# README.txt's lines that show %ERRORLEVEL% after a failure.
section "Exit status" "   5 Illegal function call       55 File already open" | head -n 3 >"$work/level.cmd"
level=$(typed "$work/level.cmd" | shownNumber)
[ "$level" = 53 ] || fail "README.txt's %ERRORLEVEL% after a missing roster shows '$level', not 53"
# README.txt's lines for trying the task by hand.
tr -d '\r' <"$dir/README.txt" | grep -A1 '^  C:\\brinmoss\\brinmoss-nightly.bat ' | sed 's/^  //' >"$work/try.cmd"
level=$(typed "$work/try.cmd" | shownNumber)
[ "$level" = 53 ] || fail "README.txt's try of the task shows '$level', not 53"

# /? shows the usage, as Windows programs do, and touches no file.
before=$(cd "$dir" && find . -type f | sort | xargs md5sum)
usage=$(wine cmd /c 'cd /d C:\brinmoss\examples && ..\brinmoss.exe /?' | tr -d '\r')
after=$(cd "$dir" && find . -type f | sort | xargs md5sum)
case "$usage" in
  "Usage: brinmoss"*) ;;
  *) fail "/? printed no usage: $usage" ;;
esac
[ "$before" = "$after" ] || fail "/? touched a file of the unzipped folder"
echo "Windows zip: one folder $folder, README.txt's steps run as written (the web page's too), the task's /tr needs no inner quotes, its batch file returns 0, 53 and 76 and passes options on"
