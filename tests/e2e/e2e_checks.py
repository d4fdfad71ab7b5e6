"""What a keyboard and screen-reader user meets in the running program.

    e2e_checks.py CHECK     (run by run_e2e.sh, which starts the program and sets
                             HALVO_E2E_PID and HALVO_E2E_WINDOW)

Every expectation is read from the running program over AT-SPI, the way a screen reader reads
it, after real key presses and clicks sent through the X server (xdotool). Each check prints
what it read and exits non-zero with the list of what did not hold."""

import os
import re
import subprocess
import sys
import time

import pyatspi

PID = int(os.environ["HALVO_E2E_PID"])
WINDOW = os.environ["HALVO_E2E_WINDOW"]

# The window's caption and the success heading, by code point: a wrong letter that looks the
# same (Arabic yeh for Persian yeh) must fail.
CAPTION = "".join(map(chr, [
    0x48, 0x61, 0x6C, 0x76, 0x6F, 0x20, 0x41, 0x50, 0x49, 0x20, 0x54, 0x65, 0x73, 0x74, 0x65,
    0x72, 0x20, 0x5B, 0x20, 0x76, 0x31, 0x2E, 0x30, 0x2E, 0x30, 0x20, 0x5D, 0x20, 0x2D, 0x20,
    0x31, 0x34, 0x30, 0x31, 0x2E, 0x31, 0x32, 0x2E, 0x30, 0x34]))
CAPTION_LENGTH = 40
SUCCESS_HEADING = "".join(map(chr, [
    0x0627, 0x0637, 0x0644, 0x0627, 0x0639, 0x0627, 0x062A, 0x0020, 0x0628, 0x0627, 0x0020,
    0x0645, 0x0648, 0x0641, 0x0642, 0x06CC, 0x062A, 0x0020, 0x0627, 0x0632, 0x0020, 0x0648,
    0x0628, 0x0020, 0x0633, 0x0631, 0x0648, 0x06CC, 0x0633, 0x0020, 0x062F, 0x0631, 0x06CC,
    0x0627, 0x0641, 0x062A, 0x0020, 0x0634, 0x062F, 0x002E]))
SUCCESS_HEADING_LENGTH = 40

failures = []


def check(condition, what):
    print(("ok      " if condition else "FAILED  ") + what)
    if not condition:
        failures.append(what)
    return condition


def finish():
    if failures:
        print("\n%d expectation(s) did not hold:" % len(failures))
        for f in failures:
            print("  " + f)
        sys.exit(1)
    print("\nall expectations held")


# --- reading the program over AT-SPI ---------------------------------------------------------

def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == PID and app.childCount > 0:
                return app
        except Exception:
            pass
    return None


def wait_for(probe, what, seconds=15.0):
    """probe() until it gives something true; a timeout is a failed expectation, not a hang."""
    end = time.monotonic() + seconds
    while True:
        try:
            value = probe()
        except Exception:
            value = None
        if value or time.monotonic() > end:
            break
        time.sleep(0.1)
    check(bool(value), "in time: " + what)
    return value


def frame():
    app = wait_for(application, "the program is on the accessibility bus")
    if app is None:
        finish()
    return app.getChildAtIndex(0)


def text_of(acc):
    try:
        t = acc.queryText()
        return t.getText(0, t.characterCount)
    except NotImplementedError:
        return None


def has(acc, state):
    return acc.getState().contains(state)


def nodes(acc, depth=0):
    """acc and everything below it, depth first; tables and trees read whole (they are small
    here)."""
    yield acc
    if depth < 6:
        try:
            children = [acc.getChildAtIndex(i) for i in range(acc.childCount)]
        except Exception:
            children = []  # rows that went while being read: the next read sees them anew
        for child in children:
            if child is not None:
                yield from nodes(child, depth + 1)


def child(parent, role, name):
    for acc in nodes(parent):
        if acc.getRoleName() == role and acc.name == name:
            return acc
    return None


def focused(parent):
    found = None
    for acc in nodes(parent):
        if has(acc, pyatspi.STATE_FOCUSED):
            found = acc  # the deepest: a list item inside its list, a row inside its tree
    return found


def describe(acc):
    return "none" if acc is None else "%s %r" % (acc.getRoleName(), acc.name)


