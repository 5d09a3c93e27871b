#!/usr/bin/env bash
# What `cmake --install` puts in place, checked with the real validators, man, bash and the installed converter.
#   installed.sh CHECK STAGE PREFIX SOURCE_DIR BUILD_DIR
# The stage check installs the build into STAGE (as DESTDIR) below PREFIX; the other checks read what it installed.
set -euo pipefail
check=$1 stage=$2 prefix=$3 source=$4 build=$5
root=$stage$prefix
id=org.example.Tessoval
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The options that tessoval-convert --help names: every word that starts with a dash after a space, a bracket, a
# bar, a comma or a parenthesis, so "-o OUT", "[--force]" and "-h, --help" count and "black-and-white" does not.
help_options() {
  "$build/bin/tessoval-convert" --help | grep -oE '(^|[][ ,|(])--?[a-zA-Z][a-zA-Z0-9-]*' | sed -E 's/^[][ ,|(]//' |
    sort -u
}

# The words the installed completion offers, one a line, when the words given are on the command line (the last
# one, maybe empty, under the cursor), as bash's own machinery calls the function registered for tessoval-convert.
# Each word is as typed, quotes and all, the way bash hands it over.
complete_words() {
  bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    shift
    COMP_WORDS=(tessoval-convert "$@")
    COMP_CWORD=$#
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    function=$(complete -p tessoval-convert | sed -E "s/.*-F ([^ ]+).*/\1/")
    "$function" tessoval-convert "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"
  ' completion "$root/share/bash-completion/completions/tessoval-convert" "$@" | LC_ALL=C sort
}

# What bash shows after typing TEXT and pressing Tab once in an interactive shell with the completion loaded.
# WANT, the line expected, only ends the wait early: a loaded machine may pause between bash's echo and its answer.
typed_with_tab() {
  python3 - "$root/share/bash-completion/completions/tessoval-convert" "$1" "$2" <<'PY'
import os, pty, select, sys, time
script, typed, want = sys.argv[1], sys.argv[2], sys.argv[3]
pid, fd = pty.fork()
if pid == 0:
    os.environ.update(TERM="dumb", INPUTRC="/dev/null", PS1="$ ")
    os.execvp("bash", ["bash", "--norc", "--noprofile", "-i"])

def read(until, limit=20.0):
    """What bash writes, until until(text) holds or it has been quiet for limit seconds."""
    out = b""
    while not until(out) and select.select([fd], [], [], limit)[0]:
        try:
            out += os.read(fd, 4096)
        except OSError:
            break
    return out

# The marker is spelt apart in the command, so only the shell's answer holds it whole.
os.write(fd, f"source /usr/share/bash-completion/bash_completion; source '{script}'; echo RE''ADY\n".encode())
# Typing goes in once readline shows the next prompt: before that the terminal itself would echo the Tab.
def ready(out):
    out = out.replace(b"RE''ADY", b"")
    return b"READY" in out and b"$ " in out[out.index(b"READY"):]
if not ready(read(ready)):
    sys.exit("bash did not start")
def screen(out):
    """The line as it stands on the screen: backspaces take back what bash rewrites; the prompt "$ " goes."""
    line = ""
    for ch in out.decode(errors="replace"):
        if ch == "\b":
            line = line[:-1]
        elif ch in "\r\n":
            line = ""
        elif ch != "\a":
            line += ch
    return line.removeprefix("$ ")

os.write(fd, typed.encode() + b"\t")
# Bash echoes the typed text, then what the completion adds: done once the line reads as wanted, or once bash has
# been quiet for a few seconds (then the line shows what it did instead).
echo = read(lambda out: screen(out) == want and not select.select([fd], [], [], 0.2)[0], limit=5.0)
os.kill(pid, 9)
print(screen(echo))
PY
}

case $check in
stage)
  rm -rf "$stage"
  DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
  ;;

files)
  # Exactly these files, and the programs executable.
  expected="bin/tessoval
