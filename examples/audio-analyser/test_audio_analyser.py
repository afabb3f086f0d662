#!/usr/bin/python3
"""End-to-end test of the assembled Audio Analyser bundle, started through its
launcher: tones made by real encoders in several formats, the report checked
against what was encoded, the PCM fingerprint against an independent decode,
a folder's summary table and CSV, loudness, range and peaks against FFmpeg's
ebur128 filter (libebur128's measure) on programme made by real encoders, the
bundle copied to a path with spaces, and a bundle without its runtime.

With a display of a private desktop session around it (gui-desktop-session)
and LauncherOnADisplayTest named, it checks the launcher-started program
there: the window opens, and AUDIO_ANALYSER_NO_WINDOW=1 keeps it on the
command line.

usage: test_audio_analyser.py BUNDLE SALT [TEST...]   (SALT as the build's C initialiser, e.g. 0x4B,0x73,0x1D,0xA2)
"""
import csv
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

BUNDLE = os.path.abspath(sys.argv[1])
SALT = bytes(int(b, 16) for b in sys.argv[2].split(","))
RATE = 44100
SECONDS = 2
TONE_HZ = 440


# In a cross build the launcher runs through the target's emulator.
RUNNER = [os.environ["LAYER_TARGET_RUNNER"]] if os.environ.get("LAYER_TARGET_RUNNER") else []


def run(bundle, input_file, output_folder, extra_env=None):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(extra_env or {})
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


