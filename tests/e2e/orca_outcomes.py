"""What Orca itself says, without the user moving, of a call's outcome, of a slow call and of the
call's explanation (Ctrl+I). One walk (e2e_checks.py orca-outcomes): Ctrl+I before any call, the
message box, a success, Ctrl+I after it, a failure that keeps the table, a slow call that
says it is waiting, and Escape. Each step waits, with a bound, for the phrase it expects."""

import re
import time

import pyatspi

import e2e_checks as e
from orca_session import listening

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
EARLIER_RATES = re.compile(r"The rates shown are of the call at \d\d:\d\d:\d\d\.$")


def token_field(top):
    return e.child(top, "text", "Token:")


def start_call(orca, top, token, title):
    """Puts token in the token field and presses Enter there; what Orca says from the Enter on
    is the step's."""
    field = token_field(top)
    e.click(field)
    e.wait_for(lambda: e.has(field, pyatspi.STATE_FOCUSED), "the token field has the focus", 5)
    e.press("ctrl+a", "BackSpace")
    if token:
        e.xdotool("type", "--delay", "20", token)
    e.orca_step(orca, title, "Return")


def total_rows(top):
    for acc in e.nodes(top):
        if acc.getRoleName() == "label" and acc.name.isdigit() and e.has(acc,
                                                                          pyatspi.STATE_SHOWING):
            return acc.name
    return None


def check_orca_outcomes():
    with listening(e) as (top, orca):
        # The button that starts a call says which key speaks its explanation.
        button = e.child(top, "push button", "Call WebAPI")
        button.queryComponent().grabFocus()
        e.heard(orca, "Ctrl+I speaks the last call's details.", "the button's description")

        e.orca_step(orca, "Ctrl+I before any call", "ctrl+i")
        e.heard(orca, "No call yet.", "that there is no call to explain")

        # The message box speaks for itself.
        start_call(orca, top, "", "Enter without a token")
        said = e.heard(orca, TOKEN_MISSING, "the message box's text")
        e.check(len(TOKEN_MISSING) == TOKEN_MISSING_LENGTH and "alert" in " ".join(orca.said()),
                "the box is spoken as an alert with its text (said %r)" % orca.said())
        e.orca_step(orca, "OK on the box", "Return")

        # A success: the status line and the count, once, the focus staying where it was.
        start_call(orca, top, "demo", "Enter on the token demo")
        said = e.heard(orca, "HTTP/1.1 200 OK. Total Rows:", "the success", 30)
        rows = total_rows(top)
        e.check(said is not None and rows is not None and
                said.endswith("HTTP/1.1 200 OK. Total Rows: %s." % rows),
                "the success is the status line and 'Total Rows: %s', got %r" % (rows, said))
        orca.settle()
        e.check(sum("Total Rows" in p for p in orca.said()) == 1,
                "the success is said once (said %r)" % orca.said())
        e.check(e.has(token_field(top), pyatspi.STATE_FOCUSED),
                "the focus stays in the token field")

        e.orca_step(orca, "Ctrl+I after the success", "ctrl+i")
        said = e.heard(orca, "status 200.", "the call's explanation")
        e.check(said is not None and "TLS" in said and "demo" not in said,
                "the explanation says the TLS step and masks the token, got %r" % said)
        e.check(e.has(token_field(top), pyatspi.STATE_FOCUSED), "Ctrl+I moves nothing")

        # A failure: the heading, the error's first line and that the table is the earlier call's.
        start_call(orca, top, "status-404", "Enter on the token status-404")
        said = e.heard(orca, ERROR_HEADING, "the error heading", 30)
        if said is not None:
            rest = said[said.index(ERROR_HEADING) + ERROR_HEADING_LENGTH:]
            e.check(rest.startswith(". Error on request: HTTP/1.1 404 Not Found"),
                    "the error's first line follows the heading, got %r" % rest)
            e.check(EARLIER_RATES.search(rest) is not None,
                    "the failure says the rates shown are of the earlier call, got %r" % rest)

        # A slow call says what it is doing after a second; the window is busy meanwhile.
        start_call(orca, top, "slow-8000", "Enter on the token slow-8000")
        e.check(e.wait_for(lambda: e.has(top, pyatspi.STATE_BUSY), "the window is busy", 5),
                "the window reports busy during the call")
        e.heard(orca, "Waiting for the reply... Escape cancels.", "the slow call's line", 6)
        e.orca_step(orca, "Escape during the call", "Escape")
        said = e.heard(orca, "The call was cancelled.", "the cancellation")
        e.check(said is not None and EARLIER_RATES.search(said) is not None,
                "the cancellation says the rates are the earlier call's, got %r" % said)
        e.check(e.wait_for(lambda: not e.has(top, pyatspi.STATE_BUSY), "the window is idle", 5),
                "the window is no longer busy after the call")
    e.finish()
