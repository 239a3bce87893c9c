#!/usr/bin/python3
"""Synthesises the game's built-in sound effects into assets/sounds/.

    tools/make_sounds.py            write assets/sounds/*.wav
    tools/make_sounds.py --out DIR  write them somewhere else
    tools/make_sounds.py --check    regenerate into a temporary folder and compare
                                    byte for byte with the committed files

Every file is mono 16-bit PCM with a plain 44-byte header, so the same files
also pass the stricter check that player overrides and pack sounds go through.

The bytes must come out the same on every x86-64 machine. Library sin/exp and
NumPy's SIMD transcendental loops may differ in the last bit between
processors, so the signal path uses only +, -, *, /, floor and ldexp (each
correctly rounded) and our own polynomial sine and exponential. Noise comes from
a counter-based integer hash rather than a library generator. Recursive filters
run as plain Python loops, one rounding per operation.
"""

import os
import struct
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
OUT_DIR = os.path.join(ROOT, "assets", "sounds")

PI = 3.141592653589793
TWO_PI = 6.283185307179586
HALF_PI = 1.5707963267948966
LN2 = 0.6931471805599453
INV_LN2 = 1.4426950408889634


# --------------------------------------------------------------------------
# Deterministic maths
# --------------------------------------------------------------------------

def dsin(x):
    """sin(x) from a Taylor polynomial on [-pi/2, pi/2]; error below 1e-12."""
    x = np.asarray(x, dtype=np.float64)
    k = np.floor(x * (1.0 / TWO_PI) + 0.5)
    r = x - k * TWO_PI
    r = np.where(r > HALF_PI, PI - r, r)
    r = np.where(r < -HALF_PI, -PI - r, r)
    r2 = r * r
    return r - r * r2 * _sin_tail(r2)


def _sin_tail(r2):
    # (sin r - r) / (-r^3) = 1/3! - r^2/5! + r^4/7! - ... up to r^12/15!
    coeffs = (1.0 / 6.0, -1.0 / 120.0, 1.0 / 5040.0, -1.0 / 362880.0,
              1.0 / 39916800.0, -1.0 / 6227020800.0, 1.0 / 1307674368000.0)
    p = np.full_like(r2, coeffs[-1])
    for c in reversed(coeffs[:-1]):
        p = p * r2
        p = p + c
    return p


def dexp(x):
    """exp(x) by splitting off powers of two; relative error below 1e-15."""
    x = np.clip(np.asarray(x, dtype=np.float64), -700.0, 700.0)
    n = np.floor(x * INV_LN2 + 0.5)
    r = x - n * LN2
    p = np.full_like(r, 1.0 / 6227020800.0)               # 1/13!
    for k in range(12, -1, -1):
        p = p * r
        p = p + 1.0 / _fact(k)
    return np.ldexp(p, n.astype(np.int64))


def _fact(k):
    f = 1.0
    for i in range(2, k + 1):
        f *= i
    return f


def dsin1(x):
    return float(dsin(np.array([x]))[0])


def dexp1(x):
    return float(dexp(np.array([x]))[0])


def midi_hz(m):
    return 440.0 * dexp1((m - 69) * (LN2 / 12.0))


# --------------------------------------------------------------------------
# Noise: splitmix64 of a counter, so every stream is fixed by its seed
# --------------------------------------------------------------------------

_M1 = np.uint64(0xBF58476D1CE4E5B9)
_M2 = np.uint64(0x94D049BB133111EB)
_GOLD = 0x9E3779B97F4A7C15


class Rng:
    def __init__(self, seed):
        self.base = (seed * _GOLD) & 0xFFFFFFFFFFFFFFFF
        self.count = 0

    def uniform(self, n):
        """n values in [0, 1)."""
        idx = np.arange(self.count, self.count + n, dtype=np.uint64)
        self.count += n
        z = idx * np.uint64(_GOLD) + np.uint64(self.base)
        z = (z ^ (z >> np.uint64(30))) * _M1
        z = (z ^ (z >> np.uint64(27))) * _M2
        z = z ^ (z >> np.uint64(31))
        return (z >> np.uint64(11)).astype(np.float64) * (1.0 / 9007199254740992.0)

    def noise(self, n):
        return self.uniform(n) * 2.0 - 1.0

    def one(self, lo=0.0, hi=1.0):
        return lo + (hi - lo) * float(self.uniform(1)[0])


# --------------------------------------------------------------------------
# Building blocks
# --------------------------------------------------------------------------

