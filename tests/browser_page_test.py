#!/usr/bin/env python3
"""The web page and the ranking data of real runs, read as their readers read
them: the page rendered in headless Chromium and parsed by html5lib in its
strict mode, the data read back by a JSON parser.

For each roster (the example, 2,000 players, hostile names, names in code
page 437 and colours of their own) the built program runs with -C DIR,
--html, --json and --plain-without-codes in a zone 5:30 ahead of UTC. Then:

- the page parses without an error, holds no script, and the text Chromium
  shows is the plain board's rows without the closing prompt row (the plain
  board is written without the players' escape sequences; the control bytes
  it keeps are left out of the page);
- names are drawn in their colours (the computed style of their spans);
- the hostile names show as their characters and run nothing;
- the data is valid JSON whose rows are the board's, whose texts are the
  roster's, and whose "updated" is the plain board's update row with the
  zone's offset.

Chromium loads the page inside a probe page of the test's own, in a new
empty profile, with the network and background services off; each browser
run has a time limit. Without chromium or html5lib the test is skipped
(status 77) with a message.

Usage: browser_page_test.py PROGRAM EXAMPLES_DIR
"""
import datetime
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
ZONE = "XST-5:30"  # 5 hours 30 minutes ahead of UTC
OFFSET = datetime.timedelta(hours=5, minutes=30)
BROWSER_SECONDS = 90
RUN_SECONDS = 60

