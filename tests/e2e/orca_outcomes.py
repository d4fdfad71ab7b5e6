"""What Orca itself says of a call's outcome, of a slow call and of the call's explanation.

    orca_outcomes.py CHECK    (run by run_e2e.sh, which starts the program; CHECK is one of
                               outcomes, busy, explanation, walk)

Orca runs headless with its speech logged (orca_speech.sh: HALVO_ORCA_SPEECH names it); keys go
in through xdotool and each step waits, with a bound, for the phrase it expects in what Orca
said. `walk` only prints what Orca says along the way."""

import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_checks as e  # noqa: E402
import pyatspi  # noqa: E402

ORCA = os.environ.get("HALVO_ORCA_SPEECH", "/work/shared/tools/orca_speech.sh")

# By code point: a letter that looks the same but is another must fail.
ERROR_HEADING = "".join(map(chr, [
    0x0628, 0x0631, 0x0648, 0x0632, 0x0020, 0x062E, 0x0637, 0x0627, 0x0020, 0x062F, 0x0631,
    0x0020, 0x0647, 0x0646, 0x06AF, 0x0627, 0x0645, 0x0020, 0x0641, 0x0631, 0x0627, 0x062E,
    0x0648, 0x0627, 0x0646, 0x06CC, 0x0020, 0x0648, 0x0628, 0x0020, 0x0633, 0x0631, 0x0648,
    0x06CC, 0x0633]))
ERROR_HEADING_LENGTH = 35
TOKEN_MISSING = "".join(map(chr, [
    0x0644, 0x0637, 0x0641, 0x0627, 0x0020, 0x062A, 0x0648, 0x06A9, 0x0646, 0x0020, 0x062E,
    0x0631, 0x06CC, 0x062F, 0x0627, 0x0631, 0x06CC, 0x0020, 0x0634, 0x062F, 0x0647, 0x0020,
    0x0631, 0x0627, 0x0020, 0x062F, 0x0631, 0x062C, 0x0020, 0x0646, 0x0645, 0x0627, 0x06CC,
    0x06CC, 0x062F]))
TOKEN_MISSING_LENGTH = 35
EARLIER_RATES = re.compile(r"The rates shown are of the call at \d\d:\d\d:\d\d\.")