def frames(sr, seconds):
    return int(round(sr * seconds))


def timeline(sr, n):
    return np.arange(n, dtype=np.float64) * (1.0 / sr)


def decay(t, tau):
    return dexp(-t * (1.0 / tau))


def attack(t, seconds):
    """Half-cosine rise from 0 to 1 over the given time."""
    a = np.clip(t * (1.0 / seconds), 0.0, 1.0)
    return 0.5 - 0.5 * dsin((a + 0.5) * PI)   # sin(pi a + pi/2) = cos(pi a)


def fade_out(x, sr, seconds):
    n = min(len(x), frames(sr, seconds))
    if n > 0:
        ramp = attack(timeline(sr, n)[::-1], n / sr)
        x = x.copy()
        x[len(x) - n:] = x[len(x) - n:] * ramp
    return x


def place(dst, src, at):
    """Mix src into dst starting at frame at (clipped to dst)."""
    if at >= len(dst):
        return
    m = min(len(src), len(dst) - at)
    dst[at:at + m] = dst[at:at + m] + src[:m]


def mix(*parts):
    """Sum signals of different lengths."""
    out = np.zeros(max(len(p) for p in parts))
    for p in parts:
        out[:len(p)] = out[:len(p)] + p
    return out


def tone(sr, n, hz, tau, amp=1.0, phase=0.0, att=0.0008):
    t = timeline(sr, n)
    s = dsin(t * (TWO_PI * hz) + phase) * decay(t, tau)
    if att > 0:
        s = s * attack(t, att)
    return s * amp


def modes(sr, n, parts, att=0.0005):
    """A struck body: a sum of decaying partials (hz, amp, tau)."""
    out = np.zeros(n)
    for i, (hz, amp, tau) in enumerate(parts):
        if hz < sr * 0.45:
            out = out + tone(sr, n, hz, tau, amp, phase=0.37 * i, att=att)
    return out


def glide(sr, hz):
    """A sine whose frequency follows the array hz."""
    ph = np.cumsum(hz * (TWO_PI / sr))
    return dsin(ph)


def lowpass(x, sr, hz, stages=1):
    a = 1.0 - dexp1(-TWO_PI * hz / sr)
    y = np.asarray(x, dtype=np.float64).tolist()
    for _ in range(stages):
        s = 0.0
        for i, v in enumerate(y):
            s = s + a * (v - s)
            y[i] = s
    return np.array(y)


def highpass(x, sr, hz):
    return x - lowpass(x, sr, hz)


def biquad(x, b0, b1, b2, a1, a2, state=None):
    x1 = x2 = y1 = y2 = 0.0
    if state is not None:
        x1, x2, y1, y2 = state
    out = [0.0] * len(x)
    for i, v in enumerate(x.tolist()):
        y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1 = x1, v
        y2, y1 = y1, y
        out[i] = y
    return np.array(out), (x1, x2, y1, y2)


def bandpass_coeffs(sr, hz, q):
    w = TWO_PI * hz / sr
    sw, cw = dsin1(w), dsin1(w + HALF_PI)
    alpha = sw / (2.0 * q)
    a0 = 1.0 + alpha
    return (alpha / a0, 0.0, -alpha / a0, -2.0 * cw / a0, (1.0 - alpha) / a0)


def bandpass(x, sr, hz, q):
    return biquad(x, *bandpass_coeffs(sr, hz, q))[0]


def sweep_filter(x, sr, hz, q=0.7, mode="lp"):
    """State-variable filter with a per-sample cutoff (array hz)."""
    f = 2.0 * dsin(np.minimum(hz, sr * 0.16) * (PI / sr))
    damp = 1.0 / q
    lo = bp = 0.0
    out = [0.0] * len(x)
    for i, (v, fi) in enumerate(zip(x.tolist(), f.tolist())):
        lo = lo + fi * bp
        hi = v - lo - damp * bp
        bp = bp + fi * hi
        out[i] = lo if mode == "lp" else (bp if mode == "bp" else hi)
    return np.array(out)


def grains(sr, n, rng, count, mean_gap, make, start=0.0):
    """Scatter count short events whose gaps grow like a dying rattle."""
    out = np.zeros(n)
    t = start
    for k in range(count):
        u = rng.one(0.02, 1.0)
        t += mean_gap * (1.0 + k * 0.08) * u
        at = frames(sr, t)
        if at >= n:
            break
        place(out, make(k, t), at)
    return out


