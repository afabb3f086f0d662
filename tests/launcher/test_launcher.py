#!/usr/bin/python3
"""End-to-end tests of the launcher: temporary application bundles holding a
copy of the launcher, an Info.plist, a Java folder with a Classes folder and a
jar, and a bundled runtime linked to a real JDK of this machine (or to a
stand-in runtime library that records how JLI_Launch was called).

usage: test_launcher.py --launcher PATH --recording-jli PATH [--sanitized] [unittest arguments]
"""

import argparse
import os
import pathlib
import plistlib
import resource
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

import hostile_plists as hp

HERE = pathlib.Path(__file__).resolve().parent
LAUNCHER: pathlib.Path
RECORDING_JLI: pathlib.Path
PROGRAM: pathlib.Path  # compiled classes and jar of the bundled program
SANITIZED = False  # built with a sanitizer: AddressSanitizer reserves address space far beyond any limit, and all slow it
RELAUNCH_SCRIPT = 'exec "$1" >/dev/null 2>&1 </dev/null &'
NOBODY = 65534
# The ThreadSanitizer build's run-time options name this file in the checkout.
TSAN_SUPPRESSIONS = pathlib.Path(__file__).resolve().parents[1] / "thread_sanitizer/suppressions.txt"
# In a cross build the launcher runs through the target's emulator, with the
# target's JDKs from its sysroot; otherwise both are this machine's.
RUNNER = [os.environ["LAYER_TARGET_RUNNER"]] if os.environ.get("LAYER_TARGET_RUNNER") else []
SYSROOT = pathlib.Path(os.environ.get("LAYER_TARGET_SYSROOT") or "/")
HOST_JVMS = pathlib.Path("/usr/lib/jvm")


def jdk_homes(jvms=SYSROOT / "usr/lib/jvm"):
    """Every distinct JDK under jvms (the target's) with a launcher library and javac."""
    homes, seen = [], set()
    for entry in sorted(jvms.iterdir()):
        real = entry.resolve()
        if real in seen or not (real / "lib/libjli.so").exists() or not (real / "bin/javac").exists():
            continue
        seen.add(real)
        homes.append(real)
    return homes


def compile_program(into):
    """The bundled program, compiled once for the oldest release any JDK here runs."""
    javac = jdk_homes(HOST_JVMS)[0] / "bin/javac"
    classes = into / "classes"
    sources = [str(p) for p in (HERE / "app").rglob("*.java")]
    subprocess.run([str(javac), "--release", "17", "-d", str(classes), *sources], check=True)
    helper = classes / "app/Helper.class"
    subprocess.run([str(jdk_homes(HOST_JVMS)[0] / "bin/jar"), "cf", str(into / "helper.jar"), "-C", str(classes),
                    "app/Helper.class"], check=True)
    helper.unlink()  # reachable only through the jar
    return into


def clean_environment(home, **extra):
    env = {"PATH": "/usr/bin:/bin", "HOME": str(home), "LANG": "C.UTF-8"}
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    env.update({k: str(v) for k, v in extra.items()})
    return env


def executable(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    path.chmod(0o755)
    return path


class BundleTestCase(unittest.TestCase):
    def setUp(self):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="launcher e2e \u00e9 "))
        self.root.chmod(0o755)
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.home = self.root / "home"
        self.home.mkdir()

    def make_bundle(self, info, name="My \u00c4pp.app", parent=None, runtime=None, binary=False, java_folder=True):
        """A bundle with the launcher copied in. `runtime` is a JDK home or the
        recording library; it becomes the plug-in named by info["JVMRuntime"]."""
        app = (parent or self.root) / name
        (app / "Contents/MacOS").mkdir(parents=True)
        shutil.copy2(LAUNCHER, app / "Contents/MacOS/launcher")
        with open(app / "Contents/Info.plist", "wb") as f:
            plistlib.dump(info, f, fmt=plistlib.FMT_BINARY if binary else plistlib.FMT_XML)
        if java_folder:
            shutil.copytree(PROGRAM / "classes", app / "Contents/Java/Classes")
            shutil.copy2(PROGRAM / "helper.jar", app / "Contents/Java/helper.jar")
            (app / "Contents/Java/notes.txt").write_text("not on the class path")
            (app / "Contents/Java/lib").mkdir()
            shutil.copy2(PROGRAM / "helper.jar", app / "Contents/Java/lib/nested.jar")
        if runtime is not None and isinstance(info.get("JVMRuntime"), str):
            home = app / "Contents/PlugIns" / info["JVMRuntime"] / "Contents/Home"
            home.parent.mkdir(parents=True)
            if runtime.is_dir():
                home.symlink_to(runtime)
            else:
                (home / "lib").mkdir(parents=True)
                shutil.copy2(runtime, home / "lib/libjli.so")
        return app

    def run_launcher(self, app, env=None, cwd=None, command=None, prefix=()):
        command = command or str(app / "Contents/MacOS/launcher")
        return subprocess.run([*prefix, *RUNNER, command], env=env or clean_environment(self.home), cwd=cwd or self.root,
                              capture_output=True, text=True, timeout=120)

    @staticmethod
    def lines(output, key):
        return [line.split("=", 1)[1] for line in output.splitlines() if line.startswith(key + "=")]

    @staticmethod
    def recorded(path):
        return dict(line.split("=", 1) for line in pathlib.Path(path).read_text().splitlines())