# --- the keyboard and the mouse, through the X server ----------------------------------------

def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def activate():
    xdotool("windowfocus", "--sync", WINDOW)


def press(*keys):
    for key in keys:
        xdotool("key", "--clearmodifiers", key)
        time.sleep(0.15)


def pointer_at():
    where = subprocess.run(["xdotool", "getmouselocation", "--shell"], check=True,
                           capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in where.split())
    return int(values["X"]), int(values["Y"])


def click(acc):
    x, y, w, h = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    target = (x + w // 2, y + h // 2)
    # --sync waits for the pointer to move, and one already there never does: xdotool then
    # gives up only after 15 s.
    if pointer_at() != target:
        xdotool("mousemove", "--sync", str(target[0]), str(target[1]))
    xdotool("click", "1")
    time.sleep(0.2)


def call_with_token(top, token, done=None):
    """Types the token into the token field and presses Enter there, as a user starts a call;
    returns once done(top) holds, by default once the status label speaks."""
    token_field = child(top, "text", "Token:")
    click(token_field)
    wait_for(lambda: has(token_field, pyatspi.STATE_FOCUSED), "the token field has the focus")
    xdotool("type", "--delay", "20", token)
    press("Return")
    return wait_for(lambda: (done or status_label)(top), "the call's outcome shows after Enter",
                    30)


def status_label(top):
    for acc in nodes(top):
        if acc.getRoleName() == "label" and acc.name.startswith("HTTP/1.1 "):
            return acc
    return None


class Events:
    """What the program announces on the bus: a popup menu is not among the window's children,
    a screen reader learns of it from the events alone."""

    def __init__(self):
        from gi.repository import GLib
        self.context = GLib.MainContext.default()
        self.seen = []
        self.focus = None
        pyatspi.Registry.registerEventListener(self.record, "object:state-changed:showing",
                                               "object:state-changed:focused")
        self.pump(0.3)
        self.seen.clear()

    def record(self, event):
        try:
            if event.type == "object:state-changed:focused":
                if event.detail1:
                    self.focus = event.source
                return
            self.seen.append((event.type, event.source.getRoleName(), event.detail1))
        except Exception:
            pass

    def pump(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.context.iteration(False)
            time.sleep(0.01)

    def menu_showing(self, showing, seconds=3.0):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.pump(0.1)
            for kind, role, detail in self.seen:
                if role in ("popup menu", "menu") and detail == (1 if showing else 0):
                    return True
        return False


# --- the checks ------------------------------------------------------------------------------

HIDDEN_VALUE_TEXTS = ["10.0.5", "200 OK"]


def says(spoken, value):
    """value in spoken as a whole word: the URL field's port may hold the digits 20."""
    if not spoken:
        return False
    at = spoken.find(value)
    while at >= 0:
        before = spoken[at - 1] if at > 0 else " "
        after = spoken[at + len(value)] if at + len(value) < len(spoken) else " "
        if not before.isalnum() and not after.isalnum() and before != "." and after != ".":
            return True
        at = spoken.find(value, at + 1)
    return False


def check_names():
    top = frame()
    check(top.getRoleName() == "frame", "the main window's role is frame, not %r"
          % top.getRoleName())
    check(top.name == CAPTION and len(top.name) == CAPTION_LENGTH,
          "the main window's name is its caption (%d code units), got %r"
          % (CAPTION_LENGTH, top.name))
    expected = [
        ("push button", "Call WebAPI"),
        ("text", "Token:"),
        ("text", "URL:"),
        ("text", "Reply text"),
        ("tree", "JSON tree"),
        ("table", "Rates table"),
        ("label", "Token:"),
        ("label", "URL:"),
        ("label", "API:"),
    ]
    for role, name in expected:
        found = child(top, role, name)
        check(found is not None and has(found, pyatspi.STATE_SHOWING),
              "a showing %s named %r" % (role, name))
    # The caption labels are the fields' labels: a screen reader says "URL:" because of them.
    url_field = child(top, "text", "URL:")
    if url_field is not None:
        check(url_field.name == child(top, "label", "URL:").name,
              "the URL field's name is its caption's text")
    # The value labels are hidden until a call: neither their text nor the layout's sample
    # values may reach a screen reader.
    for hidden in HIDDEN_VALUE_TEXTS + ["20"]:
        holders = [describe(acc) for acc in nodes(top)
                   if any(says(s, hidden) for s in (acc.name, acc.description, text_of(acc)))]
        check(not holders, "%r is nowhere at start, found in %s" % (hidden, holders))
    finish()


def tree_rows(tree):
    return [tree.getChildAtIndex(i) for i in range(tree.childCount)]


def check_success():
    top = frame()
    activate()
    status = call_with_token(top, "demo")
    check(status is not None and status.name == "HTTP/1.1 200 OK",
          "the status label says the status line, got %r" % (status and status.name))
    caption = child(top, "label", "HTTP Status:")
    description = caption.description if caption else ""
    check(bool(description) and "<" not in description and "status 200" in description,
          "the status caption describes the call in plain text, got %r" % description)

    memo = child(top, "text", "Reply text")
    memo_text = text_of(memo) or ""
    check(memo_text.startswith(SUCCESS_HEADING) and len(SUCCESS_HEADING) == SUCCESS_HEADING_LENGTH,
          "the memo's text starts with the success heading, got %r" % memo_text[:60])
    check("\n---\n" in memo_text and '"items"' in memo_text,
          "the memo's text holds the separator line and the reply body")

    tree = child(top, "tree", "JSON tree")
    rows = tree_rows(tree)
    tx, ty, tw, th = tree.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    heights = {row.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)[3] for row in rows}
    row_height = max(heights) if heights else 0
    fits = (th + row_height - 1) // row_height if row_height else -1
    # The reply has far more rows than the view: exactly those in sight are children.
    check(0 < len(rows) <= fits and len(rows) >= fits - 1,
          "the tree's children are the rows in sight: %d of %d that fit in %d pixels"
          % (len(rows), fits, th))
    for i, row in enumerate(rows):
        y = row.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)[1]
        check(row.getLocalizedRoleName() == "tree item" and has(row, pyatspi.STATE_SHOWING)
              and ty <= y < ty + th and row.name,
              "row %d is a showing tree item with its text as name (%s)" % (i, describe(row)))
    # Each row: what its name starts with, and whether it can open and is open (all are,
    # after a load).
    expected_rows = [
        ("{}", True),
        ("total : 20", False),
        ("items :", True),
        ("[0]", True),
        ('slug : "ons_gold"', False),
    ]
    for i, (start, expandable) in enumerate(expected_rows):
        if i >= len(rows):
            check(False, "row %d exists" % i)
            continue
        row = rows[i]
        check(row.name.startswith(start)
              and has(row, pyatspi.STATE_EXPANDABLE) == expandable
              and has(row, pyatspi.STATE_EXPANDED) == expandable,
              "row %d starts with %r, expandable and expanded %s (%s)"
              % (i, start, expandable, describe(row)))

    # From the token field back to the tree (the API list lies between), then through it.
    press("shift+Tab", "shift+Tab")
    wait_for(lambda: has(tree, pyatspi.STATE_FOCUSED) or focused(tree) in rows,
             "the tree has the focus after two Shift+Tab")
    names = [row.name for row in rows]  # the rows come anew after a collapse
    # The tree shows a current row as soon as it has the focus: the first one, none being current.
    wait_for(lambda: (lambda f: f if f is not None and f.name == names[0] else None)(
        focused(tree)), "on entering the tree the focus is on row 0 %r" % names[0], 5)
    steps = [
        # key, the row that has the focus after it, that row expanded
        ("Left", 0, False),
        ("Right", 0, True),
        ("Right", 1, False),
        ("Down", 2, True),
        ("Left", 2, False),
    ]
    for key, index, expanded in steps:
        press(key)
        want = names[index]
        now = wait_for(lambda: (lambda f: f if f is not None and f.name == want else None)(
            focused(tree)), "after %s the focus is on row %d %r" % (key, index, want), 5)
        if now is not None:
            check(has(now, pyatspi.STATE_EXPANDED) == expanded,
                  "after %s row %d is %s" % (key, index, "expanded" if expanded else
                                             "not expanded"))
    finish()