def ping(sr, hz, tau, amp, rng):
    n = frames(sr, tau * 6.0)
    return tone(sr, n, hz, tau, amp, phase=rng.one(0.0, TWO_PI), att=0.0003)


def crunch(sr, rng, hz, seconds, amp, q=2.0):
    n = max(8, frames(sr, seconds))
    t = timeline(sr, n)
    g = bandpass(rng.noise(n), sr, hz, q) * decay(t, seconds / 4.0)
    return g * attack(t, 0.0006) * amp


def reverb(x, sr, amount, size=1.0):
    """A small room (four damped combs, two allpasses), cut at the sound's length."""
    n = len(x)
    src = x
    scale = sr / 22050.0
    wet = np.zeros(n)
    for d, g in ((1117, 0.72), (1277, 0.70), (1361, 0.69), (1499, 0.67)):
        d = max(2, int(d * size * scale))
        buf = src.tolist()
        y = [0.0] * n
        lp = 0.0
        for i in range(n):
            fb = y[i - d] if i >= d else 0.0
            lp = lp + 0.45 * (fb - lp)
            y[i] = buf[i] + g * lp
        wet = wet + np.array(y)
    for d in (225, 556):
        d = max(2, int(d * scale))
        buf = wet.tolist()
        y = [0.0] * n
        for i in range(n):
            xd = buf[i - d] if i >= d else 0.0
            yd = y[i - d] if i >= d else 0.0
            y[i] = -0.5 * buf[i] + xd + 0.5 * yd
        wet = np.array(y)
    return src + wet * (amount * 0.25)


def normalise(x, peak):
    m = float(np.max(np.abs(x)))
    return x * (peak / m) if m > 0 else x


def finish(x, sr, peak, tail=0.008):
    # A third of a millisecond of rise keeps even the sharpest hit off a bare step.
    x = x * attack(timeline(sr, len(x)), 0.0003)
    x = fade_out(x, sr, tail)
    return normalise(x, peak)


# --------------------------------------------------------------------------
# The sounds
# --------------------------------------------------------------------------

def snd_thrust():
    """Engine puff: a rumble that fuses into a roar when fired every 55 ms.

    The noise is filtered circularly and the envelope returns to its floor
    exactly at the last frame, so a looped copy runs on without a click."""
    sr, n = 11025, 3166
    rng = Rng(101)
    t = timeline(sr, n)
    raw = rng.noise(n)

    def circular(fn):
        y = fn(np.concatenate([raw, raw]))
        return y[n:]

    rumble = circular(lambda v: lowpass(v, sr, 520.0, stages=2))
    growl = circular(lambda v: bandpass(v, sr, 95.0, 1.6))
    body = circular(lambda v: bandpass(v, sr, 240.0, 1.1))
    hiss = circular(lambda v: highpass(lowpass(v, sr, 3200.0), sr, 1400.0))
    rumble = normalise(rumble, 1.0)
    growl = normalise(growl, 1.0)
    body = normalise(body, 1.0)
    hiss = normalise(hiss, 1.0)
    end = dexp1(-(n / sr) / 0.075)
    puff = (decay(t, 0.075) - end) * (1.0 / (1.0 - end))
    puff = puff * attack(t, 0.005)
    env = 0.32 + 0.68 * puff
    hiss_env = 0.05 + 0.95 * puff * decay(t, 0.03)
    x = (rumble * 0.9 + growl * 0.8 + body * 0.5) * env + hiss * 0.22 * hiss_env
    return sr, normalise(x, 0.18)


def snd_start():
    """Power-up: a rising whoosh and glide that lands on a bright chord."""
    sr = 22050
    n = frames(sr, 0.85)
    rng = Rng(103)
    t = timeline(sr, n)
    rise = np.clip(t / 0.36, 0.0, 1.0)
    cut = 300.0 + 4200.0 * rise * rise
    whoosh = sweep_filter(rng.noise(n), sr, cut, q=1.8, mode="bp")
    whoosh = whoosh * attack(t, 0.3) * decay(np.maximum(t - 0.36, 0.0), 0.08)
    hz = 146.83 * dexp(rise * (LN2 * 1.5))
    ph = np.cumsum(hz * (TWO_PI / sr))
    saw = dsin(ph) + dsin(ph * 2.0) * 0.45 + dsin(ph * 3.0) * 0.22 + dsin(ph * 4.0) * 0.1
    saw = saw * attack(t, 0.05) * decay(np.maximum(t - 0.34, 0.0), 0.05)
    chord = np.zeros(n)
    for m, a in ((62, 0.7), (69, 0.6), (74, 0.55), (78, 0.35), (81, 0.3)):
        hzm = midi_hz(m)
        c = tone(sr, n - frames(sr, 0.36), hzm, 0.32, a, att=0.004)
        c = c + tone(sr, n - frames(sr, 0.36), hzm * 2.0, 0.12, a * 0.25, att=0.004)
        place(chord, c, frames(sr, 0.36))
    x = whoosh * 0.3 + saw * 0.35 + chord * 0.7
    x = reverb(x, sr, 0.6)
    return sr, finish(x, sr, 0.66, tail=0.04)


