#!/usr/bin/python3
"""Checks the committed fonts in assets/fonts/.

    tools/check_fonts.py

They are upstream files, not generated, so this pins their bytes and checks
what the game relies on: the family name each UI face is found by, and a
monospaced, bold HUD face with advances the HUD rows are laid out for.
"""

import hashlib
import os
import sys

from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONTS = os.path.join(os.path.dirname(HERE), "assets", "fonts")

# file, family (name ID 1), sha256
FACES = [
    ("BarlowCondensed_600SemiBold.ttf", "Barlow Condensed SemiBold",
     "571bbdabf1bca470ee84d51b77fe02ed3b9efa26d75799ef3dd8dd87b38ba9e0"),
    ("BarlowCondensed_700Bold.ttf", "Barlow Condensed",
     "53550669f93c07de6221e051905462f862066459eb50148268b5628104a58a30"),
    ("Barlow_400Regular.ttf", "Barlow",
     "77fb1ac54d2ceb980e3ebdfa7a9d0f64e85a66e4fdfb7f914a7b0aa08fb33a5d"),
    ("Barlow_500Medium.ttf", "Barlow Medium",
     "f1f57edb6604f544ff75805ce37fffcd05ae00c308b0a0e83d28da1faa902fe1"),
    ("IBMPlexMono_400Regular.ttf", "IBM Plex Mono",
     "ab08018ccd276b79fb2c636bb95b9c543598f9d50505fe92506fcb4dae7810cd"),
    ("IBMPlexMono_500Medium.ttf", "IBM Plex Mono Medium",
     "8ae925744d53758b67a77ea35c2fc46d7b688c7d8c04da3b579902bed0ca0e17"),
    ("IBMPlexMono_700Bold.ttf", "IBM Plex Mono",
     "dbd2a2fb024579438d6400a84e57579bfd2dbe67c306c8fd9fde92a61e4f2eea"),
]
HUD = "IBMPlexMono_700Bold.ttf"      # becomes fyq-hud.ttf
UI = "BarlowCondensed_700Bold.ttf"   # becomes fyq-ui.ttf
LICENCES = ["OFL-Barlow.txt", "OFL-BarlowCondensed.txt", "OFL-IBMPlexMono.txt"]


def windows_family(font):
    for rec in font["name"].names:
        if rec.nameID == 1 and rec.platformID == 3:
            return rec.toUnicode()
    return font["name"].getDebugName(1)


def main():
    fails = []
    for name, family, digest in FACES:
        path = os.path.join(FONTS, name)
        if not os.path.exists(path):
            fails.append("%s is missing" % name)
            continue
        with open(path, "rb") as f:
            if hashlib.sha256(f.read()).hexdigest() != digest:
                fails.append("%s is not the recorded file" % name)
        got = windows_family(TTFont(path))
        if got != family:
            fails.append("%s is family %r, not %r" % (name, got, family))
    for name in (HUD, UI):
        font = TTFont(os.path.join(FONTS, name))
        if font["OS/2"].usWeightClass != 700 or not font["head"].macStyle & 1:
            fails.append("%s is not a Bold face" % name)
    hud = TTFont(os.path.join(FONTS, HUD))
    em = hud["head"].unitsPerEm
    cmap = hud.getBestCmap()
    advances = {hud["hmtx"][cmap[ord(c)]][0] for c in "0123456789 ABCMWimw.:-"}
    if len(advances) != 1:
        fails.append("the HUD face is not monospaced")
    elif not 0.48 <= advances.pop() / em <= 0.64:
        fails.append("the HUD face's advance is outside 0.48..0.64 em")
    for name in LICENCES:
        path = os.path.join(FONTS, name)
        if not os.path.exists(path) or b"SIL Open Font License" not in open(path, "rb").read():
            fails.append("%s is missing or is not the OFL" % name)
    for f in fails:
        print("check_fonts: " + f)
    if not fails:
        print("check_fonts: %d fonts as recorded, families and the HUD face as the game needs"
              % len(FACES))
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main())
