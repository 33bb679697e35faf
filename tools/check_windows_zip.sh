#!/usr/bin/env bash
# Checks the unzipped Windows zip: README.txt has CRLF line ends, and the
# example runs in the unzipped folder exactly as README.txt says (under
# wine's cmd), writing its boards into the zip's out folder; a failed run
# leaves its failure number in %ERRORLEVEL%; /? shows the usage and touches
# no file.
# Usage: tools/check_windows_zip.sh DIR   (DIR: where the zip was unzipped)
set -euo pipefail
dir=$(realpath "$1")
export WINEDEBUG=-all

for file in brinmoss.exe README.txt LICENSE examples/Brinmoss.CFG examples/roster.txt; do
  [ -f "$dir/$file" ] || { echo "the zip holds no $file"; exit 1; }
done
[ -d "$dir/out" ] || { echo "the zip holds no out folder"; exit 1; }
if grep -qv $'\r$' "$dir/README.txt"; then
  echo "README.txt has lines that do not end in CR LF"
  exit 1
fi

# The README's commands, with the unzipped folder for C:\brinmoss.
windir=$(winepath -w "$dir")
grep -qF 'cd /d C:\brinmoss\examples' "$dir/README.txt"
grep -qF '..\brinmoss.exe' "$dir/README.txt"
wine cmd /c "cd /d $windir\\examples && ..\\brinmoss.exe" >"$dir/run.log" 2>&1 || {
  cat "$dir/run.log"; echo "the example failed in the unzipped folder"; exit 1
}
grep -q "Wulfric Ironhand" "$dir/out/SCORES.TXT"
grep -q "Wulfric Ironhand" "$dir/out/SCORES.ANS"

# %ERRORLEVEL% after a failure: the roster is gone, 53 File not found.
mv "$dir/examples/roster.txt" "$dir/examples/roster.gone"
printf '@echo off\r\ncd /d %s\\examples\r\n..\\brinmoss.exe --no-wait >nul\r\necho %%ERRORLEVEL%%\r\n' \
  "$windir" >"$dir/level.bat"
level=$(wine cmd /c "$windir\\level.bat" | tr -d '\r' || true)
rm "$dir/level.bat"
mv "$dir/examples/roster.gone" "$dir/examples/roster.txt"
[ "$level" = 53 ] || { echo "%ERRORLEVEL% after a missing roster is '$level', not 53"; exit 1; }
# /? shows the usage, as Windows programs do, and touches no file.
before=$(cd "$dir" && find . -type f | sort | xargs md5sum)
usage=$(wine cmd /c "cd /d $windir\\examples && ..\\brinmoss.exe /?" | tr -d '\r')
after=$(cd "$dir" && find . -type f | sort | xargs md5sum)
case "$usage" in
  "Usage: brinmoss"*) ;;
  *) echo "/? printed no usage: $usage"; exit 1 ;;
esac
[ "$before" = "$after" ] || { echo "/? touched a file of the unzipped folder"; exit 1; }
echo "Windows zip: README.txt in CR LF, the example runs unzipped, %ERRORLEVEL% 53, /? shows the usage"