def snd_knock():
    """A hard body knocking on rock: woody-plastic thunk."""
    sr = 22050
    n = frames(sr, 0.2)
    rng = Rng(104)
    t = timeline(sr, n)
    body = modes(sr, n, [(185.0, 1.0, 0.045), (468.0, 0.55, 0.03),
                         (1130.0, 0.3, 0.014), (2270.0, 0.16, 0.007)])
    slap = bandpass(rng.noise(n), sr, 950.0, 1.2) * decay(t, 0.011)
    click = highpass(rng.noise(n), sr, 3000.0) * decay(t, 0.0015)
    x = body + slap * 0.9 + click * 0.4
    return sr, finish(x * attack(t, 0.0004), sr, 0.7, tail=0.02)


def snd_couple():
    """The grapple latching on: two quick metallic clicks, a catch and a seat."""
    sr = 11025
    n = frames(sr, 0.16)
    rng = Rng(105)
    t = timeline(sr, n)
    x = np.zeros(n)
    c1 = modes(sr, n, [(2180.0, 0.8, 0.018), (3330.0, 0.5, 0.012), (4120.0, 0.3, 0.008)])
    c1 = c1 + highpass(rng.noise(n), sr, 2500.0) * decay(t, 0.002) * 0.8
    place(x, c1, 0)
    c2 = modes(sr, n, [(310.0, 0.8, 0.025), (1390.0, 0.7, 0.02), (2640.0, 0.45, 0.014)])
    c2 = c2 + bandpass(rng.noise(n), sr, 1800.0, 1.5) * decay(t, 0.004) * 0.9
    place(x, c2, frames(sr, 0.034))
    return sr, finish(x, sr, 0.62, tail=0.015)


def snd_uncouple():
    """The rod let go: a sharp release click and a short pneumatic sigh."""
    sr = 11025
    n = frames(sr, 0.2)
    rng = Rng(106)
    t = timeline(sr, n)
    click = modes(sr, n, [(2520.0, 0.8, 0.01), (3880.0, 0.5, 0.007), (230.0, 0.5, 0.02)])
    click = click + highpass(rng.noise(n), sr, 2000.0) * decay(t, 0.0018) * 0.7
    cut = 3000.0 - 1800.0 * np.clip(t / 0.17, 0.0, 1.0)
    sigh = sweep_filter(rng.noise(n), sr, cut, q=2.5, mode="bp")
    sigh = sigh * attack(np.maximum(t - 0.012, 0.0), 0.01) * decay(t, 0.06)
    x = click + normalise(sigh, 1.0) * 0.45
    return sr, finish(x, sr, 0.58, tail=0.02)


def snd_smash():
    """A hard thing shattering: crack, thump and a shower of glassy shards."""
    sr = 22050
    n = frames(sr, 0.75)
    rng = Rng(107)
    t = timeline(sr, n)
    crack = highpass(rng.noise(n), sr, 700.0) * decay(t, 0.03)
    thump = modes(sr, n, [(88.0, 1.0, 0.08), (176.0, 0.4, 0.05)])
    tailn = lowpass(rng.noise(n), sr, 2500.0) * decay(t, 0.16)

    def shard(k, at):
        fade = dexp1(-at / 0.22)
        hz = rng.one(1800.0, 7200.0)
        return mix(ping(sr, hz, rng.one(0.008, 0.035), fade, rng),
                   crunch(sr, rng, hz * 0.7, 0.01, fade * 0.6))

    shards = grains(sr, n, rng, 70, 0.009, shard, start=0.004)
    x = crack * 0.9 + thump * 0.8 + tailn * 0.35 + shards * 0.45
    x = reverb(x, sr, 0.5, size=0.8)
    return sr, finish(x[:n], sr, 0.74, tail=0.05)


