"""The rates table's marks as a user meets them: two calls in a row whose prices differ (the
demo reply, then a rates-like reply of other prices), then the table's Price cell read over
AT-SPI (its description says the change in words) and heard from Orca on entering it, and a
picture of the window for the report (marks-screenshot)."""

import os
import re
import subprocess
import time

import e2e_checks as e
from orca_session import listening

# "up 97,965.50 from 2,034.50 (+4815.21%) since 14:03:21": the words, whatever the figures.
CHANGE_WORDS = re.compile(
    r"(up|down) [0-9,.]+ from [0-9,.]+( \([+-][0-9,.]+%\))? since \d\d:\d\d:\d\d")


def price_cell(top, row=0):
    table = e.child(top, "table", "Rates table")
    if table is None:
        return None
    try:
        return table.queryTable().getAccessibleAt(row, 2)
    except Exception:  # the table is being refilled
        return None


def first_price(top):
    cell = price_cell(top)
    return cell.name if cell is not None else None


def two_calls(top):
    """The demo reply, then one whose prices differ; returns the first call's price of row 1."""
    e.call_with_token(top, "demo")
    before = first_price(top)
    e.check(before is not None, "the first call fills the table")
    e.click(e.child(top, "text", "Token:"))
    e.press("ctrl+a", "BackSpace")
    e.call_with_token(top, "rates-4000", lambda t: first_price(t) not in (None, before))
    return before


def check_marks():
    top = e.frame()
    e.activate()
    before = two_calls(top)
    cell = price_cell(top)
    words = cell.description if cell is not None else ""
    e.check(CHANGE_WORDS.fullmatch(words or "") is not None,
            "the Price cell's description says the change in words, got %r" % words)
    e.check(("from %s " % before) in (words or ""),
            "the words name the earlier price %r, got %r" % (before, words))
    e.check(cell is not None and cell.name == first_price(top) and "(" not in cell.name,
            "the cell's name is the price alone, got %r" % (cell.name if cell else None))
    e.finish()


def take_marks_screenshot():
    top = e.frame()
    e.activate()
    two_calls(top)
    time.sleep(0.5)
    subprocess.run([os.environ["HALVO_E2E_GRAB"], e.WINDOW, os.environ["HALVO_E2E_SHOT"]],
                   check=True)
    e.finish()


def check_orca_marks():
    with listening(e) as (top, orca):
        before = two_calls(top)
        e.orca_step(orca, "Tab into the table after the second call", "Tab")
        e.heard(orca, "Rates table", "the table's name on entry")
        e.orca_step(orca, "Right twice, to the Price cell", "Right", "Right")
        said = e.heard(orca, "from %s" % before,
                       "the change of the cell, in words")
        e.check(said is not None and CHANGE_WORDS.search(said) is not None,
                "Orca says 'up ... from ... since HH:MM:SS' of the cell, got %r" % said)
    e.finish()