class JavaProgramTest(BundleTestCase):
    """The launcher starts a real Java program, with each JDK of this machine."""

    def test_argument_vector_reaches_the_program_in_order(self):
        for index, jdk in enumerate(jdk_homes()):
            with self.subTest(jdk=str(jdk)):
                self.check_full_launch(jdk, binary=index % 2 == 1)

    def check_full_launch(self, jdk, binary):
        parent = pathlib.Path(tempfile.mkdtemp(prefix="dir with space \u00fc ", dir=self.root))
        home = pathlib.Path(tempfile.mkdtemp(prefix="home ", dir=self.root))
        # The user's override, written by the Java preferences API itself. "my_app"
        # needs the JDK's encoded folder name.
        subprocess.run([*RUNNER, str(jdk / "bin/java"), f"-Duser.home={home}", "-cp", str(PROGRAM / "classes"),
                        "app.WriteOverride", "org/example/my_app", "heap", "-Xmx123m"], check=True,
                       capture_output=True)
        subprocess.run([*RUNNER, str(jdk / "bin/java"), f"-Duser.home={home}", "-cp", str(PROGRAM / "classes"),
                        "app.WriteOverride", "org/example/my_app", "user", "-Duser.root=$APP_ROOT"], check=True,
                       capture_output=True)
        info = {
            "CFBundleIdentifier": "org.example.my_app",
            "JVMRuntime": "jdk",
            "JVMMainClassName": "app.Main",
            "WorkingDirectory": "$APP_ROOT/Contents/Resources",
            "JVMOptions": ["-Dopt.root=$APP_ROOT/x/$APP_ROOT", "-Xss2m"],
            "JVMDefaultOptions": {"heap": "-Xmx100m", "mark": "-Ddefault.mark=$APP_ROOT"},
            "JVMArguments": ["first arg", "$APP_ROOT/file", "\u00fc", "$APP_ROOTS"],
        }
        app = self.make_bundle(info, parent=parent, runtime=jdk, binary=binary)
        (app / "Contents/Resources").mkdir()
        java = f"{app}/Contents/Java"
        cache = self.root / "xdg cache"
        result = self.run_launcher(app, env=clean_environment(home, XDG_CACHE_HOME=cache))
        self.assertEqual(result.returncode, 0, result.stderr)
        out = result.stdout
        self.assertEqual(self.lines(out, "started"), ["helper-from-jar"])
        expected_pieces = [
            f"-Djava.class.path={java}/Classes:{java}/helper.jar",
            f"-Djava.library.path={app}/Contents/MacOS",
            f"-DLibraryDirectory={home}/.local/share",
            f"-DDocumentsDirectory={home}/Documents",
            f"-DApplicationSupportDirectory={home}/.local/share",
            f"-DCachesDirectory={cache}",
            "-DSandboxEnabled=false",
            f"-Dopt.root={app}/x/{app}",
            "-Xss2m",
            # default options by identifier, the user's value replacing the bundle's
            "-Xmx123m", "-Ddefault.mark=" + str(app), f"-Duser.root={app}",
        ]
        # The VM lists every option it was given but the class path, which it keeps as a property.
        self.assertEqual(self.lines(out, "property.java.class.path"), [expected_pieces[0][len("-Djava.class.path="):]])
        options = self.lines(out, "option")
        start = options.index(expected_pieces[1]) if expected_pieces[1] in options else -1
        self.assertEqual(options[start:start + len(expected_pieces) - 1], expected_pieces[1:], options)
        self.assertNotIn("-Xmx100m", options)
        self.assertEqual(self.lines(out, "arg"), ["first arg", f"{app}/file", "\u00fc", f"{app}S"])
        self.assertEqual(self.lines(out, "property.SandboxEnabled"), ["false"])
        self.assertEqual(self.lines(out, "cwd"), [f"{app}/Contents/Resources"])
        self.assertEqual(pathlib.Path(self.lines(out, "property.java.home")[0]).resolve(), jdk)
        self.assertTrue(self.lines(out, "property.sun.java.command")[0].startswith("app.Main first arg"))

    def test_default_runtime_sandbox_flag_and_home_as_working_directory(self):
        default = SYSROOT / "usr/lib/jvm/default-java/lib/libjli.so"
        if not default.exists():
            self.skipTest("no default Java runtime on this machine")
        app = self.make_bundle({"JVMMainClassName": "app.Main"})
        (self.home / ".local/share/Containers").mkdir(parents=True)
        result = self.run_launcher(app, cwd=self.root)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.lines(result.stdout, "property.SandboxEnabled"), ["true"])
        self.assertEqual(self.lines(result.stdout, "cwd"), [str(self.home)])
        self.assertEqual(self.lines(result.stdout, "arg"), [])

    def test_exit_status_is_0_when_the_program_fails(self):
        app = self.make_bundle({"JVMRuntime": "jdk", "JVMMainClassName": "app.Thrower"}, runtime=jdk_homes()[0])
        result = self.run_launcher(app)
        self.assertIn("started=thrower", result.stdout)
        self.assertIn("thrown on purpose", result.stderr)
        self.assertEqual(result.returncode, 0)