def check_keys():
    top = frame()
    activate()
    events = Events()
    status = call_with_token(top, "demo")
    check(status is not None, "Enter in the token field starts the call: the status label shows")
    tree = child(top, "tree", "JSON tree")
    press("shift+Tab", "shift+Tab")
    first = tree.getChildAtIndex(0).name
    wait_for(lambda: focused(tree) is not None and focused(tree).name == first,
             "the first row has the focus")
    events.seen.clear()
    press("shift+F10")
    check(events.menu_showing(True), "Shift+F10 on the tree shows a popup menu")
    press("Down")
    events.pump(0.5)
    item = events.focus
    check(item is not None and item.getRoleName() == "menu item",
          "Down in the menu focuses a menu item (%s)" % describe(item))
    if item is not None:
        check(item.parent is not None and item.parent.getRoleName() in ("popup menu", "menu"),
              "the menu item lies in a popup menu (%s)" % describe(item.parent))
    events.seen.clear()
    press("Escape")
    check(events.menu_showing(False), "Escape hides the popup menu")
    back = wait_for(lambda: (lambda f: f if f is not None and (f.name == "JSON tree" or f.name
                                                              == first) else None)(
        focused(top)), "after Escape the focus is back on the tree", 5)
    check(back is not None, "the tree (or its row) has the focus again")
    finish()


