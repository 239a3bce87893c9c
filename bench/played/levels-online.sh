#!/bin/bash
# The built game played into the levels online against a loopback server of 30,000 packs, with the
# 1,085 folder packs PackListBench's catalogue has, on cores 6 and 7 (the server and Xvfb too). The
# game's own frame log is read: the frames from the click on "More levels online" on.
#   bench/played/levels-online.sh BUILD OUT
# Prints the slowest frames after the click; OUT keeps the frame log.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"; out=$2
cores=${CORES:-6,7}
mkdir -p "$out"; t=$(mktemp -d); mkdir -p "$t/cfg" "$t/data/FYQ/packs" "$t/tmp"
python3 "$here/large_catalogue.py" "$t/data/FYQ/packs" "$here/../../assets/packs/quorvane/classic.tiles.json"
taskset -c "$cores" python3 "$here/pack_list_server.py" "$t/port" 2>"$out/server.log" & server=$!
for _ in $(seq 100); do [ -s "$t/port" ] && break; sleep 0.1; done
exec 5> "$t/display"; taskset -c "$cores" Xvfb -displayfd 5 -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!; exec 5>&-
for _ in $(seq 50); do [ -s "$t/display" ] && break; sleep 0.1; done
display=:$(head -n1 "$t/display")
( cd "$build" && DISPLAY=$display HOME="$t" XDG_CONFIG_HOME="$t/cfg" XDG_DATA_HOME="$t/data" TMPDIR="$t/tmp" \
    FYQ_FRAMELOG="$out/frames.txt" SDL_AUDIODRIVER=dummy exec taskset -c "$cores" ./quorvane \
    --server "http://127.0.0.1:$(cat "$t/port")" ) >"$out/game.log" 2>&1 & game=$!
# The list is fetched soon after the start; the level select, then its "More levels online" row.
sleep 14
DISPLAY=$display xdotool key Return; sleep 3
DISPLAY=$display xdotool mousemove 173 564; sleep 1
DISPLAY=$display xdotool click 1; sleep 6
kill $game; wait $game 2>/dev/null
kill $xvfb $server; wait $xvfb $server 2>/dev/null
rm -rf "$t"
# The frame log's every frame; the frames of the last 7 s are the click's (made 6 s before the end).
awk '/-- every frame --/{f=1;next} f && NF>3 {print $1, $2}' "$out/frames.txt" > "$out/every-frame.txt"
tac "$out/every-frame.txt" | awk '{t += $2; if (t > 7000) exit; print}' | sort -k2 -n -r > "$out/after-click.txt"
echo "frames after the click: $(grep -c . "$out/after-click.txt"); slowest (frame, interval ms):"
head -5 "$out/after-click.txt" | sed 's/^/  /'