def ebur128(path):
    """FFmpeg's ebur128 measure of a file: integrated LUFS, range LU, sample peak dBFS, true peak dBTP."""
    log = subprocess.run(["ffmpeg", "-nostats", "-hide_banner", "-i", path, "-af", "ebur128=peak=true+sample",
                          "-f", "null", "-"], capture_output=True, text=True, check=True).stderr
    summary = log[log.rindex("Summary:"):]
    pattern = {"integrated_lufs": r"I:\s+(-?[\d.]+) LUFS", "loudness_range_lu": r"LRA:\s+(-?[\d.]+) LU",
               "sample_peak_dbfs": r"Sample peak:\s+Peak:\s+(-?[\d.]+) dBFS",
               "true_peak_dbtp": r"True peak:\s+Peak:\s+(-?[\d.]+) dBFS"}
    return {key: float(re.search(p, summary).group(1)) for key, p in pattern.items()}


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

    def test_folder_gives_a_summary_table_and_csv(self):
        folder = os.path.join(self.folder, "album, live")
        os.makedirs(os.path.join(folder, "disc 2"))
        for ext in ["wav", "mp3"]:
            shutil.copy(self.files[ext], folder)
        shutil.copy(self.files["flac"], os.path.join(folder, "disc 2", "tone, again.flac"))
        with open(os.path.join(folder, "broken.m4a"), "wb") as f:
            f.write(b"not audio at all" * 64)
        with open(os.path.join(folder, "notes.txt"), "w") as f:
            f.write("not an audio file name, so not listed\n")
        out = os.path.join(self.folder, "out-folder")
        result = run(BUNDLE, folder, out)
        # The broken file fails the run, after every other file was analysed.
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("1 of 4 files could not be analysed", result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(lines[0].split(), ["File", "Format", "Duration", "Loudness", "Range", "True", "peak",
                                            "Fundamental"])
        table = {line.split("  ")[0]: line for line in lines[1:5]}
        self.assertEqual(sorted(table), ["broken.m4a", "disc 2/tone, again.flac", "tone.mp3", "tone.wav"])
        self.assertRegex(table["broken.m4a"], r"broken\.m4a\s+error: not an audio file")
        # Under 3 s there is no loudness range.
        self.assertRegex(table["tone.wav"], r"Linear PCM, 44100 Hz, 2 channels\s+2\.000 s\s+-6\.7 LUFS\s+none\s+"
                                            r"-6\.0 dBTP\s+4[34]\d\.\d Hz \(A4\)")

        summary = os.path.join(out, "album, live.summary.csv")
        self.assertEqual(lines[5], "Summary: " + summary)
        with open(summary, newline="") as f:
            rows = {row["file"]: row for row in csv.DictReader(f)}
        self.assertEqual(set(rows), set(table))
        self.assertEqual(rows["disc 2/tone, again.flac"]["format"], "FLAC")
        self.assertEqual(rows["disc 2/tone, again.flac"]["channels"], "2")
        self.assertEqual(rows["tone.wav"]["duration_s"], "2.000")
        self.assertAlmostEqual(float(rows["tone.mp3"]["fundamental_hz"]), TONE_HZ, delta=3)
        self.assertEqual(rows["tone.mp3"]["note"], "A4")
        self.assertEqual(rows["tone.wav"]["error"], "")
        self.assertAlmostEqual(float(rows["tone.wav"]["integrated_lufs"]), -6.7, delta=0.1)
        self.assertEqual(rows["tone.wav"]["loudness_range_lu"], "")
        self.assertAlmostEqual(float(rows["tone.wav"]["true_peak_dbtp"]), -6.0, delta=0.1)
        self.assertAlmostEqual(float(rows["tone.wav"]["sample_peak_dbfs"]), -6.0, delta=0.1)
        self.assertIn("not an audio file", rows["broken.m4a"]["error"])
        self.assertEqual(rows["broken.m4a"]["duration_s"], "")
        self.assertEqual(rows["broken.m4a"]["integrated_lufs"], "")
        # A picture per analysed file, in the same sub-folders.
        for png in ["tone.spectrogram.png", "disc 2/tone, again.spectrogram.png"]:
            with open(os.path.join(out, png), "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertFalse(os.path.exists(os.path.join(out, "broken.spectrogram.png")))

    def test_folder_on_parallel_workers_keeps_path_order(self):
        # The first file in path order is by far the longest, so on several workers it finishes last; a broken
        # file sits in the middle. The table and the CSV are still in path order, the same as on one worker.
        folder = os.path.join(self.folder, "parallel")
        os.makedirs(os.path.join(folder, "b"))
        subprocess.run(["ffmpeg", "-v", "quiet", "-y", "-f", "lavfi", "-i", "sine=f=220:d=40:r=44100", "-c:a", "flac",
                        os.path.join(folder, "a long.flac")], check=True)
        copies = {"b/tone.mp3": "mp3", "b/tone.wav": "wav", "d.m4a": "m4a", "e.aiff": "aiff", "f.flac": "flac"}
        for name, ext in copies.items():
            shutil.copy(self.files[ext], os.path.join(folder, name))
        with open(os.path.join(folder, "c broken.mp3"), "wb") as f:
            f.write(b"\x00not audio" * 100)
        expected = ["a long.flac", "b/tone.mp3", "b/tone.wav", "c broken.mp3", "d.m4a", "e.aiff", "f.flac"]
        summaries = {}
        for workers in ["1", "4"]:
            with self.subTest(workers=workers):
                out = os.path.join(self.folder, "out-parallel-" + workers)
                result = run(BUNDLE, folder, out, {"AUDIO_ANALYSER_WORKERS": workers})
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("1 of 7 files could not be analysed", result.stderr)
                rows = result.stdout.splitlines()[1:1 + len(expected)]
                self.assertEqual([row.split("  ")[0] for row in rows], expected)
                with open(os.path.join(out, "parallel.summary.csv"), newline="") as f:
                    summaries[workers] = list(csv.DictReader(f))
                self.assertEqual([row["file"] for row in summaries[workers]], expected)
                self.assertEqual(summaries[workers][0]["duration_s"], "40.000")
                for name in expected:
                    if name != "c broken.mp3":
                        png = os.path.join(out, os.path.splitext(name)[0] + ".spectrogram.png")
                        self.assertTrue(os.path.getsize(png) > 0, png)
        self.assertEqual(summaries["1"], summaries["4"])

    def test_a_bad_worker_setting_is_a_clear_error(self):
        out = os.path.join(self.folder, "out-workers")
        for setting in ["0", "-2", "two", "1.5", " 4", "257", "99999999999"]:
            with self.subTest(setting=setting):
                result = run(BUNDLE, self.folder, out, {"AUDIO_ANALYSER_WORKERS": setting})
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("AUDIO_ANALYSER_WORKERS must be a whole number of workers from 1 to 256 (or unset for"
                              " one per processor", result.stderr)
                self.assertIn('not "%s"' % setting, result.stderr)
                self.assertEqual(result.stdout, "")
        self.assertFalse(os.path.exists(out), "nothing is analysed or written")

    def test_a_long_file_fits_a_small_heap(self):
        # Ten minutes of mono PCM is 53 MB: a decode kept whole could not live in a 64 MB heap beside the rest.
        # The fingerprint is the first 16 MiB of the PCM, as the report says.
        long_file = os.path.join(self.folder, "ten minutes.flac")
        subprocess.run(["ffmpeg", "-v", "quiet", "-y", "-f", "lavfi", "-i", "sine=f=330:d=600:r=44100",
                        "-c:a", "flac", long_file], check=True)
        out = os.path.join(self.folder, "out-small-heap")
        node = os.path.join(out, ".java", ".userPrefs", "com", "brindlex", "examples", "analyser", "JVMOptions")
        os.makedirs(node)

        def analyse_with_heap(option):
            with open(os.path.join(node, "prefs.xml"), "w") as f:
                f.write('<?xml version="1.0" encoding="UTF-8"?>\n<map MAP_XML_VERSION="1.0">'
                        '<entry key="heap" value="%s"/></map>\n' % option)
            return run(BUNDLE, long_file, out)

        # The override reaches the runtime: a heap below the bundle's initial one stops it at once.
        self.assertNotEqual(analyse_with_heap("-Xmx8m").returncode, 0)
        result = analyse_with_heap("-Xmx64m")
        self.assertEqual(result.returncode, 0, result.stderr)
        r = report(result.stdout)
        self.assertEqual(r["Duration"], "600.000 s (26460000 frames decoded)")
        pcm = subprocess.run(["ffmpeg", "-v", "quiet", "-i", long_file, "-f", "s16le", "-"], check=True,
                             capture_output=True).stdout
        self.assertEqual(r["Fingerprint"], hashlib.md5(SALT + pcm[:16 << 20]).hexdigest()
                         + " (of the first 190.2 s: 16 MiB of PCM)")

    def test_loudness_and_peaks_match_ffmpeg_ebur128(self):
        # Programme with loud and quiet passages (noise, a sweep, plucked chords with tremolo, a soft buzz),
        # made by real encoders: lossless and lossy, mono, stereo and 5.1.
        folder = os.path.join(self.folder, "programme")
        os.makedirs(folder)
        parts = []
        for name, synth in [("noise", ["pinknoise", "vol", "0.1"]), ("sweep", ["sine", "100-6000", "vol", "0.15"]),
                            ("chords", ["pluck", "C3", "pluck", "E4", "pluck", "G4", "tremolo", "3", "60", "vol", "0.5"]),
                            ("buzz", ["square", "220", "vol", "0.01"]), ("bass", ["sine", "41", "vol", "0.3"])]:
            part = os.path.join(folder, name + ".raw.wav")
            subprocess.run(["sox", "-n", "-r", "48000", "-b", "16", "-c", "2", part, "synth", "6", *synth], check=True)
            parts.append(part)
        stereo = os.path.join(folder, "programme.raw.wav")
        subprocess.run(["sox", *parts, stereo], check=True)
        surround = os.path.join(folder, "surround.raw.wav")
        # L R C LFE Ls Rs, each with its own mix of the two channels and its own level.
        subprocess.run(["sox", stereo, surround, "remix", "1v0.7", "2v0.7", "1v0.4,2v0.4", "1v0.9,2v0.9", "2v0.5",
                        "1v0.6"], check=True)
        encoded = {
            "programme.flac": ["flac", "--silent", "-f", "-o", "{out}", stereo],
            "programme.mp3": ["lame", "--quiet", "-V", "2", stereo, "{out}"],
            "programme.m4a": ["ffmpeg", "-v", "quiet", "-y", "-i", stereo, "-c:a", "aac", "-b:a", "160k", "{out}"],
            "mono 44k.mp3": ["lame", "--quiet", "-b", "96", "-a", "--resample", "44.1", stereo, "{out}"],
            "surround.flac": ["flac", "--silent", "-f", "--channel-map=none", "-o", "{out}", surround],
        }
        for name, command in encoded.items():
            subprocess.run([a.replace("{out}", os.path.join(folder, name)) for a in command], check=True)
        for p in parts + [stereo, surround]:
            os.remove(p)
        out = os.path.join(self.folder, "out-programme")
        result = run(BUNDLE, folder, out)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(out, "programme.summary.csv"), newline="") as f:
            rows = {row["file"]: row for row in csv.DictReader(f)}
        self.assertEqual(set(rows), set(encoded))
        tolerance = {"integrated_lufs": 0.1, "loudness_range_lu": 0.5, "true_peak_dbtp": 0.3, "sample_peak_dbfs": 0.1}
        for name in encoded:
            reference = ebur128(os.path.join(folder, name))
            for key, allowed in tolerance.items():
                with self.subTest(file=name, measure=key):
                    # FFmpeg prints a tenth: its own rounding is allowed on top.
                    self.assertAlmostEqual(float(rows[name][key]), reference[key], delta=allowed + 0.05)

    def test_noise_and_silence_have_no_pitch(self):
        folder = os.path.join(self.folder, "unpitched")
        os.makedirs(folder)
        subprocess.run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", os.path.join(folder, "hiss.wav"), "synth",
                        "4", "whitenoise", "highpass", "4000", "vol", "0.3"], check=True)
        subprocess.run(["sox", "-D", "-n", "-r", "44100", "-b", "16", "-c", "1", os.path.join(folder, "silence.wav"),
                        "trim", "0", "4"], check=True)
        subprocess.run(["flac", "--silent", "-f", "--delete-input-file", os.path.join(folder, "hiss.wav")], check=True)
        out = os.path.join(self.folder, "out-unpitched")
        result = run(BUNDLE, folder, out)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(out, "unpitched.summary.csv"), newline="") as f:
            rows = {row["file"]: row for row in csv.DictReader(f)}
        for name in ["hiss.flac", "silence.wav"]:
            with self.subTest(name):
                self.assertEqual(rows[name]["fundamental_hz"], "")
                self.assertEqual(rows[name]["note"], "")
        # Silence has no loudness and no peaks to give; hiss has them all.
        for key in ["integrated_lufs", "loudness_range_lu", "true_peak_dbtp", "sample_peak_dbfs"]:
            self.assertEqual(rows["silence.wav"][key], "", key)
            self.assertNotEqual(rows["hiss.flac"][key], "", key)
        r = report(run(BUNDLE, os.path.join(folder, "silence.wav"), out).stdout)
        self.assertEqual(r["Fundamental"], "no clear pitch")
        self.assertEqual(r["Loudness"], "not measurable (silent, or shorter than 0.4 s)")
        self.assertEqual(r["True peak"], "-inf dBTP, sample peak -inf dBFS")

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

    def test_command_line_never_touches_a_named_display(self):
        # DISPLAY names a display that is never connected to: the setting, or a
        # runtime without the X11 toolkit, keeps the program off it altogether.
        headless = os.path.join(self.folder, "Headless.app")
        shutil.copytree(BUNDLE, headless, symlinks=True)
        os.remove(os.path.join(headless, "Contents", "PlugIns", "runtime", "Contents", "Home", "lib",
                               "libawt_xawt.so"))
        for name, bundle, extra in [("setting", BUNDLE, {"AUDIO_ANALYSER_NO_WINDOW": "1"}),
                                    ("headless runtime", headless, {})]:
            with self.subTest(name):
                result = run(bundle, self.files["wav"], os.path.join(self.folder, "out-display"),
                             dict(extra, DISPLAY=":987"))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("44100 Hz, 2 channels", report(result.stdout)["Format"])

    def test_bundle_without_its_runtime_shows_the_launch_error(self):
        copy = os.path.join(self.folder, "Broken.app")
        shutil.copytree(BUNDLE, copy, symlinks=True)
        shutil.rmtree(os.path.join(copy, "Contents", "PlugIns", "runtime"))
        result = run(copy, self.files["wav"], os.path.join(self.folder, "out-broken"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("Audio Analyser cannot start: its Java runtime is missing or damaged.", result.stderr)
        self.assertEqual(result.stdout, "")


@unittest.skipUnless(os.environ.get("LAYER_TEST_MIMEAPPS"), "needs the private desktop session")
class LauncherOnADisplayTest(unittest.TestCase):
    """The launcher-started program on the session's display (never the machine's own)."""

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="analyser home ")
        self.env = dict(os.environ, HOME=self.home, AUDIO_ANALYSER_OUTPUT=self.home, AUDIO_ANALYSER_INPUT="")

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def analyser_windows(self):
        tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
        return [line for line in tree.splitlines() if '"Audio Analyser"' in line]

    def test_the_window_opens_on_the_sample(self):
        launcher = subprocess.Popen([*RUNNER, os.path.join(BUNDLE, "Contents", "MacOS", "launcher")], env=self.env,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            deadline = time.monotonic() + 60
            while not self.analyser_windows() and time.monotonic() < deadline and launcher.poll() is None:
                time.sleep(0.2)
            self.assertIsNone(launcher.poll(), "the program ended instead of showing its window")
            self.assertTrue(self.analyser_windows(), "no window titled Audio Analyser")
        finally:
            launcher.terminate()
            stdout, stderr = launcher.communicate(timeout=30)
        self.assertEqual(stdout, "", "the window prints no report")

    def test_the_setting_keeps_it_on_the_command_line(self):
        env = dict(self.env, AUDIO_ANALYSER_NO_WINDOW="1")
        result = subprocess.run([*RUNNER, os.path.join(BUNDLE, "Contents", "MacOS", "launcher")], env=env,
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(report(result.stdout)["File"].endswith("sample.flac"))
        self.assertEqual(self.analyser_windows(), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
