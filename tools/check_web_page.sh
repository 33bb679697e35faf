#!/usr/bin/env bash
# Runs the README's web page recipe, exactly as written, on a colour board
# made from a roster of its own: names in CP437 (letters with accents, box
# drawing), a name with a colour of its own, and control bytes that XML
# forbids. The page must be well-formed XML, show the names in UTF-8 and
# end with the last player (no empty row, no key prompt); the board itself
# keeps every byte. Then the README's coloured names: a name ended by
# ESC[0m turns the board's bold off for the rows after it, one ended by
# ESC[0;1m keeps it.
# Usage: tools/check_web_page.sh PROGRAM
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
program=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk '/^<!-- checked: web recipe/ { on = 1 } /^<!-- end of checked recipe/ { on = 0 }
     on && /^```sh$/ { block = 1; next } block && /^```$/ { block = 0; next }
     block { print }' README.md >"$work/recipe.sh"
[ -s "$work/recipe.sh" ] || { echo "README.md: no checked web recipe"; exit 1; }

mkdir "$work/examples" "$work/out"
cd "$work/examples"
printf '%s\r\n' roster.txt ../out/SCORES.ANS ../out/SCORES.TXT Yes >Brinmoss.CFG
# 0x81 u, 0x94 o and 0x82 e with accents, 0xCD a double bar; bytes 2 and 7
# and a form feed; an escape sequence of the sysop's.
printf '9120\r\nJ\201rgen M\224ller \315\315\r\n780\r\n\033[1;31mRen\202e\033[0m & <Co>\r\n15\r\nBell\007 Tab\tForm\014Feed\002\r\n' \
  >roster.txt
"$program" >/dev/null
cd "$work"
tail -c 3 out/SCORES.ANS | od -An -tx1 | grep -q "01 0d 0a" || {
  echo "the colour board does not end with the prompt's byte 1"; exit 1
}
sh -e "$work/recipe.sh"
xmllint --noout scores.html
for name in 'Jürgen Möller ══' 'Renée' '&amp; &lt;Co&gt;' 'Tab'; do
  grep -qF -- "$name" scores.html || { echo "scores.html lacks '$name'"; exit 1; }
done
! grep -q 'Press' scores.html || { echo "scores.html holds the board's key prompt"; exit 1; }
last=$(tr -d '\r' <scores.html | sed -n '/<\/pre>/{x;p;q};h')
case "$last" in
  *'>15') ;;
  *) echo "scores.html does not end with the last player's row: $last"; exit 1 ;;
esac

# The README's coloured name, ended both ways, before another player.
grep -qF "printf '1200\r\n\033[1;33mGoldie\033[0;1m\r\n'" "$repo/README.md" || {
  echo "README.md shows no name coloured with ESC[1;33m and ended by ESC[0;1m"; exit 1
}
nextRowBold() {  # the roster's second player row in the page is bold
  printf '1200\r\n\033[1;33mGoldie\033%s\r\n900\r\nNext One\r\n' "$1" >examples/roster.txt
  (cd examples && "$program" >/dev/null)
  sh -e "$work/recipe.sh"
  grep -q '<span style="font-weight:bold;[^"]*">Next One<' scores.html
}
nextRowBold '[0;1m' || { echo "a name ended by ESC[0;1m does not keep the bold"; exit 1; }
! nextRowBold '[0m' || { echo "a name ended by ESC[0m keeps the bold"; exit 1; }
echo "web page: well-formed, the CP437 names in UTF-8, ends with the last player; ESC[0;1m keeps the bold"
