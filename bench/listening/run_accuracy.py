#!/usr/bin/env python3
"""The accuracy run of scripture listening, through veltrane_listen.

Each voice's clips of make_set.py are joined into one recording, two
reference-free lines before each reference, as a preacher would speak them.
The tool listens to it like the panel; this script then tells, per voice and
per part (seen, unseen), from its offers:

- references right: a reference clip whose reference was shown, that is
  offered and not replaced by another offer within the 1.2 s delay; apart for
  references said alone and inside running speech;
- wrong references: another reference shown for a spoken one;
- false references: a reference shown during reference-free speech, per
  10 minutes of it;
- how long after the end of the speech the right offer came.

With --train every voice first reads the studio's training sentences
(veltrane_listen --prompts, never a test sentence) and is trained on them
(--train); its recording is then heard with its training (--voice).

Run from a build:  bench/listening/run_accuracy.py --build build [--train]
(--parts seen to tune; --voices to pick voices; --jobs to use more cores).
"""

import argparse
import collections
import concurrent.futures
import json
import os
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_set  # noqa: E402

OFFER_DELAY = 1.2
# An offer belongs to the clip it falls in, or to the one before when it comes
# in the pause after it.
LATE_ALLOWANCE = 1.5


def sessions(clips, parts, voices):
    by_voice = collections.defaultdict(list)
    for clip in clips:
        if clip["part"] in parts and (not voices or clip["voice"] in voices):
            by_voice[(clip["part"], clip["voice"])].append(clip)
    ordered = {}
    for key, voice_clips in by_voice.items():
        spoken = [c for c in voice_clips if c["ref"]]
        plain = [c for c in voice_clips if not c["ref"]]
        order, s = [], 0
        for clip in spoken:
            order += plain[s:s + 2] + [clip]
            s += 2
        ordered[key] = order + plain[s:]
    return ordered


def shown_offers(offers):
    """Offers that stood for the whole delay, as the listen page gets them."""
    shown = []
    for i, offer in enumerate(offers):
        later = offers[i + 1]["atSeconds"] if i + 1 < len(offers) else float("inf")
        if later - offer["atSeconds"] >= OFFER_DELAY:
            shown.append(offer)
    return shown


def score(order, offers, heard):
    starts, t = [], 0.0
    for clip in order:
        starts.append(t)
        t += clip["duration"]
    shown = shown_offers(offers)
    counts, latencies, notes, claimed = collections.Counter(), [], [], set()
    for clip, start in zip(order, starts):
        if not clip["ref"]:
            continue
        end = start + clip["duration"] + LATE_ALLOWANCE
        counts[clip["kind"] + " said"] += 1
        hits = [o for o in shown if start <= o["atSeconds"] < end and o["ref"] == clip["ref"]]
        if hits:
            counts[clip["kind"]] += 1
            claimed.update(id(o) for o in hits)
            first = next(o for o in offers if start <= o["atSeconds"] < end and o["ref"] == clip["ref"])
            latencies.append(first["atSeconds"] - (start + clip["speechEnd"]))
        else:
            words = " | ".join(h["words"] for h in heard if start <= h["atSeconds"] < end)
            notes.append(f"missed {clip['ref']!r}: {clip['text']!r}, heard {words!r}")
    for offer in shown:
        if id(offer) in claimed:
            continue
        during = any(c["ref"] and s <= offer["atSeconds"] < s + c["duration"] + LATE_ALLOWANCE
                     for c, s in zip(order, starts))
        kind = "wrong" if during else "false"
        counts[kind] += 1
        notes.append(f"{kind} {offer['ref']!r} at {offer['atSeconds']} s: {offer['transcript']!r}")
    minutes = sum(c["duration"] for c in order if not c["ref"]) / 60
    return counts, latencies, minutes, notes