def snd_vent_hiss():
    """A vent about to blow: steam hiss swelling, with a nervous sputter."""
    sr = 22050
    n = frames(sr, 0.7)
    rng = Rng(108)
    t = timeline(sr, n)
    cut = 2400.0 + 2600.0 * np.clip(t / 0.62, 0.0, 1.0)
    hiss = sweep_filter(highpass(rng.noise(n), sr, 1200.0), sr, cut, q=1.2, mode="bp")
    flutter = lowpass(rng.noise(n), sr, 25.0, stages=2)
    flutter = 0.75 + 0.25 * normalise(flutter, 1.0)
    swell = t / 0.7
    swell = 0.15 + 0.85 * swell * swell
    x = normalise(hiss, 1.0) * flutter * swell * attack(t, 0.04)
    return sr, finish(x, sr, 0.55, tail=0.06)


def snd_vent_blast():
    """The vent blowing: a boom and a roar that darkens as it dies."""
    sr = 22050
    n = frames(sr, 1.0)
    rng = Rng(109)
    t = timeline(sr, n)
    hz = 58.0 + 62.0 * decay(t, 0.12)
    ph = np.cumsum(hz * (TWO_PI / sr))
    boom = (dsin(ph) + dsin(ph * 2.0) * 0.5 + dsin(ph * 3.0) * 0.2) * decay(t, 0.3) * attack(t, 0.006)
    cut = 350.0 + 5500.0 * decay(t, 0.16)
    roar = sweep_filter(rng.noise(n), sr, cut, q=0.8, mode="lp")
    roar = normalise(roar, 1.0) * attack(t, 0.012) * decay(t, 0.32)
    rumble = normalise(lowpass(rng.noise(n), sr, 160.0, stages=2), 1.0) * decay(t, 0.45)
    x = boom * 0.8 + roar * 1.0 + rumble * 0.5
    return sr, finish(x, sr, 0.8, tail=0.08)


def snd_snow_break():
    """A snow heap or ice body breaking up: a soft whump and a bed of crunch."""
    sr = 22050
    n = frames(sr, 0.7)
    rng = Rng(110)
    t = timeline(sr, n)
    whump = normalise(lowpass(rng.noise(n), sr, 500.0, stages=2), 1.0) * decay(t, 0.07)
    whump = whump * attack(t, 0.004)

    def grain(k, at):
        fade = dexp1(-at / 0.25)
        return crunch(sr, rng, rng.one(1400.0, 5200.0), rng.one(0.004, 0.012),
                      fade * rng.one(0.4, 1.0), q=1.4)

    bed = grains(sr, n, rng, 150, 0.0035, grain)

    def tinkle(k, at):
        return ping(sr, rng.one(3200.0, 6400.0), rng.one(0.02, 0.05),
                    0.5 * dexp1(-at / 0.3), rng)

    ice = grains(sr, n, rng, 9, 0.035, tinkle, start=0.02)
    x = whump * 0.7 + bed * 0.9 + ice * 0.25
    return sr, finish(x, sr, 0.6, tail=0.05)


def snd_snow_thud():
    """Landing in snow: muffled, with a little crunch."""
    sr = 22050
    n = frames(sr, 0.18)
    rng = Rng(111)
    t = timeline(sr, n)
    thud = normalise(lowpass(rng.noise(n), sr, 380.0, stages=2), 1.0) * decay(t, 0.04)
    low = tone(sr, n, 105.0, 0.035, 0.4, att=0.003)

    def grain(k, at):
        return crunch(sr, rng, rng.one(1200.0, 3500.0), rng.one(0.004, 0.01),
                      dexp1(-at / 0.04) * 0.5, q=1.3)

    bed = grains(sr, n, rng, 14, 0.005, grain)
    x = (thud + low) * attack(t, 0.003) + bed * 0.6
    return sr, finish(x, sr, 0.6, tail=0.02)


# Mode ratios of a free bar: what a struck pipe, plate or barrel rim rings at.
BAR = (1.0, 2.756, 5.404, 8.933)


def clang(sr, n, f0, tau0, amp=1.0, detune=1.013):
    parts = []
    for i, r in enumerate(BAR):
        tau = tau0 / (1.0 + 0.9 * i)
        a = amp / (1.0 + 0.6 * i)
        parts.append((f0 * r, a, tau))
        parts.append((f0 * r * detune, a * 0.6, tau * 0.8))
    return modes(sr, n, parts, att=0.0003)


