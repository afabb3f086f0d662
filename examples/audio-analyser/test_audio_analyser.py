#!/usr/bin/python3
"""End-to-end test of the assembled Audio Analyser bundle, started through its
launcher: tones made by real encoders in several formats, the report checked
against what was encoded, the PCM fingerprint against an independent decode,
the bundle copied to a path with spaces, and a bundle without its runtime.

usage: test_audio_analyser.py BUNDLE SALT   (SALT as the build's C initialiser, e.g. 0x4B,0x73,0x1D,0xA2)
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUNDLE = os.path.abspath(sys.argv[1])
SALT = bytes(int(b, 16) for b in sys.argv[2].split(","))
RATE = 44100
SECONDS = 2
TONE_HZ = 440


# In a cross build the launcher runs through the target's emulator.
RUNNER = [os.environ["LAYER_TARGET_RUNNER"]] if os.environ.get("LAYER_TARGET_RUNNER") else []


def run(bundle, input_file, output_folder):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["AUDIO_ANALYSER_INPUT"] = input_file or ""
    env["AUDIO_ANALYSER_OUTPUT"] = output_folder
    env["HOME"] = output_folder  # keeps user overrides and folders out of the real home
    return subprocess.run([*RUNNER, os.path.join(bundle, "Contents", "MacOS", "launcher")], env=env, capture_output=True,
                          text=True, timeout=300)


def report(stdout):
    fields = {}
    label = None
    for line in stdout.splitlines():
        m = re.match(r"^(\w[\w ]*):\s+(.*)$", line)
        if m:
            label = m.group(1)
            fields[label] = m.group(2)
        elif label and line.strip():
            fields[label] += "\n" + line.strip()
    return fields


class AudioAnalyserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="analyser test ")
        tone = os.path.join(cls.folder, "tone.wav")
        subprocess.run(["sox", "-n", "-r", str(RATE), "-b", "16", "-c", "2", tone, "synth", str(SECONDS), "sine",
                        str(TONE_HZ), "gain", "-n", "-6"], check=True)
        cls.files = {"wav": tone}
        encoders = {
            "flac": ["flac", "--silent", "-f", "-o", "{out}", "{in}"],
            "mp3": ["lame", "--quiet", "-b", "128", "{in}", "{out}"],
            "m4a": ["ffmpeg", "-v", "quiet", "-y", "-i", "{in}", "-c:a", "aac", "-b:a", "128k", "{out}"],
            "aiff": ["sox", "{in}", "{out}"],
        }
        for ext, command in encoders.items():
            out = os.path.join(cls.folder, "tone." + ext)
            subprocess.run([a.format(**{"in": tone, "out": out}) for a in command], check=True)
            cls.files[ext] = out

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def analyse(self, ext, bundle=BUNDLE):
        result = run(bundle, self.files[ext], os.path.join(self.folder, "out-" + ext))
        self.assertEqual(result.returncode, 0, result.stderr)
        return report(result.stdout)

    def test_report_of_each_format(self):
        for ext in ["wav", "flac", "aiff", "mp3", "m4a"]:
            with self.subTest(ext):
                r = self.analyse(ext)
                self.assertIn("44100 Hz, 2 channels", r["Format"])
                seconds = float(r["Duration"].split()[0])
                # Lossy encoders add a few frames of delay and padding.
                self.assertAlmostEqual(seconds, SECONDS, delta=0.1 if ext in ("mp3", "m4a") else 1e-9)
                hz = float(r["Fundamental"].split()[0])
                self.assertAlmostEqual(hz, TONE_HZ, delta=3)
                self.assertIn("A4", r["Fundamental"])
                self.assertTrue(os.path.getsize(r["Spectrogram"]) > 0)
                self.assertTrue(r["Spectrogram"].endswith(".png"))

    def test_fingerprint_matches_an_independent_decode(self):
        pcm = subprocess.run(["ffmpeg", "-v", "quiet", "-i", self.files["flac"], "-f", "s16le", "-"],
                             check=True, capture_output=True).stdout
        expected = hashlib.md5(SALT + pcm).hexdigest()
        self.assertEqual(self.analyse("flac")["Fingerprint"], expected)
        self.assertEqual(self.analyse("wav")["Fingerprint"], expected)

    def test_sample_without_an_argument(self):
        result = run(BUNDLE, None, os.path.join(self.folder, "out-sample"))
        self.assertEqual(result.returncode, 0, result.stderr)
        r = report(result.stdout)
        self.assertTrue(r["File"].endswith("sample.flac"))
        self.assertAlmostEqual(float(r["Fundamental"].split()[0]), 220, delta=3)

    def test_bundle_in_a_path_with_spaces(self):
        copy = os.path.join(self.folder, "Apps With Spaces", "Audio Analyser.app")
        shutil.copytree(BUNDLE, copy, symlinks=True)
        r = self.analyse("wav", bundle=copy)
        self.assertIn("44100 Hz", r["Format"])

    def test_bundle_without_its_runtime_shows_the_launch_error(self):
        copy = os.path.join(self.folder, "Broken.app")
        shutil.copytree(BUNDLE, copy, symlinks=True)
        shutil.rmtree(os.path.join(copy, "Contents", "PlugIns", "runtime"))
        result = run(copy, self.files["wav"], os.path.join(self.folder, "out-broken"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("Audio Analyser cannot start: its Java runtime is missing or damaged.", result.stderr)
        self.assertEqual(result.stdout, "")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