def train(listen, work, voice_name):
    """The voice's training from the studio's sentences; its folder."""
    prompts = subprocess.run([listen, "--prompts"], capture_output=True, text=True,
                             check=True).stdout.splitlines()
    voice = make_set.voice_of(voice_name)
    clips = os.path.join(work, "training", voice_name)
    os.makedirs(clips, exist_ok=True)
    for i, prompt in enumerate(prompts):
        path = make_set.clip(os.path.join(work, "training"), voice, prompt)
        name = os.path.join(clips, f"p{i:02d}")
        if not os.path.exists(name + ".wav"):
            os.symlink(path, name + ".wav")
        with open(name + ".txt", "w", encoding="utf-8") as f:
            f.write(prompt)
    profile = os.path.join(work, "profiles", voice_name)
    # A training that is not kept leaves the folder as it was: start from none.
    shutil.rmtree(profile, ignore_errors=True)
    run = subprocess.run(["nice", "-n", "10", listen, "--train", profile, clips],
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"training {voice_name} failed: {run.stderr}")
    lines = [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]
    said = sum(line.get("says", False) for line in lines if "clip" in line)
    kept = any(line.get("kept", False) for line in lines if "profile" in line)
    return (profile if kept else None), said, len(prompts)


def listen_to(listen, work, key, order, profile):
    recording = os.path.join(work, f"session-{key[0]}-{key[1]}.wav")
    if not os.path.exists(recording):
        subprocess.run(["sox"] + [os.path.join(work, c["file"]) for c in order] + [recording],
                       check=True)
    command = ["nice", "-n", "10", listen] + (["--voice", profile] if profile else []) + [recording]
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"veltrane_listen failed on {recording}: {run.stderr}")
    offers = [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]
    heard = []
    for line in run.stderr.splitlines():
        if line.startswith("heard "):
            at, _, words = line[len("heard "):].partition(": ")
            heard.append({"atSeconds": float(at), "words": words})
    return offers, heard


def percent(counts, kind):
    said = counts[kind + " said"]
    return f"{counts[kind]:3d}/{said:3d} ({100 * counts[kind] / said:3.0f} %)" if said else "   -    "


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder")
    parser.add_argument("--work", default="/tmp/veltrane-listening-bench",
                        help="clips and recordings go here")
    parser.add_argument("--parts", default="seen,unseen,variety")
    parser.add_argument("--voices", default="", help="comma-separated voice names; all when empty")
    parser.add_argument("--train", action="store_true", help="hear each voice with its training")
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("-v", "--verbose", action="store_true", help="list every miss, with what was heard there")
    args = parser.parse_args()
    listen = os.path.join(args.build, "studio", "veltrane_listen")
    subprocess.run([sys.executable, os.path.join(HERE, "make_set.py"), "--out", args.work],
                   check=True)
    with open(os.path.join(args.work, "manifest.json"), encoding="utf-8") as f:
        clips = json.load(f)
    ordered = sessions(clips, args.parts.split(","), [v for v in args.voices.split(",") if v])

    def one(key):
        profile = None
        trained = ""
        if args.train and key[0] != "variety":
            profile, said, total = train(listen, args.work, key[1])
            trained = f" (trained on {said}/{total}{'' if profile else ', not kept'})"
        return key, *listen_to(listen, args.work, key, ordered[key], profile), trained

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = sorted(pool.map(one, ordered))
    totals = collections.defaultdict(collections.Counter)
    total_latencies = collections.defaultdict(list)
    total_minutes = collections.Counter()
    for key, offers, heard, trained in results:
        counts, latencies, minutes, notes = score(ordered[key], offers, heard)
        for group in (f"{key[0]} {key[1].split('-')[0]}", key[0]):
            totals[group].update(counts)
            total_latencies[group] += latencies
            total_minutes[group] += minutes
        print(f"{key[0]:8s} {key[1]:26s} references {percent(counts, 'ref')}  in speech "
              f"{percent(counts, 'running')}  wrong {counts['wrong']:2d}  false {counts['false']:2d} "
              f"in {minutes:4.1f} min{trained}")
        if args.verbose:
            for note in notes:
                print("    " + note)
    for group in sorted(totals):
        counts, latencies = totals[group], total_latencies[group]
        minutes = total_minutes[group]
        median = statistics.median(latencies) if latencies else 0
        p90 = sorted(latencies)[int(0.9 * len(latencies))] if latencies else 0
        print(f"== {group:16s} references {percent(counts, 'ref')}  in speech "
              f"{percent(counts, 'running')}  wrong {counts['wrong']}  false {counts['false']} in "
              f"{minutes:.1f} min ({10 * counts['false'] / max(minutes, 0.1):.2f} per 10 min)  "
              f"offer after speech: median {median:.2f} s, 90 % {p90:.2f} s")


if __name__ == "__main__":
    main()
