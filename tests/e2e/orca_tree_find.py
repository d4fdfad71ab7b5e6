"""What Orca says in the JSON tree and its find bar, by keyboard only.

    orca_tree_find.py CHECK     (run by run_e2e.sh, as e2e_checks.py is)

Orca runs headless beside the program (orca_session.py), and each step asserts the words it
spoke after the keys: folding says "collapsed" and "expanded", the commands that fold the whole
tree say what they did, entering the tree speaks its current row (also after Escape from the
find bar), and the find bar speaks its field, the count a moment after typing
stops, the new current row on Enter and F3, and a query's error with its position."""

import sys

import e2e_checks as e
from orca_session import Orca


def step(orca, what, keys=(), typed=None):
    """Presses keys (or types text), then lets Orca finish; prints what it said."""
    orca.settle()
    orca.step()
    print("## " + what)
    if typed is not None:
        e.xdotool("type", "--delay", "60", typed)
    for key in keys:
        e.press(key)


def heard(orca, phrase, what, seconds=8.0):
    spoken = orca.wait_for(phrase, seconds)
    orca.settle()
    for line in orca.said():
        print("   " + line)
    return e.check(spoken is not None, "%s: Orca says %r" % (what, phrase))


def heard_after(orca, first, last, what, seconds=8.0):
    """first, then last among the phrases of the step (the later focus is the one kept)."""
    orca.wait_for(last, seconds)
    orca.settle()
    said = orca.said()
    for line in said:
        print("   " + line)
    at_first = [i for i, s in enumerate(said) if first in s]
    at_last = [i for i, s in enumerate(said) if last in s]
    return e.check(bool(at_first) and bool(at_last) and at_last[-1] > at_first[0],
                   "%s: Orca says %r, then %r" % (what, first, last))


def not_heard(orca, phrase, what):
    orca.settle()
    return e.check(not any(phrase in s for s in orca.said()),
                   "%s: Orca does not say %r" % (what, phrase))


def into_tree(top, orca):
    """After a call: Tab from the token field round to the tree, the row heard last."""
    tree = e.child(top, "tree", "JSON tree")
    for _ in range(8):
        if e.focus_holder(top) is tree:
            return tree
        step(orca, "Tab", ["Tab"])
        orca.settle()
    return tree


def orca_tree(orca):
    top = e.frame()
    e.activate()
    e.call_with_token(top, "demo")
    tree = into_tree(top, orca)
    e.check(tree is not None and e.focus_holder(top) is tree, "Tab reaches the tree")
    heard_after(orca, "JSON tree", "{} (2)", "entering the tree speaks its current row")

    step(orca, "Left on the root", ["Left"])
    heard(orca, "collapsed", "Left folds the current row")
    step(orca, "Right on the root", ["Right"])
    heard(orca, "expanded", "Right unfolds the current row")

    step(orca, "Ctrl+Shift+Left", ["ctrl+shift+Left"])
    heard(orca, "All collapsed", "Collapse all says what it did")
    step(orca, "Ctrl+Shift+Right", ["ctrl+shift+Right"])
    heard(orca, "All expanded", "Expand all says what it did")
    step(orca, "Ctrl+2", ["ctrl+2"])
    heard(orca, "Expanded to level 2", "Expand to level 2 says what it did")

    e.finish()


def orca_tree_menu(orca):
    """Both keys that open the tree's menu start it on its first item, and Escape from it speaks
    the row the keys act on again."""
    top = e.frame()
    e.activate()
    e.call_with_token(top, "demo")
    into_tree(top, orca)
    for name, key in (("Shift+F10", "shift+F10"), ("the Menu key", "Menu")):
        step(orca, name, [key])
        heard(orca, "Copy", "%s opens the menu on its first item" % name)
        step(orca, "Escape from the menu opened by " + name, ["Escape"])
        heard(orca, "{} (2)", "closing the tree's menu speaks the current row again")
    e.finish()


def orca_find(orca):
    top = e.frame()
    e.activate()
    e.call_with_token(top, "demo")
    e.check(e.child(top, "text", "Token:") is not None, "the token field is there")

    step(orca, "Ctrl+F", ["ctrl+f"])
    heard(orca, "Find", "Ctrl+F speaks the field")
    field = e.child(top, "text", "Find")
    clear = None
    if field is not None:
        for acc in e.nodes(field.parent):
            if acc.getRoleName() == "push button" and acc.name == "Clear":
                clear = acc
    e.check(clear is not None, "the field's clear button is named Clear")

    step(orca, "type gold", typed="gold")
    heard(orca, "1 of 4", "the count is spoken once typing stops")
    e.check(sum("of 4" in s for s in orca.said()) == 1,
            "the count is spoken once, not on every key")
    step(orca, "Enter", ["Return"])
    heard(orca, "2 of 4", "Enter speaks the count and the new current row")
    e.check(any("gold" in s and "$." in s for s in orca.said()),
            "Enter speaks the new current row's text and path")
    step(orca, "F3", ["F3"])
    heard(orca, "3 of 4", "F3 speaks the next match")
    step(orca, "Shift+F3", ["shift+F3"])
    heard(orca, "2 of 4", "Shift+F3 speaks the previous match")

    step(orca, "type nothing-like-it", ["ctrl+a"], typed="zzz")
    heard(orca, "No matches", "a text found nowhere says No matches")
    step(orca, "type $.items[0", ["ctrl+a"], typed="$.items[0")
    heard(orca, "at 10", "an invalid query's error is spoken with its position")

    step(orca, "Escape", ["Escape"])
    heard(orca, "level ", "Escape from the bar speaks the tree's current row")
    step(orca, "Ctrl+F again", ["ctrl+f"])
    heard(orca, "at 10", "the field, entered again, is read with what the bar says")
    e.finish()


CHECKS = {
    "orca-tree": orca_tree,
    "orca-find": orca_find,
    "orca-tree-menu": orca_tree_menu,
}


def run(name):
    """Runs one of CHECKS with Orca started for it (e2e_checks.py registers them)."""
    orca = Orca()
    try:
        if not e.check(orca.start(), "Orca starts and says it is on"):
            e.finish()
        CHECKS[name](orca)
    finally:
        orca.stop()


if __name__ == "__main__":
    run(sys.argv[1])