def snd_metal_knock():
    """Something metal struck: a clank with a ringing, beating tail."""
    sr = 22050
    n = frames(sr, 0.45)
    rng = Rng(112)
    t = timeline(sr, n)
    ring = clang(sr, n, 517.0, 0.22)
    clunk = tone(sr, n, 172.0, 0.03, 0.8, att=0.0005)
    hit = highpass(rng.noise(n), sr, 2500.0) * decay(t, 0.002)
    x = ring + clunk + hit * 0.7
    return sr, finish(x, sr, 0.7, tail=0.04)


def snd_metal_break():
    """Metal coming apart: a heavy clang, a crash and rattling scraps."""
    sr = 22050
    n = frames(sr, 0.85)
    rng = Rng(113)
    t = timeline(sr, n)
    big = clang(sr, n, 331.0, 0.35, detune=1.021)
    crash = highpass(rng.noise(n), sr, 1500.0) * decay(t, 0.05)
    crash = crash + bandpass(rng.noise(n), sr, 3600.0, 0.9) * decay(t, 0.12) * 0.6

    def scrap(k, at):
        m = frames(sr, 0.12)
        fade = dexp1(-at / 0.2)
        return clang(sr, m, rng.one(900.0, 2600.0), rng.one(0.02, 0.05), fade)

    scraps = grains(sr, n, rng, 24, 0.022, scrap, start=0.03)
    x = big * 0.8 + crash * 0.6 + scraps * 0.45
    x = reverb(x, sr, 0.45, size=0.9)
    return sr, finish(x[:n], sr, 0.74, tail=0.06)


def snd_stone_knock():
    """Rock on rock: a dull thud with grit."""
    sr = 22050
    n = frames(sr, 0.2)
    rng = Rng(114)
    t = timeline(sr, n)
    body = modes(sr, n, [(108.0, 0.9, 0.045), (236.0, 0.8, 0.03), (412.0, 0.5, 0.018),
                         (781.0, 0.25, 0.01)])
    grit = lowpass(highpass(rng.noise(n), sr, 300.0), sr, 1900.0, stages=2)
    grit = normalise(grit, 1.0) * decay(t, 0.018)

    def tick(k, at):
        return crunch(sr, rng, rng.one(900.0, 2800.0), 0.004, dexp1(-at / 0.03) * 0.5, q=2.5)

    ticks = grains(sr, n, rng, 6, 0.008, tick, start=0.003)
    x = body + grit * 0.7 + ticks * 0.5
    return sr, finish(x * attack(t, 0.0006), sr, 0.7, tail=0.02)


def snd_stone_break():
    """Stone splitting: a deep crack, then gravel and a settling rumble."""
    sr = 22050
    n = frames(sr, 0.8)
    rng = Rng(115)
    t = timeline(sr, n)
    thud = modes(sr, n, [(68.0, 1.0, 0.09), (151.0, 0.6, 0.05), (297.0, 0.4, 0.03)])
    crack = bandpass(rng.noise(n), sr, 1300.0, 0.8) * decay(t, 0.025)
    rumble = normalise(lowpass(rng.noise(n), sr, 260.0, stages=2), 1.0) * decay(t, 0.25)

    def pebble(k, at):
        fade = dexp1(-at / 0.28)
        hz = rng.one(550.0, 2600.0)
        return mix(crunch(sr, rng, hz, rng.one(0.004, 0.012), fade, q=3.0),
                   ping(sr, hz * 0.5, 0.006, fade * 0.3, rng))

    gravel = grains(sr, n, rng, 90, 0.006, pebble, start=0.01)
    x = thud * 0.9 + crack * 0.8 + rumble * 0.45 + gravel * 0.6
    return sr, finish(x * attack(t, 0.0006), sr, 0.74, tail=0.06)


def bell(sr, n, hz, tau, amp):
    """A soft metallic chime: fundamental, octave, and a faint high shimmer."""
    return (tone(sr, n, hz, tau, amp, att=0.002)
            + tone(sr, n, hz * 2.0, tau * 0.5, amp * 0.35, att=0.002)
            + tone(sr, n, hz * 3.01, tau * 0.3, amp * 0.12, att=0.002)
            + tone(sr, n, hz * 4.2, tau * 0.18, amp * 0.08, att=0.002))


