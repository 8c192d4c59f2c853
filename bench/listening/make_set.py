#!/usr/bin/env python3
"""Speaks the accuracy set with flite and espeak-ng voices.

Every line of references.txt and sermon.txt becomes one 16 kHz mono WAV
per synthesiser, with a second of room before and after, as a microphone
would hear someone who pauses around a reference. manifest.json lists each
clip with its text, the reference the studio should offer (or none), and
where the speech ends, for the latency figure.
"""

import argparse
import json
import os
import struct
import subprocess
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
FLITE_VOICES = ["slt", "rms", "awb", "kal16"]
ESPEAK_VOICES = ["en-us", "en-us+m3", "en+f3", "en-us+m7"]
PAD_SECONDS = 1.0


def synthesise(engine, voice, text, path):
    with tempfile.NamedTemporaryFile(suffix=".wav") as raw:
        if engine == "flite":
            subprocess.run(["flite", "-voice", voice, "-t", text, "-o", raw.name], check=True)
        else:
            subprocess.run(["espeak-ng", "-v", voice, "-s", "165", "-w", raw.name, text], check=True)
        subprocess.run(["sox", raw.name, "-r", "16000", "-c", "1", "-b", "16", path,
                        "pad", str(PAD_SECONDS), str(PAD_SECONDS)], check=True)


def speech_end_seconds(path):
    with wave.open(path) as w:
        frames = w.readframes(w.getnframes())
        rate = w.getframerate()
    samples = struct.unpack(f"<{len(frames) // 2}h", frames)
    last = max((i for i, s in enumerate(samples) if abs(s) > 300), default=0)
    return round(last / rate, 3)


def expected_references(scripture_tool, lines):
    out = subprocess.run([scripture_tool, "spoken"], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, check=True).stdout
    return [json.loads(line) for line in out.splitlines()]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scripture-tool", required=True, help="the veltrane_scripture executable")
    parser.add_argument("--out", required=True, help="folder for the clips and manifest.json")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    def read(name):
        with open(os.path.join(HERE, name), encoding="utf-8") as f:
            return [line.strip() for line in f if line.strip()]

    references = read("references.txt")
    sermon = read("sermon.txt")
    expected = expected_references(args.scripture_tool, references) + [None] * len(sermon)
    clips = []
    for i, (text, ref) in enumerate(zip(references + sermon, expected)):
        kind = "ref" if ref else "sermon"
        for engine, voices in (("flite", FLITE_VOICES), ("espeak", ESPEAK_VOICES)):
            voice = voices[i % len(voices)]
            path = os.path.join(args.out, f"{kind}-{i:03d}-{engine}.wav")
            if not os.path.exists(path):
                synthesise(engine, voice, text, path)
            clips.append({"file": os.path.basename(path), "engine": engine, "voice": voice, "text": text,
                          "ref": ref, "speechEnd": speech_end_seconds(path)})
    with open(os.path.join(args.out, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump(clips, f, indent=1)
    print(f"{len(clips)} clips in {args.out}")


if __name__ == "__main__":
    main()