bin/tessoval-convert
lib/tessoval/tessoval-drawing.so
share/applications/$id.desktop
share/bash-completion/completions/tessoval-convert
share/doc/tessoval/changelog.gz
share/doc/tessoval/copyright
share/icons/hicolor/128x128/apps/$id.png
share/icons/hicolor/16x16/apps/$id.png
share/icons/hicolor/22x22/apps/$id.png
share/icons/hicolor/24x24/apps/$id.png
share/icons/hicolor/256x256/apps/$id.png
share/icons/hicolor/32x32/apps/$id.png
share/icons/hicolor/48x48/apps/$id.png
share/icons/hicolor/64x64/apps/$id.png
share/icons/hicolor/scalable/apps/$id.svg
share/man/man1/tessoval-convert.1.gz
share/man/man1/tessoval.1.gz
share/metainfo/$id.metainfo.xml"
  installed=$(cd "$stage" && find . \( -type f -o -type l \) | sed "s|^\.$prefix/||" | LC_ALL=C sort)
  [[ "$installed" == "$(LC_ALL=C sort <<<"$expected")" ]] ||
    fail "installed files differ from the list:"$'\n'"$(diff <(LC_ALL=C sort <<<"$expected") <(echo "$installed"))"
  for program in tessoval tessoval-convert; do
    [[ -x $root/bin/$program ]] || fail "$program is not executable"
  done
  # Each PNG is the SVG at its size.
  for png in "$root"/share/icons/hicolor/*x*/apps/$id.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    [[ $(identify -format '%wx%h' "$png") == "$size" ]] || fail "$png is not $size"
    rsvg-convert -w "${size%x*}" -h "${size#*x}" "$root/share/icons/hicolor/scalable/apps/$id.svg" -o "$stage.icon.png"
    differing=$(compare -metric AE -fuzz 10% "$png" "$stage.icon.png" null: 2>&1 || true)
    [[ $differing == 0 ]] || fail "$png is not the SVG rendered at $size ($differing pixels differ)"
  done
  rm -f "$stage.icon.png"
  ;;

converter)
  # The installed converter, found on the PATH alone, writes the same board as the one in the build tree.
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cp "$source/examples/lettering.bmp" "$work/"
  (cd "$work" && env -i PATH="$root/bin:/usr/bin:/bin" tessoval-convert --layer 7 --width 10 lettering.bmp) ||
    fail "the installed converter failed"
  "$build/bin/tessoval-convert" --quiet --layer 7 --width 10 -o "$work/expected.Pcb" "$source/examples/lettering.bmp"
  [[ $(head -c 10 "$work/lettering.Pcb" 2>/dev/null) == "PCB FILE 4" ]] || fail "no board file written"
  cmp "$work/lettering.Pcb" "$work/expected.Pcb" || fail "the installed converter wrote another board"
  # Lettering and SVG pictures through the installed drawing module, as in the build tree.
  printf '<svg xmlns="http://www.w3.org/2000/svg" width="2mm" height="1mm"><circle cx="1mm" cy="0.5mm" r="0.4mm"/></svg>' \
    >"$work/round.svg"
  for run in "round.svg" "--text Ab"; do
    (cd "$work" && env -i PATH="$root/bin:/usr/bin:/bin" tessoval-convert --quiet -f -o installed.Pcb $run) ||
      fail "the installed converter failed on $run"
    (cd "$work" && "$build/bin/tessoval-convert" --quiet -f -o built.Pcb $run)
    cmp "$work/installed.Pcb" "$work/built.Pcb" || fail "the installed converter wrote another board for $run"
  done
  [[ $("$root/bin/tessoval-convert" --version) == "tessoval-convert $(sed -nE 's/^project\(tessoval VERSION ([0-9.]+).*/\1/p' "$source/CMakeLists.txt")" ]] ||
    fail "--version does not name the project's version"
  ;;

desktop_entry)
  entry=$root/share/applications/$id.desktop
  report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
  [[ -z $report ]] || fail "desktop-file-validate: $report"
  value() { sed -nE "s/^$1=//p" "$entry"; }
  [[ $(value Exec) == "tessoval %f" ]] || fail "Exec is '$(value Exec)'"
  [[ -x $root/bin/$(value TryExec) ]] || fail "TryExec names no installed program"
  [[ $(value Icon) == "$id" && -f $root/share/icons/hicolor/scalable/apps/$(value Icon).svg ]] ||
    fail "Icon names no installed icon"
  for type in image/bmp image/png image/gif image/jpeg image/svg+xml image/x-portable-bitmap \
    image/x-portable-graymap image/x-portable-pixmap; do
    [[ ";$(value MimeType)" == *";$type;"* ]] || fail "MimeType lacks $type"
  done
  for category in Graphics Engineering Electronics; do
    [[ ";$(value Categories)" == *";$category;"* ]] || fail "Categories lack $category"
  done
  ;;