def snd_deliver():
    """The drum home: it is drawn in, then a rising D major arpeggio rings out."""
    sr = 22050
    n = frames(sr, 0.95)
    rng = Rng(116)
    t = timeline(sr, n)
    pull = glide(sr, 110.0 + 130.0 * np.clip(t / 0.2, 0.0, 1.0))
    pull = pull * attack(t, 0.02) * decay(t, 0.09) * 0.6
    swish = sweep_filter(rng.noise(n), sr, 800.0 + 3000.0 * np.clip(t / 0.25, 0.0, 1.0),
                         q=2.0, mode="bp")
    swish = normalise(swish, 1.0) * attack(t, 0.12) * decay(t, 0.09) * 0.18
    x = pull + swish
    for i, m in enumerate((62, 66, 69, 74)):
        at = 0.06 + 0.075 * i
        tau = 0.22 if i < 3 else 0.42
        place(x, bell(sr, n - frames(sr, at), midi_hz(m + 12), tau, 0.55), frames(sr, at))
    place(x, bell(sr, n - frames(sr, 0.285), midi_hz(81), 0.4, 0.22), frames(sr, 0.285))
    x = reverb(x, sr, 0.7)
    return sr, finish(x, sr, 0.7, tail=0.08)


def brass(sr, n, hz, amp, hold):
    """A short bright brass-like note: harmonics that open up and settle."""
    t = timeline(sr, n)
    out = np.zeros(n)
    for h in range(1, 9):
        if hz * h > sr * 0.45:
            break
        bright = 0.55 + 0.45 * decay(t, 0.05 * h)
        out = out + dsin(t * (TWO_PI * hz * h) + 0.2 * h) * (bright / h)
    env = attack(t, 0.018) * (0.75 + 0.25 * decay(t, 0.08))
    env = env * decay(np.maximum(t - hold, 0.0), 0.09)
    return out * env * amp


def snd_win():
    """A won run: a short fanfare onto a held, shimmering D major chord."""
    sr = 22050
    n = frames(sr, 1.6)
    rng = Rng(117)
    x = np.zeros(n)
    for at, m, hold in ((0.0, 69, 0.09), (0.13, 74, 0.09), (0.26, 78, 0.09)):
        place(x, brass(sr, frames(sr, 0.4), midi_hz(m), 0.5, hold), frames(sr, at))
    held = frames(sr, 0.39)
    for m, a in ((62, 0.35), (69, 0.3), (74, 0.35), (78, 0.25), (81, 0.4)):
        place(x, brass(sr, n - held, midi_hz(m), a, 0.75), held)
    for k in range(6):
        at = 0.42 + 0.11 * k
        m = (86, 90, 93, 98, 93, 98)[k]
        place(x, bell(sr, frames(sr, 0.6), midi_hz(m), 0.18, 0.12 * rng.one(0.7, 1.0)),
              frames(sr, at))
    x = reverb(x, sr, 0.65)
    return sr, finish(x, sr, 0.7, tail=0.15)


def snd_menu_move():
    """Cursor moved: a soft tick."""
    sr = 22050
    n = frames(sr, 0.05)
    rng = Rng(118)
    t = timeline(sr, n)
    x = tone(sr, n, 1568.0, 0.009, 1.0, att=0.0008) + tone(sr, n, 3136.0, 0.005, 0.25, att=0.0008)
    x = x + highpass(rng.noise(n), sr, 4000.0) * decay(t, 0.001) * 0.15
    return sr, finish(x, sr, 0.5, tail=0.01)


def snd_menu_select():
    """Choice taken: two rising blips, a fifth apart."""
    sr = 22050
    n = frames(sr, 0.16)
    x = np.zeros(n)
    for at, m in ((0.0, 86), (0.055, 93)):
        hz = midi_hz(m)
        m_n = n - frames(sr, at)
        b = tone(sr, m_n, hz, 0.035, 1.0, att=0.001) + tone(sr, m_n, hz * 3.0, 0.015, 0.18, att=0.001)
        place(x, b, frames(sr, at))
    return sr, finish(x, sr, 0.5, tail=0.015)