class RecordedCallTest(BundleTestCase):
    """The call of JLI_Launch, seen by a stand-in runtime library."""

    def test_program_name_is_the_start_path_and_the_result_is_not_passed_on(self):
        app = self.make_bundle({"JVMRuntime": "recorder", "JVMMainClassName": "Main", "JVMArguments": ["a"]},
                               name="App.app", runtime=RECORDING_JLI)
        record = self.root / "call"
        result = self.run_launcher(app, command="./App.app/Contents/MacOS/launcher", cwd=self.root,
                                   env=clean_environment(self.home, RECORDING_JLI_OUT=record, RECORDING_JLI_RESULT=3))
        self.assertEqual(result.returncode, 0, result.stderr)
        call = self.recorded(record)
        self.assertEqual(call["argc"], "10")
        self.assertEqual(call["argv[0]"], "./App.app/Contents/MacOS/launcher")
        self.assertEqual([call["argv[8]"], call["argv[9]"], call["argv[argc]"]], ["Main", "a", "(null)"])
        self.assertEqual([call[k] for k in ("fullversion", "dotversion", "pname", "lname", "javaargs", "ergo")],
                         ["", "", "java", "java", "0", "0"])


class LaunchErrorTest(BundleTestCase):
    """Launch failures: the reason on standard error (and in a dialog when a
    display is there), exit status 1, and the runtime never called."""

    def failure(self, info, app=None, env=None, **bundle):
        record = self.root / "call"
        bundle.setdefault("runtime", RECORDING_JLI)
        app = app or self.make_bundle(info, **bundle)
        result = self.run_launcher(app, env=env or clean_environment(self.home, RECORDING_JLI_OUT=record))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertFalse(record.exists(), "the runtime was called")
        self.assertEqual(result.stdout, "")
        return result.stderr

    def test_each_error_in_its_order(self):
        rt = {"JVMRuntime": "recorder"}
        main = {"JVMMainClassName": "Main"}
        colon = self.root / "a:b"
        colon.mkdir()
        cases = [
            ("missing runtime before missing main class", {"JVMRuntime": "absent"}, {"runtime": None},
             "JRELoadError"),
            ("main class required", rt, {}, "MainClassNameRequired"),
            ("colon in a folder above the bundle", {**rt, **main}, {"parent": colon}, "BundlePathContainsColon"),
            ("colon checked before the Java folder", {**rt, **main}, {"parent": colon, "java_folder": False,
                                                                       "name": "Other.app"}, "BundlePathContainsColon"),
            ("missing Java folder", {**rt, **main}, {"java_folder": False}, "JavaDirectoryNotFound"),
            ("options as a string", {**rt, **main, "JVMOptions": "-Xmx1g"}, {},
             "Info.plist: JVMOptions is a string where an array is expected"),
            ("a number among the options", {**rt, **main, "JVMOptions": ["-ea", 5]}, {"binary": True},
             "Info.plist: JVMOptions[1] is an integer where a string is expected"),
            ("runtime name of the wrong type", {"JVMRuntime": 17}, {},
             "Info.plist: JVMRuntime is an integer where a string is expected"),
            ("an option as the main class", {**rt, "JVMMainClassName": "-version"}, {},
             "Info.plist: JVMMainClassName is not a Java class name"),
            ("an option without its dash", {**rt, **main, "JVMOptions": ["-ea", "PrintArgs"]}, {},
             'Info.plist: JVMOptions[1] is not a Java option: it does not start with "-"'),
        ]
        for what, info, bundle, reason in cases:
            with self.subTest(what):
                shutil.rmtree(bundle.get("parent", self.root) / bundle.get("name", "My \u00c4pp.app"),
                              ignore_errors=True)
                self.assertEqual(self.failure(info, **bundle), reason + "\n")

    def test_a_jar_name_holding_a_colon_is_refused(self):
        # "x:evil.jar" would add JAVA/x and a relative evil.jar, found from the working directory.
        app = self.make_bundle({"JVMRuntime": "recorder", "JVMMainClassName": "app.Main"}, runtime=RECORDING_JLI)
        (app / "Contents/Java/x:evil.jar").write_bytes(b"")
        self.assertEqual(self.failure({}, app=app), "JarNameContainsColon\n")

    def test_a_users_option_without_its_dash_is_refused_naming_it(self):
        app = self.make_bundle({"CFBundleIdentifier": "org.example.app", "JVMRuntime": "recorder",
                                "JVMMainClassName": "app.Main", "JVMDefaultOptions": {}}, runtime=RECORDING_JLI)
        node = self.home / ".java/.userPrefs/org/example/app/JVMOptions"
        node.mkdir(parents=True)
        (node / "prefs.xml").write_text('<?xml version="1.0" encoding="UTF-8"?>\n'
                                        '<map MAP_XML_VERSION="1.0"><entry key="heap" value="Xmx2g"/></map>\n')
        self.assertEqual(self.failure({}, app=app), "user defaults /org/example/app/: JVMOptions/heap is not a Java "
                                                    'option: it does not start with "-"\n')

    def test_plug_in_without_a_library_does_not_fall_back(self):
        app = self.make_bundle({"JVMRuntime": "empty", "JVMMainClassName": "app.Main"})
        (app / "Contents/PlugIns/empty/Contents/Home/lib").mkdir(parents=True)
        self.assertEqual(self.failure({}, app=app), "JRELoadError\n")

    def test_reason_is_localized_and_shown_in_a_dialog(self):
        app = self.make_bundle({"JVMRuntime": "recorder"}, runtime=RECORDING_JLI)
        strings = app / "Contents/Resources/de.lproj/Localizable.strings"
        strings.parent.mkdir(parents=True)
        strings.write_bytes('"MainClassNameRequired" = "Keine Hauptklasse: \u00bbJVMMainClassName\u00ab fehlt.";'
                            .encode("utf-16"))
        bin_dir = self.root / "bin"
        dialog_record = self.root / "dialog"
        executable(bin_dir / "zenity", f"#!/bin/sh\nprintf '%s\\n' \"$@\" > '{dialog_record}'\n")
        env = clean_environment(self.home, LANG="de_DE.UTF-8", DISPLAY=":0", PATH=f"{bin_dir}:/usr/bin:/bin",
                                RECORDING_JLI_OUT=self.root / "call")
        reason = "Keine Hauptklasse: \u00bbJVMMainClassName\u00ab fehlt."
        self.assertEqual(self.failure({}, app=app, env=env), reason + "\n")
        self.assertEqual(dialog_record.read_text().splitlines(), ["--error", "--no-markup", f"--text={reason}"])

    def test_unreadable_info_plist_is_reported(self):
        app = self.make_bundle({})
        (app / "Contents/Info.plist").write_text("<plist><dict><key>JVMMainClassName")
        self.assertTrue(self.failure({}, app=app).startswith("Info.plist is not a valid property list"))


