#!/usr/bin/env python3
"""tessaly-cli --json and --progress as a script sees them, against the virtual splicer's
drop-in library: every verb's output and error output parse as JSON and match the schema in
docs/; the events of a download, of uploads with bad replies and of unplugs come in their order;
progress puts no carriage return into a pipe unless a bar is asked for, and a terminal gets the
bar.

Usage: json_test.py TESSALY_CLI VSPLICER_LIBRARY_FOLDER SCHEMA [unittest arguments]
"""
import json
import os
import pty
import re
import select
import signal
import subprocess
import sys
import tempfile
import time
import tty
import unittest

import jsonschema

# Absolute: each run starts in a scratch folder of its own.
CLI, LIBRARY_FOLDER, SCHEMA_PATH = (os.path.abspath(path) for path in sys.argv[1:4])
with open(SCHEMA_PATH, encoding="utf-8") as schema_file:
    SCHEMA = json.load(schema_file)
VALIDATOR = jsonschema.Draft7Validator(SCHEMA)


def environment(splicer, **extra):
    env = {key: value for key, value in os.environ.items() if not key.startswith("TESSALY_")}
    env.update({"LD_LIBRARY_PATH": LIBRARY_FOLDER, "TESSALY_VSPLICER": splicer})
    env.update(extra)
    return env


def parse_lines(data, where):
    """Every line one JSON object that the schema accepts."""
    objects = []
    text = data.decode("utf-8")  # strict: the JSON is UTF-8 whatever the splicer sent
    assert text.endswith("\n"), f"{where}: the last line is not ended: {text!r}"
    for line in text.splitlines():
        value = json.loads(line)
        errors = sorted(VALIDATOR.iter_errors(value), key=str)
        assert not errors, f"{where}: {line}\n{errors[0] if errors else ''}"
        objects.append(value)
    return objects


class Scratch(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="tessaly-json-")
        self.folder = self.scratch.name
        self.addCleanup(self.scratch.cleanup)
        with open(os.path.join(self.folder, "R8V1"), "wb") as firmware:
            firmware.write(bytes(range(256)) * 16)  # 4096 bytes: nine blocks
        with open(os.path.join(self.folder, "readme.txt"), "w") as other:
            other.write("not firmware\n")

    def run_cli(self, args, splicer="splicer", **extra):
        env = environment(splicer, TMPDIR=self.folder, **extra)
        return subprocess.run([CLI] + args, cwd=self.folder, env=env, capture_output=True, timeout=120)

    def run_json(self, args, splicer, code, on_stderr=False, document=False):
        """A run whose JSON is checked whole: the stream, the events, the final object. Returns
        the objects and the other stream."""
        r = self.run_cli(args, splicer)
        where = f"{' '.join(args)} [{splicer}]"
        self.assertEqual(r.returncode, code, f"{where}\nstdout: {r.stdout!r}\nstderr: {r.stderr!r}")
        stream, other = (r.stderr, r.stdout) if on_stderr else (r.stdout, r.stderr)
        objects = parse_lines(stream, where)
        if not on_stderr:
            self.assertEqual(other, b"", f"{where}: text beside the JSON")
        *events, final = objects
        if document:
            self.assertEqual(events, [], where)
        for event in events:
            self.assertIn("event", event, where)
        self.assertNotIn("event", final, where)
        if code == 0:
            self.assertNotIn("error", final, where)
            self.assertIn("result", final, where)
        else:
            self.assertEqual(final["error"]["code"], code, where)
        self.check_progress(events, where)
        return objects, other

    def check_progress(self, events, where):
        """Within an item the percentages rise, and an item that did not fail ends at its total."""
        last = None
        for event in events:
            if event["event"] == "item-start":
                last = None
            elif event["event"] == "progress":
                self.assertLessEqual(event["done"], event["total"], where)
                if last is not None:
                    self.assertGreater(event["percent"], last["percent"], where)
                last = event
            elif event["event"] == "item-end" and not event["failed"] and last is not None:
                self.assertEqual(last["done"], last["total"], where)