# name (the override file name too), resource, maker, rate the game expects (0 = free)
SOUNDS = [
    ("thrust", "IDR_THRUST", snd_thrust, 11025),
    ("start", "IDR_START", snd_start, 22050),
    ("knock", "IDR_BOUNCE", snd_knock, 22050),
    ("couple", "IDR_LINK", snd_couple, 11025),
    ("uncouple", "IDR_UNLINK", snd_uncouple, 11025),
    ("smash", "IDR_SMASH", snd_smash, 22050),
    ("vent-hiss", "IDR_VENTHISS", snd_vent_hiss, 22050),
    ("vent-blast", "IDR_VENTBLAST", snd_vent_blast, 22050),
    ("snow-break", "IDR_SNOWBREAK", snd_snow_break, 22050),
    ("snow-thud", "IDR_SNOWTHUD", snd_snow_thud, 22050),
    ("metal-knock", "IDR_METALKNOCK", snd_metal_knock, 22050),
    ("metal-break", "IDR_METALBREAK", snd_metal_break, 22050),
    ("stone-knock", "IDR_STONEKNOCK", snd_stone_knock, 22050),
    ("stone-break", "IDR_STONEBREAK", snd_stone_break, 22050),
    ("deliver", "IDR_DELIVER", snd_deliver, 22050),
    ("win", "IDR_WIN", snd_win, 22050),
    ("menu-move", "IDR_MENUMOVE", snd_menu_move, 22050),
    ("menu-select", "IDR_MENUSELECT", snd_menu_select, 22050),
]


# --------------------------------------------------------------------------
# Output and checks
# --------------------------------------------------------------------------

def wav_bytes(sr, x):
    q = np.clip(np.rint(x * 32767.0), -32767, 32767).astype("<i2").tobytes()
    head = b"RIFF" + struct.pack("<I", 36 + len(q)) + b"WAVE"
    head += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, sr, sr * 2, 2, 16)
    head += b"data" + struct.pack("<I", len(q))
    return head + q


def check_wave(name, data, want_rate):
    """The limits the game puts on a sound, plus our own for the built-in set."""
    problems = []
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE" or len(data) > 0x80000:
        problems.append("not a RIFF WAVE of at most 512 KiB")
    tag, ch, sr, _, block, bits = struct.unpack("<HHIIHH", data[20:36])
    size = struct.unpack("<I", data[40:44])[0]
    n = size // 2
    if (tag, ch, bits, block) != (1, 1, 16, 2) or data[36:40] != b"data":
        problems.append("not plain mono 16-bit PCM")
    if want_rate and sr != want_rate:
        problems.append("at %d Hz, not %d" % (sr, want_rate))
    if not 8000 <= sr <= 48000 or n == 0 or n / sr > 2.0:
        problems.append("outside 8000-48000 Hz or 2.0 s")
    s = np.frombuffer(data[44:44 + size], dtype="<i2").astype(np.float64) / 32768.0
    peak = float(np.max(np.abs(s)))
    if name == "thrust":
        if n != 3166:
            problems.append("%d frames, not 3166" % n)
        if not 5.0 * peak < 1.0:
            problems.append("peak %.4f, five copies would reach the rail" % peak)
        if abs(s[-1] - s[0]) > 0.02:
            problems.append("its ends do not meet, so a loop would click")
    if name == "deliver" and n / sr < 0.7:
        problems.append("%.3f s, shorter than 0.7 s" % (n / sr))
    return sr, n, peak, problems


def build(out_dir, verbose=True):
    os.makedirs(out_dir, exist_ok=True)
    bad = 0
    for name, res, maker, want in SOUNDS:
        sr, x = maker()
        data = wav_bytes(sr, x)
        with open(os.path.join(out_dir, name + ".wav"), "wb") as f:
            f.write(data)
        sr, n, peak, problems = check_wave(name, data, want)
        bad += len(problems)
        if verbose:
            print("%-15s %-12s %5d Hz %6d frames %.3f s peak %.3f%s" % (
                res, name + ".wav", sr, n, n / sr, peak,
                "" if not problems else "  PROBLEM: " + "; ".join(problems)))
    return bad


def main(argv):
    if "--check" in argv:
        with tempfile.TemporaryDirectory() as tmp:
            if build(tmp, verbose=False):
                print("make_sounds: a generated sound breaks its limits")
                return 1
            differ = []
            for name, _, _, _ in SOUNDS:
                a = os.path.join(tmp, name + ".wav")
                b = os.path.join(OUT_DIR, name + ".wav")
                with open(a, "rb") as fa:
                    da = fa.read()
                db = open(b, "rb").read() if os.path.exists(b) else None
                if da != db:
                    differ.append(name + ".wav")
            if differ:
                print("make_sounds: regenerated bytes differ from assets/sounds: " + ", ".join(differ))
                return 1
            print("make_sounds: all %d sounds regenerate byte for byte" % len(SOUNDS))
            return 0
    out = OUT_DIR
    if "--out" in argv:
        out = argv[argv.index("--out") + 1]
    return 1 if build(out) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
