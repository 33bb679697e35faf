#!/usr/bin/env bash
# Runs the README's web line as written (its folder /var/www/bbs made a
# scratch folder, brinmoss the program given) in a door made from the
# example, then the browser test on the same program: the page rendered in
# headless Chromium and parsed by html5lib, the data read back as JSON. In
# CI the browser test must run: a skip (no chromium, no html5lib) fails.
# Usage: tools/check_web_page.sh PROGRAM
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
program=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk '/^<!-- checked: web line/ { on = 1 } /^<!-- end of checked line/ { on = 0 }
     on && /^    / { print substr($0, 5) }' README.md >"$work/line"
[ "$(wc -l <"$work/line")" = 1 ] || { echo "README.md: no checked web line"; exit 1; }
grep -q '^brinmoss --html=/var/www/bbs/scores.html$' "$work/line" || {
  echo "README.md's web line is not the one this check runs: $(cat "$work/line")"; exit 1
}
mkdir "$work/door" "$work/www"
cp examples/roster.txt "$work/door/ROSTER.TXT"
printf '%s\r\n' ROSTER.TXT SCORES.ANS SCORES.TXT Yes >"$work/door/Brinmoss.CFG"
sed "s|^brinmoss |\"$program\" |; s|/var/www/bbs|$work/www|" "$work/line" >"$work/line.sh"
(cd "$work/door" && sh -e "$work/line.sh") >"$work/transcript"
grep -q "Wulfric Ironhand" "$work/www/scores.html" || {
  echo "the README's web line wrote no page of the roster"; exit 1
}
grep -q "^Writing HTML Scoreboard" "$work/transcript" || {
  echo "the README's web line's transcript has no page step"; exit 1
}

python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
status=0
"$python" "$repo/tests/browser_page_test.py" "$program" "$repo/examples" || status=$?
if [ "$status" = 77 ]; then
  echo "the browser test was skipped: .ci/setup installs chromium and python3-html5lib"
  exit 1
fi
[ "$status" = 0 ] || exit "$status"
echo "web page: the README's line writes it; Chromium shows the plain board's rows; the data reads back"