# Tab order: the window's controls in the order Tab reaches them, starting on the button.
TAB_ORDER_AFTER_SUCCESS = [
    ("push button", "Call WebAPI"),
    ("text", "URL:"),
    ("tree", "JSON tree"),
    ("combo box", None),
    ("text", "Token:"),
    ("table", "Rates table"),
]
# After a failure the tree is hidden and the memo it covered is what the user reads.
TAB_ORDER_AFTER_FAILURE = [
    ("push button", "Call WebAPI"),
    ("text", "URL:"),
    ("text", "Reply text"),
    ("combo box", None),
    ("text", "Token:"),
    ("table", "Rates table"),
]


def focus_holder(top):
    """The control that has the focus: a row or a cell counts as its tree or table. A grid's
    current cell may keep its focused state while the grid has lost the focus, so a control
    that is focused itself wins."""
    controls = [top.getChildAtIndex(i) for i in range(top.childCount)]
    for control in controls:
        if control is not None and has(control, pyatspi.STATE_FOCUSED):
            return control
    for control in controls:
        if control is not None and focused(control) is not None:
            return control
    return None


def check_tab_cycle(top, order, when):
    button = child(top, "push button", "Call WebAPI")
    # The cycle starts on the button; a click would press it.
    button.queryComponent().grabFocus()
    time.sleep(0.2)
    check(has(button, pyatspi.STATE_FOCUSED), "%s: Tab reaches the button" % when)
    reached = []
    for i in range(len(order)):
        if i:
            press("Tab")
        time.sleep(0.2)
        holder = focus_holder(top)
        reached.append((holder.getRoleName(), holder.name) if holder else None)
    for i, ((role, name), got) in enumerate(zip(order, reached)):
        check(got is not None and got[0] == role and (name is None or got[1] == name),
              "%s: stop %d of Tab is %s %r, got %s" % (when, i, role, name, got))
    press("Tab")
    time.sleep(0.2)
    check(has(button, pyatspi.STATE_FOCUSED), "%s: Tab after the last stop is on the button"
          % when)


def check_tab_order():
    top = frame()
    activate()
    check_tab_cycle(top, TAB_ORDER_AFTER_SUCCESS, "at start")
    call_with_token(top, "demo")
    check_tab_cycle(top, TAB_ORDER_AFTER_SUCCESS, "after a success")
    token_field = child(top, "text", "Token:")
    click(token_field)
    press("ctrl+a", "BackSpace")
    call_with_token(top, "status-404",
                    lambda t: "404" in (text_of(child(t, "text", "Reply text")) or ""))
    check_tab_cycle(top, TAB_ORDER_AFTER_FAILURE, "after a failure")
    finish()


