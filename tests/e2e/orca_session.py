"""The Orca screen reader beside the program under test: started through orca_speech.sh, its log
read as it grows, so that a check waits for a phrase (with a bound) and asserts what was said
after each step, the words a blind user hears."""

import contextlib
import os
import re
import shutil
import subprocess
import tempfile
import time

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "orca_speech.sh")
READY = "Screen reader on."
# Orca logs each utterance as SPEECH OUTPUT: 'text', usually with its voice in braces after it.
_SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'(?:\{.*)?$")


class Orca:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="halvo-orca.")
        self.log = os.path.join(self.dir, "orca-debug.txt")
        self.read_to = 0  # bytes of the log read so far
        self.heard = []  # every phrase spoken, in order
        self.mark = 0  # index in heard where the current step began

    def start(self, seconds=30.0):
        """Starts Orca; returns once it has said it is on (or after seconds, False)."""
        subprocess.run(["bash", SCRIPT, "start", self.dir], check=True, capture_output=True)
        if self.wait_for(READY, seconds) is not None:
            return True
        try:
            with open(os.path.join(self.dir, "orca.out"), errors="replace") as out:
                print("--- Orca's output\n" + out.read())
        except FileNotFoundError:
            pass
        return False

    def stop(self):
        subprocess.run(["bash", SCRIPT, "stop", self.dir], capture_output=True)
        # Orca's whole log, for reading a failure: where it went wrong is seldom in the speech.
        keep = os.environ.get("HALVO_E2E_ORCA_LOG")
        if keep:
            shutil.copyfile(self.log, keep)
        shutil.rmtree(self.dir, ignore_errors=True)

    def _read(self):
        try:
            with open(self.log, "rb") as log:
                log.seek(self.read_to)
                chunk = log.read()
        except FileNotFoundError:
            return
        # Only whole lines: the rest is read once Orca has finished writing it.
        end = chunk.rfind(b"\n") + 1
        self.read_to += end
        for line in chunk[:end].decode("utf-8", "replace").splitlines():
            found = _SPEECH.search(line)
            if found:
                self.heard.append(found.group(1))

    def step(self):
        """Begins a step: what is said from now on is the step's."""
        self._read()
        self.mark = len(self.heard)

    def said(self):
        """The phrases spoken since the step began."""
        self._read()
        return self.heard[self.mark:]

    def wait_for(self, phrase, seconds=10.0):
        """Waits until a phrase spoken since the step began contains phrase; returns that phrase,
        or None after seconds."""
        end = time.monotonic() + seconds
        while True:
            for spoken in self.said():
                if phrase in spoken:
                    return spoken
            if time.monotonic() > end:
                return None
            time.sleep(0.1)

    def settle(self, quiet=0.8, seconds=5.0):
        """Waits until Orca has said nothing new for quiet seconds (at most seconds), so that what
        it says late about one step is not taken for the next's."""
        end = time.monotonic() + seconds
        count = len(self.said())
        calm_since = time.monotonic()
        while time.monotonic() < end:
            time.sleep(0.1)
            now = len(self.said())
            if now != count:
                count = now
                calm_since = time.monotonic()
            elif time.monotonic() - calm_since >= quiet:
                return


@contextlib.contextmanager
def listening(e):
    """The program's frame with Orca started and settled on the active window, for a walk of
    e2e_checks (passed as e); Orca stops however the walk ends, after it prints all it heard."""
    top = e.frame()
    orca = Orca()
    try:
        e.check(orca.start(), "Orca starts and says it is on")
        e.activate()
        orca.settle()
        yield top, orca
        print("--- everything Orca said")
        for phrase in orca.heard:
            print("    " + phrase)
    finally:
        orca.stop()
