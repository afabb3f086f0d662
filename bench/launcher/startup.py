#!/usr/bin/python3
"""Start-up of a Java program through the launcher against plain `java`.

Measures the wall time from starting the process to the first line that the
program's main method prints, and the CPU time of the whole process, for a
bundle started through the launcher and for `java` started by hand with the
same JDK, class path and options. Runs alternate between the two, so drift on
a shared machine hits both alike.

usage: startup.py [--launcher build/out/launcher] [--jdk /usr/lib/jvm/default-java] [--runs 20]
"""

import argparse
import os
import pathlib
import plistlib
import shutil
import statistics
import subprocess
import tempfile
import time

MAIN = """package bench;
public final class FirstLine {
  public static void main(String[] args) { System.out.println("first"); }
}
"""


def make_bundle(root, launcher, jdk):
    app = root / "Bench.app"
    (app / "Contents/MacOS").mkdir(parents=True)
    shutil.copy2(launcher, app / "Contents/MacOS/launcher")
    classes = app / "Contents/Java/Classes"
    source = root / "src/bench/FirstLine.java"
    source.parent.mkdir(parents=True)
    source.write_text(MAIN)
    subprocess.run([str(jdk / "bin/javac"), "-d", str(classes), str(source)], check=True)
    home = app / "Contents/PlugIns/jdk/Contents/Home"
    home.parent.mkdir(parents=True)
    home.symlink_to(jdk)
    info = {"CFBundleIdentifier": "org.example.bench", "JVMRuntime": "jdk", "JVMMainClassName": "bench.FirstLine",
            "JVMOptions": ["-Xshare:auto", "-Dbench.root=$APP_ROOT"]}
    with open(app / "Contents/Info.plist", "wb") as f:
        plistlib.dump(info, f)
    return app


def time_to_first_line(command, env):
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    line = process.stdout.readline()
    elapsed = time.perf_counter() - start
    process.stdout.close()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if line.strip() != b"first" or process.returncode != 0:
        raise RuntimeError(f"{command[0]} printed {line!r} and ended with {process.returncode}")
    return elapsed, usage.ru_utime + usage.ru_stime


def main():
    root_dir = pathlib.Path(__file__).resolve().parents[2]
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", type=pathlib.Path, default=root_dir / "build/out/launcher")
    parser.add_argument("--jdk", type=pathlib.Path, default=pathlib.Path("/usr/lib/jvm/default-java"))
    parser.add_argument("--runs", type=int, default=20)
    args = parser.parse_args()
    jdk = args.jdk.resolve()

    with tempfile.TemporaryDirectory(prefix="launcher-bench-") as tmp:
        root = pathlib.Path(tmp)
        home = root / "home"
        home.mkdir()
        app = make_bundle(root, args.launcher, jdk)
        env = {"PATH": "/usr/bin:/bin", "HOME": str(home), "LANG": "C.UTF-8"}
        java = app / "Contents/Java"
        # The same vector the launcher builds, given to plain java by hand.
        plain = [str(jdk / "bin/java"), f"-Djava.class.path={java}/Classes",
                 f"-Djava.library.path={app}/Contents/MacOS",
                 f"-DLibraryDirectory={home}/.local/share", f"-DDocumentsDirectory={home}/Documents",
                 f"-DApplicationSupportDirectory={home}/.local/share", f"-DCachesDirectory={home}/.cache",
                 "-DSandboxEnabled=false", "-Xshare:auto", f"-Dbench.root={app}", "bench.FirstLine"]
        through_launcher = [str(app / "Contents/MacOS/launcher")]

        for _ in range(3):  # warm the page cache and the class data sharing archive
            time_to_first_line(plain, env)
            time_to_first_line(through_launcher, env)
        results = {"launcher": [], "java": []}
        for _ in range(args.runs):
            results["launcher"].append(time_to_first_line(through_launcher, env))
            results["java"].append(time_to_first_line(plain, env))

    wall = {k: statistics.median(r[0] for r in v) * 1000 for k, v in results.items()}
    cpu = {k: statistics.median(r[1] for r in v) * 1000 for k, v in results.items()}
    print(f"JDK {jdk}, {args.runs} runs each, medians")
    print(f"{'':10} {'first line (ms)':>16} {'CPU (ms)':>10}")
    for name in ("launcher", "java"):
        print(f"{name:10} {wall[name]:16.1f} {cpu[name]:10.1f}")
    print(f"launcher / java: wall {wall['launcher'] / wall['java']:.3f}, CPU {cpu['launcher'] / cpu['java']:.3f}; "
          f"launcher adds {wall['launcher'] - wall['java']:+.1f} ms (goal: at most +10 ms)")


if __name__ == "__main__":
    main()