class HostileBundleTest(BundleTestCase):
    """Hostile Info.plist and Localizable.strings files, made here: each launch
    ends in its error within 1 s of processor time and 50 MB of allocated
    memory, limits the kernel enforces on the launcher (SIGXCPU, failed
    allocations); a hang would meet the timeout."""

    CPU_SECONDS = 1
    DATA_BYTES = 50 << 20

    def cpu_seconds(self):
        # The sanitizers slow the launcher's own code several times over.
        return self.CPU_SECONDS * (10 if SANITIZED else 1)

    def bounded_failure(self, app, env=None):
        def limits():
            if RUNNER:
                return  # an emulator's own time and memory are no measure of the launcher's
            resource.setrlimit(resource.RLIMIT_CPU, (self.cpu_seconds(), self.cpu_seconds()))
            if not SANITIZED:
                resource.setrlimit(resource.RLIMIT_DATA, (self.DATA_BYTES, self.DATA_BYTES))
        record = self.root / "call"
        result = subprocess.run([*RUNNER, str(app / "Contents/MacOS/launcher")],
                                env=env or clean_environment(self.home, RECORDING_JLI_OUT=record), cwd=self.root,
                                capture_output=True, text=True, timeout=60, preexec_fn=limits)
        self.assertEqual(result.returncode, 1, f"status {result.returncode}: {result.stderr[:2000]}")
        self.assertFalse(record.exists(), "the runtime was called")
        return result.stderr

    def hostile_documents(self):
        return [
            ("100,000 nested arrays", hp.nested_arrays(100_000), "it is nested more than 256 levels deep"),
            ("24 arrays each naming the next twice", hp.doubling_arrays(24),
             "its references expand to more than 200000 objects"),
            ("one dictionary listed 100,000 times", hp.repeated_dictionary(100_000, 50_000),
             "its references expand to more than 200000 objects"),
            ("an array that holds itself", hp.self_containing_array(), "an object contains itself"),
            ("a NUL in an option", hp.info_dictionary([("JVMOptions", hp.array([4])), ("x", hp.string(b"-Dp=a\0b"))]),
             "a key or a string holds a NUL character"),
            ("100,000 nested XML arrays", b"<plist>" + b"<array>" * 100_000 + b"</array>" * 100_000 + b"</plist>",
             "it is nested more than 256 levels deep"),
            ("a NUL in an XML key", b"<plist><dict><key>JVMOptions\0</key><array/></dict></plist>",
             "a key or a string holds a NUL character"),
        ]

    def test_hostile_info_plists(self):
        for what, document, why in self.hostile_documents():
            with self.subTest(what):
                shutil.rmtree(self.root / "Hostile.app", ignore_errors=True)
                app = self.make_bundle({}, name="Hostile.app", runtime=RECORDING_JLI)
                (app / "Contents/Info.plist").write_bytes(document)
                self.assertEqual(self.bounded_failure(app), f"Info.plist is not a valid property list: {why}\n")

    def test_a_huge_sparse_info_plist_is_refused_unread(self):
        app = self.make_bundle({})
        info = app / "Contents/Info.plist"
        os.truncate(info, 4_500_000_000)
        self.assertEqual(self.bounded_failure(app),
                         f"Info.plist is not a valid property list: it is larger than 16777216 bytes ({info})\n")

    def test_a_long_array_under_an_unused_key_is_read_in_linear_time(self):
        app = self.make_bundle({}, runtime=RECORDING_JLI)
        (app / "Contents/Info.plist").write_bytes(hp.many_strings(100_000))
        self.assertEqual(self.bounded_failure(app), "MainClassNameRequired\n")

    def test_hostile_strings_tables_leave_the_key_as_the_message(self):
        documents = [(what, document) for what, document, _ in self.hostile_documents()]
        documents.append(("4.5 GB of nothing", None))
        for what, document in documents:
            with self.subTest(what):
                shutil.rmtree(self.root / "Strings.app", ignore_errors=True)
                app = self.make_bundle({"JVMRuntime": "absent"}, name="Strings.app")
                strings = app / "Contents/Resources/en.lproj/Localizable.strings"
                strings.parent.mkdir(parents=True)
                if document is None:
                    strings.write_bytes(b"")
                    os.truncate(strings, 4_500_000_000)
                else:
                    strings.write_bytes(document)
                self.assertEqual(self.bounded_failure(app), "JRELoadError\n")

    def test_terminal_controls_from_the_strings_are_escaped(self):
        app = self.make_bundle({"JVMRuntime": "absent"})
        strings = app / "Contents/Resources/en.lproj/Localizable.strings"
        strings.parent.mkdir(parents=True)
        strings.write_text('"JRELoadError" = "\\033[2J\\033]0;owned\\007No Java \\U00e9\\r";')
        self.assertEqual(self.bounded_failure(app), "\\x1B[2J\\x1B]0;owned\\x07No Java \u00e9\\x0D\n")

    def test_preferences_with_links_to_themselves_and_child_nodes_still_launch(self):
        # Two links to "." made a tree without end; java.util.prefs makes child
        # nodes under JVMOptions for node("JVMOptions").node("extra").
        app = self.make_bundle({"CFBundleIdentifier": "org.example.app", "JVMRuntime": "recorder",
                                "JVMMainClassName": "app.Main", "JVMDefaultOptions": {"heap": "-Xmx1g"}},
                               runtime=RECORDING_JLI)
        node = self.home / ".java/.userPrefs/org/example/app/JVMOptions"
        (node / "extra").mkdir(parents=True)
        (node / "prefs.xml").write_text('<map MAP_XML_VERSION="1.0"><entry key="heap" value="-Xmx2g"/></map>')
        for name in ("a", "b"):
            (node / name).symlink_to(".")
            (node.parent / name).symlink_to(".")
        record = self.root / "call"
        result = subprocess.run([*RUNNER, str(app / "Contents/MacOS/launcher")],
                                env=clean_environment(self.home, RECORDING_JLI_OUT=record), cwd=self.root,
                                capture_output=True, text=True, timeout=60,
                                preexec_fn=None if RUNNER else lambda: resource.setrlimit(
                                    resource.RLIMIT_CPU, (self.cpu_seconds(), self.cpu_seconds())))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.recorded(record)["argv[8]"], "-Xmx2g")