# The probe: loads the page in a frame and writes what the browser shows
# of it into its own document, which --dump-dom prints.
PROBE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>probe</title></head>
<body><iframe id="page" src="scores.html"></iframe><pre id="result"></pre>
<script>
window.addEventListener("load", () => {
  const out = {};
  try {
    const page = document.getElementById("page").contentDocument;
    const pre = page.querySelector("pre");
    out.title = page.title;
    out.text = pre.innerText;
    out.spans = [...pre.querySelectorAll("span")].map(
        s => [s.textContent, getComputedStyle(s).color]);
    out.scripts = page.scripts.length;
    out.elements = page.body.querySelectorAll("*").length;
    out.spanCount = pre.querySelectorAll("span").length;
    out.bodyAttributes = page.body.attributes.length;
  } catch (e) {
    out.error = String(e);
  }
  document.getElementById("result").textContent = JSON.stringify(out);
});
</script></body></html>
"""

BRIGHT_MAGENTA = "rgb(255, 85, 255)"
BRIGHT_BLUE = "rgb(85, 85, 255)"
BRIGHT_YELLOW = "rgb(255, 255, 85)"
YELLOW = "rgb(170, 85, 0)"

HOSTILE = [
    "</pre><script>document.title='ran'</script>",
    "\"&'<>",
    "<img src=x onerror=\"document.title='ran'\">",
    "<!-- ]]> -->",
    "\x1b[31m<b>bold</b>\x1b[0;1m",
    "&amp; &lt;",
    "</span></pre></body><script src=http://127.0.0.1:9/x.js></script>",
]


def skip(message):
    print("skipped: " + message)
    sys.exit(SKIP)


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def cp437(data):
    return data.decode("cp437")


def records(roster):
    """The (score, name) records of a roster's bytes, as the program reads
    them: lines end at CR (an LF after it is part of the line end)."""
    lines = roster.split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return [(lines[i], lines[i + 1]) for i in range(0, len(lines), 2)]


def rosters(examples):
    with open(os.path.join(examples, "roster.txt"), "rb") as f:
        example = f.read()
    many = b"".join(b"%d\r\nPlayer number %04d\r\n" % (100000 - i, i)
                    for i in range(1, 2001))
    hostile = b"".join(
        b"%d\r\n%s\r\n" % (len(HOSTILE) - k, name.encode("latin-1"))
        for k, name in enumerate(HOSTILE))
    hostile += b"<script>\r\nBell\x07 Tab\tForm\x0cFeed\x7f Lone\x1bQ\r\n"
    # Every byte a name can hold: all but 0 (dropped), 13 (the line end)
    # and 26 (the end of the file).
    hostile += b"0\r\n" + bytes(b for b in range(1, 256)
                                if b not in (13, 26)) + b"\r\n"
    coloured = (b"9120\r\nJ\x81rgen M\x94ller \xcd\xcd\r\n"
                b"780\r\n\x1b[1;33mGoldie\x1b[0m\r\n"
                b"15\r\nNext One\r\n"
                b"1,200\r\n\x1b[35mOdda\x1b[0;1m\r\n")
    return [("example", example, ["--sort=score", "--top=4"]),
            ("2000 players", many, []),
            ("hostile", hostile, ["--sort=score"]),
            ("coloured", coloured, [])]


def run_program(program, root, roster, extra):
    door = os.path.join(root, "door")
    os.mkdir(door)
    with open(os.path.join(door, "Brinmoss.CFG"), "wb") as f:
        f.write(b"roster.txt\r\nSCORES.ANS\r\nSCORES.TXT\r\nYes\r\n")
    with open(os.path.join(door, "roster.txt"), "wb") as f:
        f.write(roster)
    env = dict(os.environ, TZ=ZONE)
    # Started elsewhere: -C makes the door the directory of every name,
    # FILE of --html and --json included.
    done = subprocess.run(
        [program, "-C", door, "--html=scores.html", "--json", "scores.json",
         "--plain-without-codes"] + extra,
        cwd=root, env=env, stdin=subprocess.DEVNULL, capture_output=True,
        timeout=RUN_SECONDS)
    if done.returncode != 0 or done.stderr:
        fail("the run exits %d: %s" % (done.returncode, done.stderr))
    return door


def board_rows(door):
    """The plain board's rows without the closing prompt row, as the page
    shows them: code page 437 decoded, control bytes left out."""
    with open(os.path.join(door, "SCORES.TXT"), "rb") as f:
        board = f.read()
    rows = board.split(b"\r\n")
    if rows[-1] != b"" or not rows[-2].startswith(b"Press <ENTER>"):
        fail("the plain board does not end with its prompt row")
    return [re.sub("[\x00-\x1f\x7f]", "", cp437(row)) for row in rows[:-2]]


def parse_strictly(page):
    import html5lib
    parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
    try:
        return parser.parse(page)
    except html5lib.html5parser.ParseError as error:
        fail("html5lib: %s" % error)


def render(door, profile):
    with open(os.path.join(door, "probe.html"), "w", encoding="utf-8") as f:
        f.write(PROBE)
    command = [
        shutil.which("chromium"), "--headless", "--disable-gpu",
        "--disable-quic", "--no-first-run", "--disable-background-networking",
        "--disable-component-update", "--disable-sync",
        "--user-data-dir=" + profile, "--allow-file-access-from-files",
        "--virtual-time-budget=5000", "--dump-dom",
        "file://" + os.path.join(door, "probe.html")
    ]
    if os.geteuid() == 0:
        command.insert(2, "--no-sandbox")
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=BROWSER_SECONDS)
    except subprocess.TimeoutExpired:
        fail("chromium took more than %d seconds" % BROWSER_SECONDS)
    found = re.search(r'<pre id="result">(.*?)</pre>',
                      done.stdout.decode("utf-8"), re.S)
    if done.returncode != 0 or not found or not found.group(1):
        fail("chromium showed nothing (status %d): %s" %
             (done.returncode, done.stderr.decode("utf-8", "replace")[-2000:]))
    shown = json.loads(html.unescape(found.group(1)))
    if "error" in shown:
        fail("the probe could not read the page: " + shown["error"])
    return shown


def colour_of(shown, text):
    for span, colour in shown["spans"]:
        if span == text:
            return colour
    fail("no span shows %r: %r" % (text, shown["spans"][:40]))


def check_page(name, door, roster, profile):
    with open(os.path.join(door, "scores.html"), "rb") as f:
        page = f.read()
    rows = board_rows(door)
    expected = "".join(row + "\n" for row in rows)
    tree = parse_strictly(page)
    if tree.findall(".//script"):
        fail(name + ": the parsed page holds a script element")
    pre = tree.find(".//pre")
    if "".join(pre.itertext()) != expected:
        fail(name + ": the parsed page's text is not the plain board's rows")
    shown = render(door, profile)
    if shown["text"] != expected:
        fail("%s: Chromium shows\n%r\nfor the plain board's rows\n%r" %
             (name, shown["text"][:3000], expected[:3000]))
    if shown["title"] != "Tarnhold Scoreboard" or shown["scripts"] != 0:
        fail(name + ": the page's title or scripts are not its own: %r" %
             {k: shown[k] for k in ("title", "scripts")})
    # Nothing but the block and its spans, and no attribute was added.
    if shown["elements"] != shown["spanCount"] + 1 or shown["bodyAttributes"]:
        fail(name + ": the page holds elements other than its own")
    return shown


def check_data(name, door, roster, rows):
    with open(os.path.join(door, "scores.json"), "rb") as f:
        data = json.loads(f.read().decode("utf-8"))
    if data["title"] != "Tarnhold Scoreboard":
        fail(name + ": title " + data["title"])
    updated = datetime.datetime.fromisoformat(data["updated"])
    if updated.utcoffset() != OFFSET:
        fail(name + ": updated " + data["updated"] + " is not at +05:30")
    row = updated.strftime("Updated: %m-%d-%Y at %H:%M:%S")
    if row not in rows:
        fail("%s: updated %s is not the plain board's %r" %
             (name, data["updated"], rows[2]))
    read = records(roster)
    players = [r for r in rows if r.startswith("# ")]
    if len(data["players"]) != len(players):
        fail(name + ": %d players for %d rows" %
             (len(data["players"]), len(players)))
    for rank, (player, line) in enumerate(zip(data["players"], players), 1):
        score, raw = read[player["record"] - 1]
        if (player["rank"] != rank or player["raw"] != cp437(raw) or
                player["score"] != cp437(score) or
                line != "# %d %s with a score of %s" % (
                    rank, re.sub("[\x00-\x1f\x7f]", "", player["name"]),
                    player["score"])):
            fail("%s: player %r is not row %r" % (name, player, line))
        number = re.match(r" *([+-]?\d+(\.\d+)?)", player["score"])
        points = float(number.group(1)) if number else None
        if player["points"] != points:
            fail("%s: points %r of score %r" %
                 (name, player["points"], player["score"]))


def main():
    program, examples = os.path.abspath(sys.argv[1]), sys.argv[2]
    if not shutil.which("chromium"):
        skip("no chromium on PATH (Debian's chromium; .ci/setup installs it)")
    try:
        import html5lib  # noqa: F401
    except ImportError:
        skip("no html5lib (Debian's python3-html5lib; .ci/setup installs it)")
    for name, roster, extra in rosters(examples):
        with tempfile.TemporaryDirectory() as root:
            profile = os.path.join(root, "profile")
            os.mkdir(profile)
            door = run_program(program, root, roster, extra)
            shown = check_page(name, door, roster, profile)
            check_data(name, door, roster, board_rows(door))
            if name == "example":
                if (colour_of(shown, "Odda") != BRIGHT_MAGENTA or
                        colour_of(shown, " the Grey") != BRIGHT_BLUE):
                    fail("the example's Odda is not drawn in her colours")
            if name == "coloured":
                # The board's bold from its first row makes every colour
                # bright, until a name ends with ESC[0m.
                if (colour_of(shown, "Jürgen Möller ══") != BRIGHT_BLUE or
                        colour_of(shown, "# 1 ") != BRIGHT_YELLOW or
                        colour_of(shown, "# 2 Goldie") != BRIGHT_YELLOW or
                        colour_of(shown, "# 3 ") != YELLOW or
                        colour_of(shown, "Odda") != "rgb(170, 0, 170)"):
                    fail("names are not drawn in their colours: %r" %
                         shown["spans"])
            print("%s: the page shows the plain board's rows in Chromium, "
                  "parses strictly, and the data reads back" % name)


if __name__ == "__main__":
    main()
