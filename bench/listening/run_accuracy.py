#!/usr/bin/env python3
"""The accuracy run of scripture listening, through veltrane_listen.

For each synthesiser the clips of make_set.py are joined into one recording,
two sermon sentences before each reference, as a preacher would speak them,
so the recognizer adapts to the voice as it would in a service. The tool
listens to it like the panel; this script then tells, from its offers:

- references right: a reference clip whose reference was shown, that is
  offered and not replaced by another offer within the 1.2 s delay; also
  by voice, as each synthesiser takes turns between four;
- wrong references: another reference shown for a spoken one;
- false references: a reference shown during reference-free speech, per
  10 minutes of it;
- how long after the end of the speech the right offer came;
- the decoder's speed, as processor time per second of audio.

Run from a build:  bench/listening/run_accuracy.py --build build
(--engine flite or --engine espeak for one synthesiser: two runs side by side
finish sooner on a machine with cores to spare).
"""

import argparse
import collections
import json
import os
import resource
import statistics
import subprocess
import sys
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
OFFER_DELAY = 1.2
# An offer belongs to the clip it falls in, or to the one before when it comes
# in the pause after it.
LATE_ALLOWANCE = 1.5


def duration(path):
    with wave.open(path) as w:
        return w.getnframes() / w.getframerate()


def session(clips, engine, step):
    refs = [c for c in clips if c["ref"] and c["engine"] == engine][::step]
    sermon = [c for c in clips if not c["ref"] and c["engine"] == engine][::step]
    order, s = [], 0
    for ref in refs:
        order += sermon[s:s + 2] + [ref]
        s += 2
    return order + sermon[s:]


def shown_offers(offers):
    """Offers that stood for the whole delay, as the listen page gets them."""
    shown = []
    for i, offer in enumerate(offers):
        later = offers[i + 1]["atSeconds"] if i + 1 < len(offers) else float("inf")
        if later - offer["atSeconds"] >= OFFER_DELAY:
            shown.append(offer)
    return shown


def score(order, starts, offers):
    shown = shown_offers(offers)
    right, latencies, false = 0, [], []
    per_voice = collections.defaultdict(lambda: [0, 0])
    claimed = set()
    for clip, start in zip(order, starts):
        if not clip["ref"]:
            continue
        end = start + clip["duration"] + LATE_ALLOWANCE
        hits = [o for o in shown if start <= o["atSeconds"] < end and o["ref"] == clip["ref"]]
        per_voice[clip["voice"]][1] += 1
        if hits:
            right += 1
            per_voice[clip["voice"]][0] += 1
            claimed.update(id(o) for o in hits)
            first = next(o for o in offers if start <= o["atSeconds"] < end and o["ref"] == clip["ref"])
            latencies.append(first["atSeconds"] - (start + clip["speechEnd"]))
        else:
            print(f"  missed {clip['ref']!r} ({clip['voice']}): {clip['text']!r}", file=sys.stderr)
    wrong = []
    for offer in shown:
        if id(offer) in claimed:
            continue
        # A wrong reference for a spoken one is a miss; one heard in plain speech is false.
        during_reference = any(c["ref"] and start <= offer["atSeconds"] < start + c["duration"] + LATE_ALLOWANCE
                               for c, start in zip(order, starts))
        (wrong if during_reference else false).append(offer)
        kind = "wrong" if during_reference else "false"
        print(f"  {kind} {offer['ref']!r} at {offer['atSeconds']} s: {offer['transcript']!r}", file=sys.stderr)
    return right, latencies, false, wrong, len(offers) - len(shown), per_voice


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder")
    parser.add_argument("--work", default="/tmp/veltrane-listening-bench", help="clips and recordings go here")
    parser.add_argument("--step", type=int, default=1, help="take every n-th clip, for a quicker run")
    parser.add_argument("--engine", choices=("flite", "espeak"), action="append",
                        help="only this synthesiser's voices; both when not given")
    args = parser.parse_args()
    listen = os.path.join(args.build, "studio", "veltrane_listen")
    scripture = os.path.join(args.build, "tools", "veltrane_scripture", "veltrane_scripture")
    subprocess.run([sys.executable, os.path.join(HERE, "make_set.py"), "--scripture-tool", scripture,
                    "--out", args.work], check=True)
    with open(os.path.join(args.work, "manifest.json"), encoding="utf-8") as f:
        clips = json.load(f)
    for clip in clips:
        clip["duration"] = duration(os.path.join(args.work, clip["file"]))

    for engine in args.engine or ("flite", "espeak"):
        order = session(clips, engine, args.step)
        recording = os.path.join(args.work, f"session-{engine}-{args.step}.wav")
        subprocess.run(["sox"] + [os.path.join(args.work, c["file"]) for c in order] + [recording], check=True)
        starts, t = [], 0.0
        for clip in order:
            starts.append(t)
            t += clip["duration"]
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        run = subprocess.run([listen, recording], capture_output=True, text=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if run.returncode != 0:
            sys.exit(f"veltrane_listen failed: {run.stderr}")
        offers = [json.loads(line) for line in run.stdout.splitlines()]
        right, latencies, false, wrong, brief, per_voice = score(order, starts, offers)
        refs = sum(1 for c in order if c["ref"])
        plain_minutes = sum(c["duration"] for c in order if not c["ref"]) / 60
        cpu = (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)
        print(f"{engine}: {right}/{refs} references right ({100 * right / refs:.0f} %), {len(wrong)} wrong, "
              f"{len(false)} false in {plain_minutes:.1f} min of reference-free speech "
              f"({10 * len(false) / plain_minutes:.1f} per 10 min), {brief} offers replaced within the delay; "
              f"offer after end of speech: median {statistics.median(latencies):.2f} s, "
              f"max {max(latencies):.2f} s; {cpu / t:.2f} s of processor per second of audio")
        print("  by voice: " + ", ".join(f"{voice} {hit}/{n}" for voice, (hit, n) in sorted(per_voice.items())))


if __name__ == "__main__":
    main()
