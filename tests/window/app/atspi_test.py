#!/usr/bin/env python3
"""The window as a screen reader's client sees it over AT-SPI: under Xvfb, in a private D-Bus
session with the accessibility bus, tessaly runs on the virtual splicer's drop-in library and
this client walks its tree. Every control has a role and a name; a history download's progress
value rises; the error box of a download cut short by the splicer leaving is readable; the
status bar's connection text changes when the splicer leaves.
Usage: atspi_test.py TESSALY DROPIN_FOLDER  (runs itself again under dbus-run-session)"""
import os
import random
import socket
import subprocess
import sys
import tempfile
import time

# A control must be named; fillers and the like only group them.
CONTROL_ROLES = {"push button", "page tab", "text", "combo box", "progress bar", "label", "image",
                 "check box", "radio button", "spin button", "page tab list"}
PATIENCE_S = 30


def fail(why):
    print("FAILED:", why)
    sys.exit(1)


def wait_for(what, probe, seconds=PATIENCE_S):
    deadline = time.time() + seconds
    while time.time() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.05)
    fail("gave up waiting for " + what)


def role(node):
    """The role's name as Debian 12's AT-SPI says it; later versions call a push button "button"."""
    name = node.getRoleName()
    return "push button" if name == "button" else name


def nodes(root):
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        yield node
        stack.extend(child for child in node)


def find(root, wanted, name=None):
    for node in nodes(root):
        try:
            if role(node) == wanted and (name is None or node.name == name):
                return node
        except Exception:  # a node that went while we looked
            continue
    return None


def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for i, name in enumerate(names):
        if name.lower() in ("press", "click"):
            action.doAction(i)
            return
    fail(f"no action to press {node.name}: {names}")


def run_client(tessaly):
    import pyatspi  # Debian's python3-pyatspi

    # The splicer leaves 8 s after the program's USB start, during a download of some 12 s.
    splicer = "splicer,history=3000000,latency_us=2000,present_ms=0-8000"
    app_env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   TESSALY_VSPLICER=splicer, LANGUAGE="", LC_ALL="C.UTF-8")
    window = subprocess.Popen([tessaly], env=app_env)
    try:
        def application():
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name == "Tessaly":
                    return app
            return None
        app = wait_for("the window on the accessibility bus", application)
        status = wait_for("the status bar's text", lambda: next(
            (n for n in nodes(app) if role(n) == "label" and n.name.startswith(("Connected.", "Not connected."))),
            None))
        wait_for("the splicer to be connected", lambda: status.name.startswith("Connected."))

        # The History page is built when first shown; choose it as a screen reader user does.
        press(wait_for("the History tab", lambda: find(app, "page tab", "History")))
        receive = wait_for("Receive", lambda: find(app, "push button", "Receive"))
        unnamed = []
        controls = 0
        for node in nodes(app):
            kind = role(node)
            if kind in CONTROL_ROLES:
                controls += 1
                if not node.name:
                    unnamed.append(kind + " under " + (node.parent.name if node.parent else "?"))
            if kind in ("invalid", "unknown"):
                unnamed.append("a node without a role: " + node.name)
        if unnamed or controls < 12:
            fail(f"{controls} controls; without a name or role: {unnamed}")
        print(f"{controls} controls, each with a role and a name")

        progress = find(app, "progress bar", "Download progress")
        if progress is None:
            fail("no progress bar named Download progress")
        press(receive)
        values = []
        def error_box():
            for node in nodes(app):
                if role(node) in ("alert", "dialog") and node.name == "Error":
                    return node
            values.append(progress.queryValue().currentValue)
            return None
        box = wait_for("the error box of the cut download", error_box)
        seen = sorted(set(v for v in values if 0 < v < 100))
        rising = all(b >= a for a, b in zip(values, values[1:]))
        if len(seen) < 2 or not rising:
            fail(f"the progress value did not rise: {values[:10]}...{values[-10:]}")
        print(f"progress rose through {len(seen)} values, {seen[0]:g} to {seen[-1]:g} per cent")
        texts = [n.name for n in nodes(box) if role(n) == "label" and n.name]
        if not any(t.endswith("failed.") for t in texts):
            fail(f"the error box says {texts}")
        print("the error box reads:", texts)
        press(wait_for("the box's OK", lambda: find(box, "push button", "OK")))
        wait_for("Not connected. in the status bar", lambda: status.name == "Not connected.")
        print("the status bar says:", status.name)
    finally:
        window.terminate()
        window.wait(10)


def answers(display):
    """Whether an X server takes connections on the display: over the abstract socket, which
    network namespaces share (a server of another file system's /tmp), or over the socket file."""
    for address in ("\0/tmp/.X11-unix/X%d" % display, "/tmp/.X11-unix/X%d" % display):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
            try:
                probe.connect(address)
                return True
            except OSError:
                pass
    return False


def taken(display):
    """Whether another server has the display: it answers, or holds its lock file (a server
    starting writes the lock before it listens)."""
    return answers(display) or os.path.exists("/tmp/.X%d-lock" % display)


def start_xvfb(log):
    """An Xvfb on a display no other server answers on, once it takes connections."""
    for display in random.sample(range(100, 1000), 20):
        if taken(display):
            continue
        server = subprocess.Popen(["Xvfb", ":%d" % display, "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                                   "-noreset"],  # the probe leaving must not reset the server
                                  stderr=log)
        deadline = time.time() + PATIENCE_S
        while time.time() < deadline and server.poll() is None:
            if answers(display):
                return server, display
            time.sleep(0.1)
        server.terminate()
        server.wait(10)
    return None, None


def main():
    tessaly, dropin = sys.argv[1], sys.argv[2]
    if os.environ.get("TESSALY_ATSPI_SESSION") == "1":
        launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        try:
            run_client(tessaly)
        finally:
            launcher.terminate()
            launcher.wait(10)
        print("1 passed, 0 failed")
        return 0
    with tempfile.TemporaryDirectory() as scratch:
        runtime = os.path.join(scratch, "runtime")
        os.mkdir(runtime, 0o700)
        with open(os.path.join(scratch, "xvfb.log"), "w") as log:
            xvfb, display = start_xvfb(log)
        if xvfb is None:
            print("Xvfb did not start:", open(os.path.join(scratch, "xvfb.log")).read())
            return 1
        try:
            env = dict(os.environ, DISPLAY=":%d" % display, XDG_RUNTIME_DIR=runtime, TESSALY_ATSPI_SESSION="1",
                       XDG_CONFIG_HOME=os.path.join(scratch, "config"), NO_AT_BRIDGE="0",
                       LD_LIBRARY_PATH=dropin + (":" + os.environ["LD_LIBRARY_PATH"] if os.environ.get("LD_LIBRARY_PATH") else ""))
            env.pop("DBUS_SESSION_BUS_ADDRESS", None)
            env.pop("AT_SPI_BUS_ADDRESS", None)
            return subprocess.run(["dbus-run-session", "--", "/usr/bin/python3", os.path.abspath(__file__), tessaly, dropin],
                                  env=env).returncode
        finally:
            xvfb.terminate()
            xvfb.wait(10)


if __name__ == "__main__":
    sys.exit(main())