class PrivilegedRelaunchTest(BundleTestCase):
    """JVMRunPrivileged: pkexec starts the launcher again, given its path as an argument."""

    HOSTILE_NAME = "App $(touch pwned) `touch pwned` 'q' \"dq\" \u00e9.app"

    def setUp(self):
        super().setUp()
        self.bin = self.root / "bin"
        self.pkexec_record = self.root / "out/pkexec"
        (self.root / "out").mkdir()
        (self.root / "out").chmod(0o777)
        # Records its arguments and ends as asked; it never runs them, since the
        # new launcher would not be root either and would ask again.
        executable(self.bin / "pkexec",
                   f"#!/bin/sh\nprintf '%s\\n' \"$@\" > '{self.pkexec_record}'\nexit ${{PKEXEC_STATUS:-0}}\n")

    def as_unprivileged(self):
        if os.getuid() == 0 and RUNNER and any(not p.stat().st_mode & 0o001 for p in [SYSROOT, *SYSROOT.parents]):
            self.skipTest(f"the target's sysroot {SYSROOT} is out of an unprivileged user's reach")
        return ("setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "--") if os.getuid() == 0 else ()

    def env(self, **extra):
        if SANITIZED and os.getuid() == 0 and TSAN_SUPPRESSIONS.exists():
            # Run as nobody, a sanitized launcher cannot read the checkout
            # when it lies in root's home: it gets a copy it can reach, in a
            # folder whose name has no space (the sanitizer's options are
            # separated by spaces).
            folder = pathlib.Path(tempfile.mkdtemp(prefix="tsan-"))
            folder.chmod(0o755)
            self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
            copy = folder / "suppressions.txt"
            shutil.copyfile(TSAN_SUPPRESSIONS, copy)
            copy.chmod(0o644)
            extra.setdefault("TSAN_OPTIONS", f"suppressions={copy}")
        return clean_environment(self.home, PATH=f"{self.bin}:/usr/bin:/bin",
                                 RECORDING_JLI_OUT=self.root / "out/call", **extra)

    def test_relaunch_passes_the_path_as_an_argument(self):
        app = self.make_bundle({"JVMRunPrivileged": False, "JVMRuntime": "recorder", "JVMMainClassName": "Main"},
                               name=self.HOSTILE_NAME, runtime=RECORDING_JLI)
        launcher = str(app / "Contents/MacOS/launcher")
        result = self.run_launcher(app, env=self.env(), prefix=self.as_unprivileged())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout + result.stderr, "")
        self.assertEqual(self.pkexec_record.read_text().splitlines(),
                         ["/bin/sh", "-c", RELAUNCH_SCRIPT, "sh", launcher])
        self.assertFalse((self.root / "out/call").exists(), "the first process went on after the relaunch")
        self.assertFalse(any(self.root.rglob("pwned")))

    def test_relaunch_from_a_relative_start_path_names_the_executable(self):
        # The working directory has changed before the relaunch, so the
        # relative path would no longer lead to the launcher.
        app = self.make_bundle({"JVMRunPrivileged": True, "JVMRuntime": "recorder", "JVMMainClassName": "Main"},
                               name="Rel.app", runtime=RECORDING_JLI)
        result = self.run_launcher(app, env=self.env(), cwd=self.root, command="./Rel.app/Contents/MacOS/launcher",
                                   prefix=self.as_unprivileged())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.pkexec_record.read_text().splitlines()[-1], str(app / "Contents/MacOS/launcher"))

    def test_failed_relaunch_lets_the_launch_go_on(self):
        app = self.make_bundle({"JVMRunPrivileged": True, "JVMRuntime": "recorder", "JVMMainClassName": "Main"},
                               runtime=RECORDING_JLI)
        result = self.run_launcher(app, env=self.env(PKEXEC_STATUS=126), prefix=self.as_unprivileged())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(self.pkexec_record.exists())
        self.assertEqual(self.recorded(self.root / "out/call")["argv[8]"], "Main")

    def test_the_user_is_asked_once_when_the_runtime_starts_the_launcher_again(self):
        # With a runtime's lib/server folder on LD_LIBRARY_PATH, the runtime's
        # launcher library executes the launcher again, in the same process,
        # with its own folder put first.
        jdk = jdk_homes()[0]
        other_jvm = self.root / "other jvm/lib/server"
        other_jvm.mkdir(parents=True)
        (other_jvm / "libjvm.so").symlink_to(jdk / "lib/server/libjvm.so")
        asked = self.root / "out/asked"
        executable(self.bin / "pkexec", f"#!/bin/sh\necho refused >> '{asked}'\nexit 126\n")
        app = self.make_bundle({"JVMRunPrivileged": True, "JVMRuntime": "jdk", "JVMMainClassName": "app.Main"},
                               runtime=jdk)
        result = self.run_launcher(app, env=self.env(LD_LIBRARY_PATH=other_jvm), prefix=self.as_unprivileged())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.lines(result.stdout, "started"), ["helper-from-jar"])
        self.assertNotEqual(self.lines(result.stdout, "env.LD_LIBRARY_PATH"), [str(other_jvm)], "not executed again")
        self.assertEqual(asked.read_text().splitlines(), ["refused"])

    def test_administrator_is_never_relaunched(self):
        if os.getuid() != 0:
            self.skipTest("needs to run as root")
        app = self.make_bundle({"JVMRunPrivileged": True, "JVMRuntime": "recorder", "JVMMainClassName": "Main"},
                               runtime=RECORDING_JLI)
        result = self.run_launcher(app, env=self.env())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertFalse(self.pkexec_record.exists())
        self.assertTrue((self.root / "out/call").exists())


def main():
    global LAUNCHER, RECORDING_JLI, PROGRAM, SANITIZED
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True, type=pathlib.Path)
    parser.add_argument("--recording-jli", required=True, type=pathlib.Path)
    parser.add_argument("--sanitized", action="store_true")
    args, rest = parser.parse_known_args()
    LAUNCHER, RECORDING_JLI = args.launcher.resolve(), args.recording_jli.resolve()
    SANITIZED = args.sanitized
    with tempfile.TemporaryDirectory(prefix="launcher-program-") as build:
        PROGRAM = compile_program(pathlib.Path(build))
        pathlib.Path(build).chmod(0o755)
        program = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