class Orca:
    """Orca started for this run; said() reads what it spoke since the last read."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="halvo-orca.")
        self.heard = []
        # Orca refuses to start beside another Orca of the same user, on any display: a run
        # waits its turn (other checks, other sessions), a bounded while.
        deadline = time.monotonic() + 120
        while True:
            self.wait_for_no_other_orca(deadline)
            subprocess.run(["bash", ORCA, "start", self.dir], check=True, capture_output=True)
            # Orca says "Screen reader on." once it listens.
            if self.wait_for(lambda p: "Screen reader on" in p, "Orca started", 30,
                             quiet=True) is not None:
                return
            with open(os.path.join(self.dir, "orca.out"), errors="replace") as out:
                refused = "Another screen reader" in out.read()
            self.stop()
            if not refused or time.monotonic() > deadline:
                e.check(False, "Orca started")
                e.finish()
            time.sleep(1)

    @staticmethod
    def wait_for_no_other_orca(deadline):
        while time.monotonic() < deadline:
            if subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                              capture_output=True).returncode != 0:
                return
            time.sleep(0.5)

    def said(self):
        out = subprocess.run(["bash", ORCA, "said", self.dir], check=True, capture_output=True,
                             text=True).stdout
        phrases = [p for p in out.splitlines() if p.strip()]
        for p in phrases:
            print("   Orca: " + p)
        self.heard += phrases
        return phrases

    def wait_for(self, matches, what, seconds=10.0, quiet=False):
        """The first phrase since the last step for which matches(phrase) holds, or None."""
        deadline = time.monotonic() + seconds
        while True:
            self.said()
            for phrase in self.heard:
                if matches(phrase):
                    self.heard = []
                    return phrase
            if time.monotonic() > deadline:
                if not quiet:
                    e.check(False, "Orca said %s within %.0f s" % (what, seconds))
                self.heard = []
                return None
            time.sleep(0.2)

    def step(self):
        """Forgets what was said before the next key."""
        time.sleep(0.3)
        self.said()
        self.heard = []

    def stop(self):
        subprocess.run(["bash", ORCA, "stop", self.dir], capture_output=True)


def token_field(top):
    return e.child(top, "text", "Token:")


def start_call(orca, top, token):
    field = token_field(top)
    e.click(field)
    e.wait_for(lambda: e.has(field, pyatspi.STATE_FOCUSED), "the token field has the focus")
    e.press("ctrl+a")
    if token:
        e.xdotool("type", "--delay", "20", token)
    else:
        e.press("BackSpace")
    orca.step()
    e.press("Return")


def total_rows(top):
    for acc in e.nodes(top):
        if acc.getRoleName() == "label" and acc.name.isdigit() and e.has(acc, pyatspi.STATE_SHOWING):
            return acc.name
    return None


def check_outcomes(orca, top):
    # A success: the status line and the count, once, the focus staying in the token field.
    start_call(orca, top, "demo")
    phrase = orca.wait_for(lambda p: "HTTP/1.1 200 OK. Total Rows:" in p, "the success", 30)
    rows = total_rows(top)
    e.check(phrase is not None and rows is not None and
            phrase.endswith("HTTP/1.1 200 OK. Total Rows: %s." % rows),
            "the success is spoken as the status line and 'Total Rows: %s', got %r" % (rows, phrase))
    e.check(e.has(token_field(top), pyatspi.STATE_FOCUSED), "the focus stays in the token field")
    time.sleep(1.0)
    again = [p for p in orca.said() if "Total Rows" in p]
    e.check(not again, "the success is spoken once, then %r" % again)

    # A failure: the heading, the error's first line and that the rates are of the call before.
    start_call(orca, top, "status-404")
    phrase = orca.wait_for(lambda p: ERROR_HEADING in p, "the error heading", 30)
    if phrase is not None:
        start = phrase.index(ERROR_HEADING)
        e.check(phrase[start + ERROR_HEADING_LENGTH:start + ERROR_HEADING_LENGTH + 2] == ". ",
                "the heading (%d code points) is a sentence of its own" % ERROR_HEADING_LENGTH)
        e.check("404" in phrase, "the error's first line is spoken: %r" % phrase)
        e.check(EARLIER_RATES.search(phrase) is not None,
                "the failure says the rates shown are of the earlier call: %r" % phrase)

    # The message box says what it says.
    start_call(orca, top, "")
    phrase = orca.wait_for(lambda p: TOKEN_MISSING in p, "the message box's text", 10)
    e.check(phrase is not None and len(TOKEN_MISSING) == TOKEN_MISSING_LENGTH,
            "the message box is spoken (%r)" % phrase)
    e.press("Return")
    e.finish()


def check_busy(orca, top):
    start_call(orca, top, "slow-6000")
    frame_busy = e.wait_for(lambda: e.has(top, pyatspi.STATE_BUSY), "the window is busy", 5)
    e.check(frame_busy, "the window reports busy during the call")
    phrase = orca.wait_for(lambda p: "Escape cancels." in p, "the slow call's line", 6)
    e.check(phrase is not None and "Waiting for the reply" in phrase,
            "a slow call says it is waiting: %r" % phrase)
    e.press("Escape")
    phrase = orca.wait_for(lambda p: "The call was cancelled." in p, "the cancellation", 10)
    e.check(phrase is not None, "the cancellation is spoken")
    e.wait_for(lambda: not e.has(top, pyatspi.STATE_BUSY), "the window is no longer busy", 5)
    e.finish()


def check_explanation(orca, top):
    e.press("ctrl+i")
    phrase = orca.wait_for(lambda p: "No call yet." in p, "that no call was made yet", 10)
    e.check(phrase is not None, "Ctrl+I before a call says so")
    start_call(orca, top, "demo")
    orca.wait_for(lambda p: "Total Rows" in p, "the success", 30)
    e.press("ctrl+i")
    phrase = orca.wait_for(lambda p: "TLS" in p, "the call's explanation", 10)
    e.check(phrase is not None and "status 200." in phrase and "demo" not in phrase,
            "Ctrl+I speaks the explanation, the token masked: %r" % phrase)
    e.check(e.has(token_field(top), pyatspi.STATE_FOCUSED), "Ctrl+I moves nothing")
    button = e.child(top, "push button", "Call WebAPI")
    e.check(button is not None and "Ctrl+I" in button.description,
            "the Call WebAPI button tells the key: %r" % (button and button.description))
    e.finish()


CHECKS = {"outcomes": check_outcomes, "busy": check_busy, "explanation": check_explanation}


def main():
    name = sys.argv[1]
    orca = Orca()
    try:
        e.activate()
        top = e.frame()
        orca.step()
        CHECKS[name](orca, top)
    finally:
        orca.stop()


if __name__ == "__main__":
    main()
