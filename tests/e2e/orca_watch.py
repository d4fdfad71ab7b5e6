"""What Orca says of the watch in the call details (e2e_checks.py orca-watch), by keyboard only:
its section's parts as their keys and Tab reach them; started every 5 s against a service that
fails, the back-off announced where the keyboard is, once; Stop announced. Each step waits, with
a bound, for the phrase it expects."""

import e2e_checks as e
from orca_session import listening


def check_orca_watch():
    with listening(e) as (top, orca):
        e.call_with_token(top, "status-500",
                          lambda t: "500" in (e.text_of(e.child(t, "text", "Reply text")) or ""))
        details = e.open_details_by_status_line(top, e.child(top, "label", "HTTP Status:"))
        e.check(details is not None, "the call details are open")

        # The section's key, then the interval's, as their underlined letters say: one step,
        # since the section may hand its first part the focus itself, so that the interval is
        # spoken on the first key rather than the second.
        e.orca_step(orca, "Alt+W to the watch, Alt+V to the interval", "alt+w", "alt+v")
        said = e.heard(orca, "Repeat every 60 s spin button", "the interval, named once")
        e.check(said is None or said.count("Repeat every") == 1,
                "the interval's caption is said once (said %r)" % said)
        e.orca_step(orca, "5 s typed", "ctrl+a", "5", "Return")
        e.orca_step(orca, "Tab to Start", "Tab")
        e.heard(orca, "Start push button", "the button")

        # The watch's first call fails as the user's did (one failure keeps the interval); the
        # second, 5 s later, makes it back off, which it says where the user is.
        e.orca_step(orca, "Space on Start", "space")
        said = e.heard(orca, "Watch backing off: next call in 10 s after 2 failures",
                       "the back-off, announced", 20)
        e.check(said is None or sum("backing off" in p for p in orca.said()) == 1,
                "the back-off is said once, not with the countdown (said %r)" % orca.said())
        e.orca_step(orca, "Space on Stop", "space")
        e.heard(orca, "Watch stopped.", "the stop, announced")
        e.orca_step(orca, "Tab to the state", "Tab")
        e.heard(orca, "State: Stopped", "the state line, by its caption and value")
    e.finish()
