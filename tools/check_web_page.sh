#!/usr/bin/env bash
# Runs the README's web page recipe, exactly as written, on a colour board
# made from a roster of its own: names in CP437 (letters with accents, box
# drawing), a name with a colour of its own, and control bytes that XML
# forbids. The page must be well-formed XML and show the names in UTF-8;
# the board itself keeps every byte.
# Usage: tools/check_web_page.sh PROGRAM
set -euo pipefail
cd "$(dirname "$0")/.."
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
echo "web page: well-formed, the CP437 names in UTF-8"