class DoctorAndReport(Scratch):
    def doctor(self, **extra):
        r = self.run_cli(["doctor", "--json"], **extra)
        (final,) = parse_lines(r.stdout, f"doctor {extra}")
        self.assertEqual(r.stderr, b"")
        return r.returncode, final

    def test_doctor_gives_each_check_and_fails_with_50(self):
        rules = os.path.join(self.folder, "rules.d")
        os.mkdir(rules)
        # No rule: that check fails, and the result stands beside the error.
        code, final = self.doctor(TESSALY_UDEV_RULES=rules, DISPLAY=":0")
        self.assertEqual(code, 50)
        self.assertEqual(final["error"]["code"], 50)
        result = final["result"]
        by_check = {c["check"]: c for c in result["checks"]}
        self.assertEqual(list(by_check), ["usb-library", "bus", "udev-rule", "splicer", "staging", "display"])
        self.assertEqual(by_check["udev-rule"]["status"], "fail")
        self.assertEqual(by_check["udev-rule"]["fix"], "sudo apt install tessaly, then plug the splicer in again")
        self.assertIn("is the virtual splicer", by_check["usb-library"]["reason"])
        self.assertEqual((result["passed"], result["warnings"], result["failed"]), (5, 0, 1))
        self.assertNotIn("fix", by_check["bus"])
        # With the rule, nothing fails: a result alone, exit 0; no display is a warning.
        with open(os.path.join(rules, "60-tessaly.rules"), "w") as rule:
            rule.write('ATTR{idVendor}=="03eb", ATTR{idProduct}=="6124", TAG+="uaccess"\n')
        env = {key: "" for key in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        code, final = self.doctor(TESSALY_UDEV_RULES=rules, **env)
        self.assertEqual(code, 0)
        self.assertNotIn("error", final)
        self.assertEqual([c["status"] for c in final["result"]["checks"]], ["pass"] * 5 + ["warn"])

    def test_report_gives_the_path_written(self):
        r = self.run_cli(["report", "--json"])
        self.assertEqual(r.returncode, 0, r.stderr)
        (final,) = parse_lines(r.stdout, "report")
        path = final["result"]["path"]
        self.assertRegex(path, r"^tessaly-report-[0-9]{8}-[0-9]{6}(-[0-9]+)?\.tgz$")
        self.assertTrue(os.path.isfile(os.path.join(self.folder, path)))
        r = self.run_cli(["report", "--json", "no/such/folder/r.tgz"])
        self.assertEqual(r.returncode, 17)
        (final,) = parse_lines(r.stdout, "report refused")
        self.assertIn("could not be written", final["error"]["message"])


class EveryVerb(Scratch):
    def test_output_and_errors_parse_and_match_the_schema(self):
        # (arguments, splicer, exit code, message the error must hold)
        cases = [
            (["info"], "splicer", 0, None),
            (["info"], "none", 2, "no splicer found"),
            (["info"], "splicer,fail_claim", 3, "could not be opened"),
            (["info"], "splicer,marker=0", 4, "did not identify itself"),
            (["history", "-o", "h.csv"], "splicer,history=3000", 0, None),
            (["history"], "splicer,history=0", 13, None),
            (["history", "-o", "h.csv"], "splicer,history=3000,fault=badsum@4-20", 15, "Receive data failed."),
            (["history", "-o", "no/such/folder/h.csv"], "splicer,history=3000", 17, None),
            (["image", "-o", "i.bmp", "3"], "splicer,image=16x8", 0, None),
            (["image", "501"], "splicer", 11, "Image ID out of limit."),
            (["images", "1-3", "-d", "all"], "splicer,image=16x8", 0, None),
            (["images", "3-2"], "splicer", 64, "no range"),
            (["set-model", "3"], "splicer", 0, None),
            (["set-model", "9"], "splicer", 64, "INDEX must be"),
            (["set-model", "3"], "none", 2, None),
            (["flash", "R8V1", "readme.txt"], "splicer", 0, None),
            (["flash", "--dry-run", "R8V1", "readme.txt"], "none", 0, None),
            (["flash", "readme.txt"], "splicer", 20, None),
            (["flash", "R8V1"], "none", 23, "Device is not connected"),
            (["flash", "--wait=5", "R8V1"], "splicer,restart_after_upload=200,restart_version=220", 0, None),
            (["flash", "--wait=5", "R8V1"], "splicer,restart_after_upload=200", 31, "version 2.1.0 unchanged"),
            (["flash", "--wait=1", "R8V1"], "splicer", 30, "did not restart within 1 s"),
            (["watch", "--bogus"], "splicer", 64, "--bogus"),
            (["list"], "splicer;splicer,serial=XY123,port=1-3.2,fail_open", 0, None),
            (["list"], "none", 2, "no splicer"),
            (["info"], "splicer;splicer,serial=XY123", 6, "choose one with --serial SN"),
            (["history", "-o", "h.csv"], "splicer;splicer,serial=XY123", 6, "choose one with --serial SN"),
            (["info", "--serial", "NOPE1"], "splicer;splicer,serial=XY123", 2, "NOPE1"),
            (["backup", "b"], "splicer,history=3000,image=8x6", 0, None),
            (["backup", "--all", "b"], "splicer,image=8x6;splicer,serial=XY123,port=1-3.2,fail_open", 40,
             "could not be opened"),
            (["backup", "b"], "splicer,history=3000,image=8x6,unplug_after=20", 41, "failed at image 6"),
            (["backup", "--verify", "empty"], "none", 45, "no backup in empty"),
        ]
        for args, splicer, code, message in cases:
            with self.subTest(args=args, splicer=splicer):
                objects, _ = self.run_json(args + ["--json"], splicer, code, document=args[0] in ("info", "list"))
                if message is not None:
                    self.assertIn(message, objects[-1]["error"]["message"])

    def test_a_missing_usb_library_is_an_error_object(self):
        r = self.run_cli(["info", "--json"], TESSALY_USB_LIBRARY="/nonexistent/libusb-0.1.so.4")
        self.assertEqual(r.returncode, 5)
        (final,) = parse_lines(r.stdout, "info without the library")
        self.assertEqual(final["error"]["code"], 5)

    def test_list_names_every_splicer_or_why_not(self):
        objects, _ = self.run_json(["list", "--json"], "splicer;splicer,serial=XY123,port=1-3.2,fail_open", 0,
                                   document=True)
        first, second = objects[-1]["result"]["splicers"]
        self.assertEqual((first["port"], first["identified"], first["serial"]), ("1-1", True, "AB1234"))
        self.assertEqual((second["port"], second["identified"]), ("1-3.2", False))
        self.assertIn("Permission denied", second["reason"])

    def test_results_say_what_was_done(self):
        objects, _ = self.run_json(["history", "--json", "-o", "h.csv"], "splicer,history=3000", 0)
        self.assertEqual(objects[-1]["result"], {"path": "h.csv"})
        self.assertEqual(os.path.getsize(os.path.join(self.folder, "h.csv")), 3000 - 8)

        objects, _ = self.run_json(["images", "--json", "1-2", "-d", "all"], "splicer,image=16x8", 0)
        result = objects[-1]["result"]
        self.assertEqual((result["saved"], result["missing"], result["damaged"], result["stopped_at"]), (2, 0, 0, None))
        self.assertEqual([f["image"] for f in result["files"]], [1, 2])
        for saved in result["files"]:
            self.assertTrue(os.path.isfile(os.path.join(self.folder, saved["path"])))

        # --wait: the splicer before the upload and after its restart, beside the upload's result;
        # followed by its port, it may come back under another serial number.
        objects, _ = self.run_json(["flash", "--json", "--wait=5", "--port", "1-1", "R8V1"],
                                   "splicer,restart_after_upload=200,restart_version=220,restart_serial=NEW1", 0)
        result = objects[-1]["result"]
        self.assertEqual(result["outcome"], "complete")
        restart = result["restart"]
        self.assertEqual(restart["outcome"], "restarted")
        self.assertEqual((restart["before"]["serial"], restart["before"]["version"]), ("AB1234", "2.1.0"))
        self.assertEqual((restart["after"]["serial"], restart["after"]["version"]), ("NEW1", "2.2.0"))
        objects, _ = self.run_json(["flash", "--json", "--wait=1", "R8V1"], "splicer,restart_after_upload=60000", 30)
        self.assertEqual(objects[-1]["result"]["restart"]["outcome"], "not-back")
        self.assertNotIn("after", objects[-1]["result"]["restart"])

        objects, _ = self.run_json(["flash", "--json", "--dry-run", "R8V1", "readme.txt"], "none", 0)
        result = objects[-1]["result"]
        self.assertEqual([(f["name"], f["size"], f["blocks"]) for f in result["send"]], [("R8V1", 4096, 9)])
        self.assertEqual(result["drop"], ["readme.txt"])

    def test_serial_numbers_reach_the_json_as_the_splicer_sent_them(self):
        # The splicer's text is Windows-1252: 0xD6 is "Ö"; quotes and control characters are escaped.
        env = {key.encode(): value.encode() for key, value in environment("").items()}
        env[b"TESSALY_VSPLICER"] = b'splicer,serial=Z\xd6"\\\x01'
        r = subprocess.run([CLI, "info", "--json"], cwd=self.folder, capture_output=True, timeout=60, env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        (document,) = parse_lines(r.stdout, "info")
        self.assertEqual(document["result"]["splicer"]["serial"], 'Z\u00d6"\\\x01')

    def test_a_file_on_standard_output_sends_the_json_to_standard_error(self):
        for args, splicer, starts in [(["history"], "splicer,history=3000", b""),
                                      (["image", "3"], "splicer,image=16x8", b"BM")]:
            with self.subTest(args=args):
                objects, data = self.run_json(args + ["--json", "-o", "-"], splicer, 0, on_stderr=True)
                self.assertEqual(objects[-1]["result"], {"path": "-"})
                self.assertTrue(data.startswith(starts))
                self.assertNotIn(b'"format"', data)
        # A failure is told there too, and nothing reaches the file's stream.
        objects, data = self.run_json(["history", "--json", "-o", "-"], "splicer,history=0", 13, on_stderr=True)
        self.assertEqual(data, b"")


def summary(events):
    """The events in a few words: a run of progress events is one "progress", log records count
    only where they tell of a bad reply."""
    words = []
    for event in events:
        kind = event["event"]
        if kind == "progress":
            word = "progress"
        elif kind in ("start",):
            word = f"start:{event['job']}"
        elif kind in ("item-listed", "item-start"):
            word = f"{kind}:{event['name']}"
        elif kind == "item-end":
            word = "item-end:failed" if event["failed"] else "item-end:ok"
        elif kind == "message":
            word = f"message:{event.get('id', 'text')}"
        elif kind == "end":
            word = f"end:{event['status']}"
        elif kind == "log":
            if "bad reply" not in event["text"]:
                continue
            word = "log:bad reply"
        else:
            word = kind
        if not words or words[-1] != word or word == "log:bad reply":
            words.append(word)
    return words


class EventOrder(Scratch):
    def test_events_of_downloads_uploads_and_unplugs(self):
        download = ["start:history", "item-start:history", "message:waiting", "progress", "item-end:ok", "end:done"]
        upload = ["start:firmware-files", "item-listed:R8V1", "item-start:R8V1"]
        cases = [
            ("a download", ["history", "-o", "h.csv"], "splicer,history=5000", 0, download),
            # Replies 1 and 2 identify the splicer; reply 3 acknowledges the start packet.
            ("an upload with a bad reply", ["-v", "flash", "R8V1"], "splicer,fault=badsum@3", 0,
             upload + ["log:bad reply", "progress", "item-end:ok", "message:complete", "end:done"]),
            ("an upload given up after ten bad replies", ["-v", "flash", "R8V1"], "splicer,fault=noreply@3-12", 21,
             upload + ["log:bad reply"] * 10 + ["item-end:failed", "message:timeout", "end:failed"]),
            ("a download cut by an unplug", ["history", "-o", "h.csv"], "splicer,history=5000,unplug_after=6", 15,
             ["start:history", "item-start:history", "message:waiting", "progress", "item-end:failed",
              "message:text", "end:failed"]),
            # The upload's early end is said by the front end once the job has ended.
            ("an upload cut by an unplug", ["flash", "R8V1"], "splicer,unplug_after=6", 23,
             upload + ["progress", "end:failed", "message:text"]),
            # Image 1's header is the third reply.
            ("an image the splicer does not hold", ["images", "1-2"], "splicer,image=16x8,fault=badlen@3:0", 0,
             ["start:image", "item-start:image 1", "message:waiting", "item-end:failed", "message:image-not-found",
              "end:failed"] + ["start:image", "item-start:image 2", "message:waiting", "progress", "item-end:ok",
                               "end:done"]),
        ]
        for what, args, splicer, code, expected in cases:
            with self.subTest(what):
                objects, _ = self.run_json(args + ["--json"], splicer, code)
                self.assertEqual(summary(objects[:-1]), expected)
        # The unplugged upload still says how far it got.
        objects, _ = self.run_json(["flash", "R8V1", "--json"], "splicer,unplug_after=6", 23)
        self.assertEqual(objects[-1]["result"]["outcome"], "not-connected")
        self.assertEqual(objects[-1]["result"]["files_sent"], 0)


class Watch(Scratch):
    def watch(self, splicer, until):
        """watch --json until a line satisfies `until`, then SIGINT: its lines and exit code."""
        process = subprocess.Popen([CLI, "watch", "--json"], cwd=self.folder, env=environment(splicer),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        seen = b""
        deadline = time.monotonic() + 20
        try:
            # Unbuffered: a line read ahead into a buffer would not wake select.
            while time.monotonic() < deadline and not any(until(json.loads(line)) for line in seen.splitlines()):
                ready, _, _ = select.select([process.stdout], [], [], 0.5)
                if ready:
                    seen += os.read(process.stdout.fileno(), 65536)
            process.send_signal(signal.SIGINT)
            rest, err = process.communicate(timeout=20)
        finally:
            if process.poll() is None:
                process.kill()
        return parse_lines(seen + rest, "watch"), process.returncode, err

    def test_arrival_identity_and_departure(self):
        objects, code, err = self.watch("splicer,present_ms=0-1000", lambda o: o.get("event") == "left")
        self.assertEqual(code, 0)
        self.assertEqual(err, b"")
        *events, final = objects
        self.assertEqual([e["event"] for e in events], ["arrived", "identified", "left"])
        self.assertEqual(events[1]["splicer"]["serial"], "AB1234")
        self.assertEqual(events[2]["splicer"]["serial"], "AB1234")  # who left
        self.assertEqual(final, {"format": 1, "result": {}})

    def test_every_splicer_by_its_port_and_serial_number(self):
        objects, code, _ = self.watch("splicer;splicer,serial=XY123,port=1-3.2,present_ms=0-1000",
                                      lambda o: o.get("event") == "left")
        self.assertEqual(code, 0)
        seen = [(e["event"], e["splicer"]["port"], e["splicer"].get("serial")) for e in objects[:-1]]
        self.assertEqual(sorted(seen[:4]), [("arrived", "1-1", None), ("arrived", "1-3.2", None),
                                            ("identified", "1-1", "AB1234"), ("identified", "1-3.2", "XY123")])
        self.assertEqual(seen[4:], [("left", "1-3.2", "XY123")])

    def test_a_splicer_that_cannot_be_opened_says_why_once(self):
        objects, code, _ = self.watch("splicer,fail_claim", lambda o: o.get("event") == "open-failed")
        self.assertEqual(code, 0)
        events = [o["event"] for o in objects[:-1]]
        self.assertEqual(events, ["arrived", "open-failed"])
        self.assertIn("cannot claim interface 0", objects[1]["splicer"]["reason"])


class Backup(Scratch):
    SPLICERS = "splicer,serial=AA1,history=3000,image=8x6,missing_images=2,400-401;splicer,serial=BB2,port=1-3,image=8x6"

    def test_each_splicer_starts_advances_and_ends_then_the_result_lists_them(self):
        objects, _ = self.run_json(["backup", "--json", "--all", "b"], self.SPLICERS, 0)
        *events, final = objects
        for serial in ("AA1", "BB2"):
            mine = [e for e in events if e.get("serial") == serial or e.get("backup", {}).get("serial") == serial]
            kinds = [e["event"] for e in mine]
            self.assertEqual(kinds[0], "backup-started", serial)
            self.assertEqual(kinds[-1], "backup-ended", serial)
            self.assertEqual(set(kinds[1:-1]), {"backup-progress"}, serial)
            done = [e["done"] for e in mine[1:-1]]
            self.assertEqual(done, sorted(set(done)), serial)
            self.assertEqual(done[-1], 501, serial)
        backups = final["result"]["backups"]
        self.assertEqual([b["serial"] for b in backups], ["AA1", "BB2"])
        first, second = backups
        self.assertEqual((first["outcome"], first["missing"], first["images"], first["history"]),
                         ("complete", [2, 400, 401], 497, True))
        self.assertEqual((second["port"], second["missing"], second["files"]), ("1-3", [], 501))
        for b in backups:
            self.assertTrue(os.path.isfile(os.path.join(self.folder, b["path"], "MANIFEST")))

        # The next run links every file to this one.
        objects, _ = self.run_json(["backup", "--json", "--serial", "BB2", "b"], self.SPLICERS, 0)
        (again,) = objects[-1]["result"]["backups"]
        self.assertEqual((again["linked"], again["written"], again["previous"]),
                         (501, 0, os.path.basename(second["path"])))

    def test_a_failed_run_says_where_beside_the_error(self):
        objects, _ = self.run_json(["backup", "--json", "b"], "splicer,history=3000,image=8x6,unplug_after=20", 41)
        (run,) = objects[-1]["result"]["backups"]
        self.assertEqual((run["outcome"], run["exit_code"], run["path"], run["failed_at"]),
                         ("transfer-failed", 41, None, "image 6"))
        self.assertEqual(os.listdir(os.path.join(self.folder, "b", "AB1234")), [".lock"])

    def test_verify_names_the_problems(self):
        self.assertEqual(self.run_cli(["backup", "b"], "splicer,history=3000,image=8x6").returncode, 0)
        (backup,) = [n for n in os.listdir(os.path.join(self.folder, "b", "AB1234")) if not n.startswith(".")]
        os.remove(os.path.join(self.folder, "b", "AB1234", backup, "image-009.bmp"))
        objects, _ = self.run_json(["backup", "--json", "--verify", "b"], "none", 44)
        verified = [e for e in objects[:-1] if e["event"] == "backup-verified"]
        self.assertEqual([e["ok"] for e in verified], [False])
        (checked,) = objects[-1]["result"]["backups"]
        self.assertEqual(checked["problems"], [{"file": "image-009.bmp", "problem": "missing",
                                                "detail": "No such file or directory"}])

    def test_progress_is_plain_lines_in_a_pipe_and_a_bar_on_a_terminal(self):
        for mode in [None, "auto", "plain", "none", "bar"]:
            with self.subTest(mode=mode):
                r = self.run_cli(["backup", "--all", "b" + str(mode)] + ([] if mode is None else ["--progress", mode]),
                                 self.SPLICERS)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(b"\r" in r.stderr, mode == "bar", r.stderr)
                tenths = re.findall(rb"^(AA1|BB2): (\d+)%, \d+ of 501 files$", r.stderr, re.M)
                self.assertEqual(len(tenths), 18 if mode in (None, "auto", "plain") else 0, r.stderr)
        shown = Progress.on_terminal(self, ["backup", "--all", "--progress", "auto", "t"], self.SPLICERS)
        self.assertIn(b"\r", shown)
        self.assertIn(b"AA1 [##########] 100%", shown)


class Progress(Scratch):
    # (arguments, splicer)
    VERBS = [
        (["history", "-o", "h.csv"], "splicer,history=30000"),
        (["images", "1-2", "-d", "all"], "splicer,image=64x64"),
        (["flash", "R8V1"], "splicer"),
    ]

    def test_no_carriage_return_reaches_a_pipe_unless_a_bar_is_asked_for(self):
        for args, splicer in self.VERBS:
            for mode in [None, "auto", "plain", "none", "bar"]:
                with self.subTest(args=args, mode=mode):
                    r = self.run_cli(args + ([] if mode is None else ["--progress", mode]), splicer)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(b"\r" in r.stderr, mode == "bar", r.stderr)
                    self.assertNotIn(b"\r", r.stdout)

    def test_plain_lines_fall_at_each_tenth(self):
        """A line when the progress enters a tenth it had not reached (saying how far it got), and
        one at the item's end. A history of 30000 bytes moves by 504 bytes (under 2%), so it
        enters every tenth; a 4096-byte firmware file moves by 12%, and skips one."""
        for (args, splicer), tenths in zip(self.VERBS, [list(range(1, 10)), list(range(1, 10)),
                                                        [1, 2, 3, 4, 6, 7, 8, 9]]):
            for mode in ["auto", "plain"]:
                with self.subTest(args=args, mode=mode):
                    r = self.run_cli(args + ["--progress", mode], splicer)
                    shown = [int(p) for p in re.findall(r" (\d+)%  ", r.stderr.decode())]
                    items = 2 if args[0] == "images" else 1
                    self.assertEqual(len(shown), (len(tenths) + 1) * items, r.stderr)
                    for item in range(items):
                        *during, last = shown[item * (len(tenths) + 1):(item + 1) * (len(tenths) + 1)]
                        self.assertEqual([p // 10 for p in during], tenths, r.stderr)
                        self.assertEqual(last, 100, r.stderr)

    def test_none_shows_no_progress_but_the_messages(self):
        r = self.run_cli(["history", "--progress", "none"], "splicer,history=0")
        self.assertEqual(r.returncode, 13)
        self.assertIn(b"Export file not found", r.stderr)
        self.assertNotIn(b"%", r.stderr)

    def on_terminal(self, args, splicer):
        """Standard error on a pseudo-terminal: what it showed."""
        controller, terminal = pty.openpty()
        tty.setraw(terminal)  # no "\n" made "\r\n" on the way: every "\r" is the program's
        process = subprocess.Popen([CLI] + args, cwd=self.folder, env=environment(splicer, TMPDIR=self.folder),
                                   stdout=subprocess.PIPE, stderr=terminal)
        os.close(terminal)
        shown = b""
        while True:
            ready, _, _ = select.select([controller], [], [], 30)
            if not ready:
                break
            try:
                chunk = os.read(controller, 4096)
            except OSError:  # the terminal closed with the program
                break
            if not chunk:
                break
            shown += chunk
        os.close(controller)
        process.wait(timeout=30)
        self.assertEqual(process.returncode, 0, shown)
        return shown

    def test_a_terminal_gets_the_bar(self):
        for args, splicer in self.VERBS:
            with self.subTest(args=args):
                shown = self.on_terminal(args + ["--progress", "auto"], splicer)
                self.assertIn(b"\r", shown)
                self.assertIn(b"[" + b"#" * 20 + b"] 100%", shown)
                # plain stays plain there.
                shown = self.on_terminal(args + ["--progress", "plain"], splicer)
                self.assertNotIn(b"\r", shown)
                self.assertNotIn(b"#", shown)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