metainfo)
  metainfo=$root/share/metainfo/$id.metainfo.xml
  report=$(appstreamcli validate --no-net --explain "$metainfo" 2>&1) || fail "appstreamcli validate: $report"
  # The tree as a software centre reads it: the metainfo, the desktop entry it launches and the icon.
  report=$(appstreamcli validate-tree --no-net "$root" 2>&1) || fail "appstreamcli validate-tree: $report"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "no launchable $id.desktop"
  grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "no MIT project licence"
  version=$(sed -nE 's/^project\(tessoval VERSION ([0-9.]+).*/\1/p' "$source/CMakeLists.txt")
  grep -q "<release version=\"$version\"" "$metainfo" || fail "no release $version"
  ;;

man_pages)
  # Rendered as man shows them, at a narrow and a wide terminal, with every warning of groff turned on.
  for page in tessoval tessoval-convert; do
    file=$root/share/man/man1/$page.1.gz
    for width in 60 80 132; do
      # The desktop program's page holds its Chinese captions, which only a UTF-8 locale can show.
      locales=(C.UTF-8)
      [[ $page == tessoval ]] || locales+=(C)
      for locale in "${locales[@]}"; do
        text=$(MANWIDTH=$width LC_ALL=$locale man --warnings=all -l "$file" 2>"$stage.warnings") ||
          fail "man -l $page failed"
        [[ ! -s "$stage.warnings" ]] || fail "$page at $width columns, $locale: $(cat "$stage.warnings")"
        [[ $text == *NAME*SYNOPSIS*DESCRIPTION*OPTIONS*"EXIT STATUS"*"SEE ALSO"* ]] ||
          fail "$page lacks a standard section"
      done
    done
    version=$(sed -nE 's/^project\(tessoval VERSION ([0-9.]+).*/\1/p' "$source/CMakeLists.txt")
    zcat "$file" | grep -q "^\.TH .* \"Tessoval $version\"" || fail "$page does not name version $version"
    warnings=$(zcat "$file" | groff -k -ww -t -man -Tutf8 -z 2>&1) || fail "groff failed on $page"
    [[ -z $warnings ]] || fail "groff on $page: $warnings"
    LC_ALL=C.UTF-8 MANPATH=$root/share/man man -w "$page" >/dev/null 2>&1 || fail "man does not find $page"
  done
  rm -f "$stage.warnings"
  ;;

completion)
  same() { [[ "$2" == "$3" ]] || fail "$1: got [${2//$'\n'/, }], want [${3//$'\n'/, }]"; }
  # As typed in an interactive bash, Tab pressed once: the line bash then shows.
  tab_gives() { same "$1" "$(typed_with_tab "$1" "$2")" "$2"; }
  tab_gives 'tessoval-convert --la' 'tessoval-convert --layer '
  tab_gives 'tessoval-convert --layer keep' 'tessoval-convert --layer "Keep Out" '
  tab_gives 'tessoval-convert --layer=keep' 'tessoval-convert --layer="Keep Out" '
  tab_gives 'tessoval-convert --layer "top o' 'tessoval-convert --layer "Top OverLayer" '
  tab_gives "tessoval-convert --layer 'top o" "tessoval-convert --layer 'Top OverLayer' "
  tab_gives 'tessoval-convert --layer top\ o' 'tessoval-convert --layer Top\ OverLayer '
  tab_gives 'tessoval-convert --form' 'tessoval-convert --format '
  # The candidates offered.
  same "--layer top" "$(complete_words --layer top)" $'"Top Layer"\n"Top OverLayer"'
  same "--layer 1" "$(complete_words --layer 1)" $'1\n10\n11\n12\n13\n14'
  same "--layer f.s" "$(complete_words --layer f.s)" $'F.SilkS\nF.Silkscreen'
  same "--layer \"mid" "$(complete_words --layer '"mid')" $'Mid 1 Layer\nMid 2 Layer\nMid 3 Layer\nMid 4 Layer'
  same "--format" "$(complete_words --format '')" $'dxf\ngerber\nkicad\nkicad-board\nprotel\nsvg'
  same "--width" "$(complete_words --width '')" ""
  same "--jobs" "$(complete_words --jobs '')" ""
  # Pictures of every kind the converter reads, in either letter case, and folders to reach them.
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/folder"
  touch "$work"/{a.bmp,b.PNG,c.gif,d.pbm,e.pgm,f.ppm,g.dib,notes.txt,board.Pcb,"with space.bmp"}
  cd "$work"
  same "pictures" "$(complete_words --width 10 '')" \
    $'a.bmp\nb.PNG\nc.gif\nd.pbm\ne.pgm\nf.ppm\nfolder\ng.dib\nwith space.bmp'
  same "pictures after --" "$(complete_words -- --layer '')" \
    $'a.bmp\nb.PNG\nc.gif\nd.pbm\ne.pgm\nf.ppm\nfolder\ng.dib\nwith space.bmp'
  same "-o" "$(complete_words a.bmp -o '')" $'board.Pcb\nfolder'
  ;;