def take_screenshot():
    """For screenshots.sh: a success, then a failure, then the window's picture, whose grid
    shows the rates of the success greyed as outdated."""
    top = frame()
    activate()
    call_with_token(top, "demo")
    click(child(top, "text", "Token:"))
    press("ctrl+a", "BackSpace")
    call_with_token(top, "status-404",
                    lambda t: "404" in (text_of(child(t, "text", "Reply text")) or ""))
    time.sleep(0.5)
    subprocess.run([os.environ["HALVO_E2E_GRAB"], WINDOW, os.environ["HALVO_E2E_SHOT"]],
                   check=True)
    finish()


def selected_row(tree):
    for row in tree_rows(tree):
        if row is not None and has(row, pyatspi.STATE_SELECTED):
            return row
    return None


def count_text(count):
    """The count a screen reader reads from the label named Matches: its text, or its
    description (the same text) where the label gives no text."""
    return (text_of(count) or "").strip() or count.description


def open_find_bar(top):
    """After a call (the focus in the token field): Ctrl+F, then "gold" typed into the bar."""
    press("ctrl+f")
    field = wait_for(lambda: (lambda f: f if f is not None and f.getRoleName() == "text"
                              and f.name == "Find" else None)(focused(top)),
                     "Ctrl+F in the token field puts the focus in the Find field", 5)
    xdotool("type", "--delay", "40", "gold")
    count = child(top, "label", "Matches")
    check(count is not None, "the bar has a label named Matches")
    wait_for(lambda: count is not None and count_text(count).startswith("1 of "),
             "the count reads 1 of the matches after typing", 10)
    return field, count


def check_find():
    top = frame()
    activate()
    call_with_token(top, "demo")
    field, count = open_find_bar(top)
    for role, name in [("push button", "Previous match"), ("push button", "Next match"),
                       ("check box", "Only matches"), ("label", "Path")]:
        check(child(top, role, name) is not None, "the bar has a %s named %r" % (role, name))
    text = count_text(count) if count is not None else ""
    check(text == "1 of 4", "the count says 1 of 4 (four gold slugs), got %r" % text)
    tree = child(top, "tree", "JSON tree")
    first = wait_for(lambda: selected_row(tree), "a row of the tree is current")
    first_name = first.name if first is not None else ""
    check("gold" in first_name, "the current row is the first match, got %r" % first_name)
    press("Return")
    wait_for(lambda: count is not None and count_text(count) == "2 of 4",
             "Enter makes the count say 2 of 4", 5)
    second = wait_for(lambda: (lambda r: r if r is not None and r.name != first_name else None)(
        selected_row(tree)), "Enter moves the tree's current row", 5)
    second_name = second.name if second is not None else ""
    check("gold" in second_name, "the current row is the second match, got %r" % second_name)
    press("Escape")
    back = wait_for(lambda: (lambda f: f if f is not None and f.name == second_name else None)(
        focused(tree)), "after Escape the focus is on the tree's current row", 5)
    check(back is not None, "Escape gives the focus back to the tree at the match")
    check(child(top, "text", "Find") is None or not has(child(top, "text", "Find"),
                                                        pyatspi.STATE_SHOWING),
          "Escape hides the bar")
    finish()


def take_find_screenshot():
    """For screenshots.sh: the window after a success with the find bar open on "gold"."""
    top = frame()
    activate()
    call_with_token(top, "demo")
    open_find_bar(top)
    press("Return")
    time.sleep(0.5)
    subprocess.run([os.environ["HALVO_E2E_GRAB"], WINDOW, os.environ["HALVO_E2E_SHOT"]],
                   check=True)
    finish()


def details_frame():
    """The call details window, a frame of the program's own beside the main window."""
    app = application()
    if app is None:
        return None
    for i in range(app.childCount):
        acc = app.getChildAtIndex(i)
        if acc is not None and acc.name.startswith("Call details"):
            return acc
    return None


def deep_focused(acc, depth=0):
    """The focused object below acc, however deep: the summary lies in a tab's scroll area."""
    if acc is None or depth > 14:
        return None
    if has(acc, pyatspi.STATE_FOCUSED):
        return acc
    for i in range(acc.childCount):
        found = deep_focused(acc.getChildAtIndex(i), depth + 1)
        if found is not None:
            return found
    return None


def showing(acc):
    return acc is not None and has(acc, pyatspi.STATE_SHOWING)


