"""What Orca itself says of the call details, by keyboard only (e2e_checks.py orca-details):
Ctrl+I speaks the outcome in plain words where the user is; the tree's menu opens the details,
which say their title and the outcome; Tab and Ctrl+Tab read the summary's lines and each
section with the token masked; Escape closes them and the tree's row is spoken again. Each step
waits, with a bound, for the phrase it expects."""

import re

import pyatspi

import e2e_checks as e
from orca_session import listening

WORKED = "The call worked: the service answered 200 OK with"
TITLE = re.compile(r"Call details - \d\d:\d\d:\d\d frame")


def check_orca_details():
    with listening(e) as (top, orca):
        field = e.child(top, "text", "Token:")
        e.click(field)
        e.wait_for(lambda: e.has(field, pyatspi.STATE_FOCUSED), "the token field has the focus", 5)
        e.xdotool("type", "--delay", "20", "demo")
        e.orca_step(orca, "Enter on the token demo", "Return")
        e.heard(orca, "HTTP/1.1 200 OK. Total Rows:", "the success", 30)

        e.orca_step(orca, "Ctrl+I", "ctrl+i")
        said = e.heard(orca, WORKED, "the outcome in plain words, where the user is")
        e.check(said is not None and "status 200." in said and "demo" not in said,
                "the steps follow, the token masked (said %r)" % said)

        # From the tree's menu, whose last item opens the details with the keyboard in them.
        e.orca_step(orca, "Shift+Tab twice, to the tree", "shift+Tab", "shift+Tab")
        e.heard(orca, "{} (2)", "the tree's row")
        e.orca_step(orca, "Shift+F10", "shift+F10")
        e.heard(orca, "Copy Ctrl+C.", "the menu's first item")
        e.orca_step(orca, "Up to the last item", "Up")
        e.heard(orca, "Call details...", "the item that opens the details")
        e.orca_step(orca, "Enter on it", "Return")
        said = e.heard(orca, "Outcome: " + WORKED, "the outcome, where the keyboard lands")
        e.check(any(TITLE.search(p) for p in orca.said()),
                "the window's title is said (said %r)" % orca.said())
        e.check(said is None or not said.startswith("Outcome: Outcome:"),
                "the caption is said once (said %r)" % said)

        e.orca_step(orca, "Tab", "Tab")
        e.heard(orca, "Status line: HTTP/1.1 200 OK", "the status line as received")
        e.orca_step(orca, "Ctrl+Tab to the quota", "ctrl+Tab")
        e.heard(orca, "Quota: The reply reports no quota.", "the quota section")
        e.orca_step(orca, "Ctrl+Tab to the headers", "ctrl+Tab")
        e.heard(orca, "Response headers", "the headers section")
        e.orca_step(orca, "Ctrl+Tab to the reply, Ctrl+Tab to the request", "ctrl+Tab", "ctrl+Tab")
        said = e.heard(orca, "GET /apijsonv2.php?token=", "the request as sent")
        e.check(said is not None and "demo" not in said and "\u2026" in said,
                "the request's token is masked (said %r)" % said)
        e.orca_step(orca, "Ctrl+Tab to the timeline", "ctrl+Tab")
        said = e.heard(orca, "Timeline.", "the timeline")
        # The steps come as a phrase of their own after the section's name, a moment later.
        said = e.heard(orca, ": resolve ", "the timeline's steps")
        e.check(said is not None and re.search(r"TLS \d+\.\d ms", said) is not None,
                "the timeline says its steps (said %r)" % orca.said())

        e.orca_step(orca, "Escape", "Escape")
        e.heard(orca, "{} (2)", "back in the tree, its row spoken")
        e.check(e.wait_for(lambda: e.has(top, pyatspi.STATE_ACTIVE), "the main window is active",
                           5), "Escape gives the keyboard back to the main window")
    e.finish()