opens_picture)
  # The installed desktop entry, launched as a file manager launches it on a picture, shows that picture: its
  # pixels appear one to one on the X screen. The picture lies in a folder whose name holds a space.
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/my pictures" "$work/config" "$work/runtime"
  chmod 700 "$work/runtime"
  picture="$work/my pictures/lettering.bmp"
  cp "$source/examples/lettering.bmp" "$picture"
  exec_line=$(sed -nE 's/^Exec=//p' "$root/share/applications/$id.desktop")
  command=()
  for word in $exec_line; do
    [[ $word == %f ]] && command+=("$picture") || command+=("$word")
  done
  convert "$picture" -depth 8 pgm:"$work/picture.pgm"
  cat >"$work/find.py" <<'PY'
import sys

def read_pgm(name):
    """Width, height and grey bytes of a binary PGM."""
    data = open(name, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    assert fields[0] == b"P5" and fields[3] == b"255"
    return int(fields[1]), int(fields[2]), data[at + 1:]

sw, sh, screen = read_pgm(sys.argv[1])
pw, ph, picture = read_pgm(sys.argv[2])
rows = [picture[r * pw:(r + 1) * pw] for r in range(ph)]
# Where the picture's first row appears, the other rows must follow below it.
for y in range(sh - ph + 1):
    line = screen[y * sw:(y + 1) * sw]
    x = line.find(rows[0])
    while x >= 0:
        if x + pw <= sw and all(screen[(y + r) * sw + x:(y + r) * sw + x + pw] == rows[r] for r in range(ph)):
            print(f"at {x},{y}")
            sys.exit(0)
        x = line.find(rows[0], x + 1)
sys.exit(1)
PY
  export PATH="$root/bin:$PATH" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
  found=$(timeout 120 xvfb-run -a -s "-screen 0 800x600x24" bash -c '
    work=$1
    shift
    "$@" 2>"$work/program.log" &
    program=$!
    for attempt in $(seq 40); do
      sleep 0.25
      import -window root -depth 8 pgm:"$work/screen.pgm" 2>/dev/null || continue
      if python3 "$work/find.py" "$work/screen.pgm" "$work/picture.pgm"; then
        kill $program
        exit 0
      fi
    done
    kill $program
    exit 1
  ' opens "$work" "${command[@]}" 2>&1) || fail "the picture never appeared on the screen: $found $(cat "$work/program.log" 2>/dev/null)"
  echo "${command[*]}: the picture is on the screen $found"
  ;;

options_documented)
  # Every option --help names is in the converter's manual page and among what the completion offers for "-".
  options=$(help_options)
  [[ $options == *--layer* ]] || fail "no options found in --help"
  manual=$(MANWIDTH=200 LC_ALL=C man -l "$root/share/man/man1/tessoval-convert.1.gz" 2>/dev/null)
  offered=$(complete_words -)
  for option in $options; do
    grep -qE -- "(^|[^a-zA-Z0-9-])$option([^a-zA-Z0-9-]|$)" <<<"$manual" || fail "$option is not in the manual page"
    grep -qxF -- "$option" <<<"$offered" || fail "$option is not completed"
  done
  ;;

*)
  echo "unknown check $check" >&2
  exit 2
  ;;
esac
exit $((failures > 0))