def open_details_by_status_line(top, label=None):
    """A double-click on the status line (or its caption): the details come up with the
    keyboard in them."""
    label = label or status_label(top)
    x, y, w, h = label.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdotool("mousemove", "--sync", str(x + w // 2), str(y + h // 2))
    xdotool("click", "--repeat", "2", "--delay", "80", "1")
    return wait_for(lambda: (lambda d: d if showing(d) else None)(details_frame()),
                    "a double-click on the status line opens the call details", 10)


def check_call_details():
    """The status line opens the call details with the focus on the summary's first line,
    Escape closes them, Ctrl+I brings them up beside the window (the focus stays)."""
    top = frame()
    activate()
    call_with_token(top, "demo")
    details = open_details_by_status_line(top)
    check(details is not None and re.fullmatch(r"Call details - \d\d:\d\d:\d\d", details.name)
          is not None, "the details' title is 'Call details - HH:mm:ss', got %s"
          % describe(details))
    outcome = wait_for(lambda: (lambda f: f if f is not None and f.name.startswith("Outcome")
                                else None)(deep_focused(details_frame())),
                       "the keyboard lands on the summary's outcome", 5)
    check(outcome is not None, "the focus is on the outcome line, got %s" % describe(outcome))
    status = details and child(details, "label", "Status line: HTTP/1.1 200 OK")
    check(status is not None, "the summary names the status line as received")
    check(details is not None and any(a.getRoleName() == "page tab" and a.name == "Request"
                                      for a in nodes(details)), "the Request section is a tab")
    press("ctrl+f")
    # Qt's tab bar tells its current tab by the focused state (it has no selected one).
    wait_for(lambda: any(a.getRoleName() == "page tab" and a.name == "Reply" and
                         (has(a, pyatspi.STATE_SELECTED) or has(a, pyatspi.STATE_FOCUSED))
                         for a in nodes(details_frame())),
             "Ctrl+F in the summary goes to the Reply section", 5)
    press("Escape")
    wait_for(lambda: not showing(details_frame()), "Escape closes the call details", 5)
    activate()
    press("ctrl+i")
    wait_for(lambda: showing(details_frame()), "Ctrl+I shows the call details", 10)
    time.sleep(0.3)
    check(has(child(top, "text", "Token:"), pyatspi.STATE_FOCUSED),
          "Ctrl+I leaves the focus in the token field")
    finish()


def take_details_screenshots():
    """For screenshots.sh: the call details' summary after a success, then after a 401."""
    top = frame()
    for token, shot, done in (
            ("demo", "HALVO_E2E_SHOT", None),
            ("status-401", "HALVO_E2E_SHOT_401",
             lambda t: "401" in (text_of(child(t, "text", "Reply text")) or ""))):
        activate()
        click(child(top, "text", "Token:"))
        press("ctrl+a", "BackSpace")
        call_with_token(top, token, done)
        # By the caption, which a failure leaves in sight: the details come up on top.
        open_details_by_status_line(top, child(top, "label", "HTTP Status:"))
        time.sleep(1.0)
        found = subprocess.run(["xdotool", "search", "--pid", str(PID), "--name", "^Call details"],
                               capture_output=True, text=True).stdout.split()
        check(bool(found), "the details' X window is found")
        if not found:
            continue
        subprocess.run([os.environ["HALVO_E2E_GRAB"], found[-1], os.environ[shot]], check=True)
        # Closed again, so that it covers nothing the next call needs.
        xdotool("windowfocus", "--sync", found[-1])
        press("Escape")
        wait_for(lambda: not showing(details_frame()), "Escape closes the call details", 5)
    finish()


def close_window():
    """Asks the window to close as a window manager does when the user closes it: the
    WM_DELETE_WINDOW message of the ICCCM (there is no window manager under Xvfb)."""
    from Xlib import X, display
    from Xlib.protocol import event
    d = display.Display()
    window = d.create_resource_object("window", int(WINDOW))
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    message = event.ClientMessage(window=window, client_type=protocols,
                                  data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(message, event_mask=X.NoEventMask)
    # A round trip, not a flush: the connection closes when this returns, and a server that
    # sees the close before it has read the request drops the request with it (on a loaded
    # machine the message was lost so, once in a few runs).
    d.sync()


def program_ended():
    try:
        with open("/proc/%d/stat" % PID) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except FileNotFoundError:
        return True


def check_close_during_call():
    """Closing the window while a call waits on a server that has not answered ends the request
    and the program at once, instead of after the server's 20 s."""
    top = frame()
    activate()
    call_with_token(top, "slow-20000", done=lambda top: True)
    time.sleep(1.0)  # the request is out and the command waits for the reply
    check(not program_ended() and status_label(top) is None,
          "the call is still waiting when the window is closed")
    started = time.monotonic()
    close_window()
    ended = wait_for(program_ended, "the program ends after the close", 10)
    took = time.monotonic() - started
    # The server would answer after 20 s; a few seconds leave room for a slow sanitizer build.
    check(ended and took < 3.0, "the program ended %.2f s after the close" % took)
    finish()


def call_progress(top):
    """The strip that says what a running call does, while it shows."""
    for acc in nodes(top):
        if acc.name == "Call progress" and has(acc, pyatspi.STATE_SHOWING):
            return acc
    return None


def check_escape_during_call():
    """While a call waits on a slow server, a screen reader finds the strip named "Call
    progress" saying what the call does; Escape, pressed as a user presses it, cancels the call:
    the memo says so, the strip goes, and the program goes on."""
    top = frame()
    activate()
    call_with_token(top, "slow-20000", done=lambda top: True)
    strip = wait_for(lambda: call_progress(top), "the progress strip shows during the call", 5)
    if strip is not None:
        said = wait_for(lambda: strip.description, "the strip describes the call", 3) or ""
        check(said.endswith(" Escape cancels.") and "127.0.0.1" in said or
              said == "Waiting for the reply... Escape cancels.",
              "the strip says what the call does: %r" % said)
        check(not has(strip, pyatspi.STATE_FOCUSABLE), "the strip takes no focus")
    started = time.monotonic()
    press("Escape")
    memo = child(top, "text", "Reply text")
    cancelled = wait_for(lambda: memo is not None and text_of(memo) == "The call was cancelled.",
                         "the memo says the call was cancelled", 5)
    took = time.monotonic() - started
    check(cancelled and took < 3.0, "the call ended %.2f s after Escape" % took)
    check(call_progress(top) is None, "the strip is gone after the call")
    check(not program_ended(), "the program goes on after Escape")
    finish()


# --- what Orca says -----------------------------------------------------------------------------

def heard(orca, phrase, what, seconds=10.0):
    """Checks that Orca says a phrase holding phrase within seconds of the step's start; prints
    what it said in the step either way."""
    found = orca.wait_for(phrase, seconds)
    check(found is not None, "Orca says %r: %s (said %r)" % (phrase, what, orca.said()))
    return found


WALK_STARTED = time.monotonic()


def orca_step(orca, title, *keys):
    orca.settle()
    orca.step()
    print("--- %s (at %.1f s)" % (title, time.monotonic() - WALK_STARTED))
    press(*keys)


def check_orca_walk():
    """One walk of the window by keyboard with Orca listening: the API list, a success, the
    table entered, its menu, a failure and the table again. Each step asserts Orca's words."""
    from orca_session import Orca
    top = frame()
    orca = Orca()
    try:
        check(orca.start(), "Orca starts and says it is on")
        activate()
        orca.settle()
        button = child(top, "push button", "Call WebAPI")
        button.queryComponent().grabFocus()
        wait_for(lambda: has(button, pyatspi.STATE_FOCUSED), "the button has the focus", 5)

        # The API list: its caption, then the item it shows; Alt+Down opens it on that item.
        orca_step(orca, "Tab to the API list", "Tab", "Tab", "Tab")
        heard(orca, "API:", "the list's caption on entry")
        heard(orca, "[ API ]", "the list's value on entry")
        orca_step(orca, "Alt+Down on the API list", "alt+Down")
        heard(orca, "[ API ]", "the item the opened list is on")
        orca_step(orca, "Escape from the list", "Escape")

        # A success fills the table; Tab from the token field enters it on its current cell,
        # which Orca reads with the rest of its row.
        call_with_token(top, "demo")
        orca_step(orca, "Tab into the table after a success", "Tab")
        heard(orca, "Rates table", "the table's name on entry")
        heard(orca, "[ ons_gold ]", "the current cell's row")
        check("1." in orca.said(), "the current cell, row 1, is said on entry (said %r)"
              % orca.said())
        table = child(top, "table", "Rates table")
        check(table is not None and 0 < table.childCount <= 4 + 4 * 20,
              "the table exposes the column headers and the cells in sight only, got %s children"
              % (table.childCount if table else None))
        orca_step(orca, "Right in the table", "Right")
        heard(orca, "Title", "the new column's header")
        heard(orca, "[ ons_gold ]", "the cell moved to")

        # Its menu by keyboard starts on its first item, and says the item's shortcut.
        orca_step(orca, "Shift+F10 on the table", "shift+F10")
        heard(orca, "Copy", "the menu's first item")
        heard(orca, "Ctrl+C", "the first item's shortcut")
        orca_step(orca, "Escape from the menu", "Escape")

        # After a failure the table keeps the earlier rates, and says so on entry.
        token_field = child(top, "text", "Token:")
        click(token_field)
        press("ctrl+a", "BackSpace")
        call_with_token(top, "status-404",
                        lambda t: "404" in (text_of(child(t, "text", "Reply text")) or ""))
        orca_step(orca, "Tab into the table after a failure", "Tab")
        said = heard(orca, "Rates of the call at ", "the table's rates are an earlier call's")
        check(said is not None and re.search(r"Rates of the call at \d\d:\d\d:\d\d", said),
              "the earlier call's time is said as HH:MM:SS, got %r" % said)
        orca_step(orca, "Shift+Tab out of the table", "shift+Tab")
        orca.settle()
        check(not any(has(table.getChildAtIndex(i), pyatspi.STATE_FOCUSED)
                      for i in range(table.childCount) if table.getChildAtIndex(i) is not None),
              "no cell keeps the focused state after the table lost the focus")
        print("--- everything Orca said")
        for phrase in orca.heard:
            print("    " + phrase)
    finally:
        orca.stop()
    finish()


def check_orca_tree():
    """Orca in the JSON tree: folding, the folding commands, entering it and back from its menu
    (orca_tree_find.py)."""
    import orca_tree_find
    orca_tree_find.run("orca-tree")


def check_orca_tree_menu():
    """Orca in the tree's menu: Shift+F10 and the Menu key open it on its first item, Escape
    speaks the tree's current row again (orca_tree_find.py)."""
    import orca_tree_find
    orca_tree_find.run("orca-tree-menu")


def check_orca_find():
    """Orca in the find bar: the field, the count after typing, Enter and F3, a query's error,
    Escape back to the tree (orca_tree_find.py)."""
    import orca_tree_find
    orca_tree_find.run("orca-find")


CHECKS = {
    "names": check_names,
    "success": check_success,
    "keys": check_keys,
    "tab-order": check_tab_order,
    "close-during-call": check_close_during_call,
    "escape-during-call": check_escape_during_call,
    "screenshot": take_screenshot,
    "find": check_find,
    "find-screenshot": take_find_screenshot,
    "call-details": check_call_details,
    "details-screenshots": take_details_screenshots,
    "orca-walk": check_orca_walk,
    "orca-tree": check_orca_tree,
    "orca-tree-menu": check_orca_tree_menu,
    "orca-find": check_orca_find,
    # Outcomes, the busy window and the call's explanation, as Orca says them (orca_outcomes.py).
    "orca-outcomes": lambda: __import__("orca_outcomes").check_orca_outcomes(),
    "orca-details": lambda: __import__("orca_details").check_orca_details(),
    # The rates table's marks after two calls whose prices differ (orca_marks.py).
    "marks": lambda: __import__("orca_marks").check_marks(),
    "marks-screenshot": lambda: __import__("orca_marks").take_marks_screenshot(),
    "orca-marks": lambda: __import__("orca_marks").check_orca_marks(),
    "orca-watch": lambda: __import__("orca_watch").check_orca_watch(),
}

if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in CHECKS:
        sys.exit("usage: e2e_checks.py " + "|".join(CHECKS))
    CHECKS[sys.argv[1]]()
