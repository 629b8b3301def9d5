#!/usr/bin/python3
"""Lists the accessible tree of a running program through AT-SPI, as a screen reader sees it.

    accessible_tree.py <program name> [seconds to wait]

Prints one line a node: the role, the name in quotes and the description after "--", indented
by depth. Ends with 1 when the program does not appear on the accessibility bus in time, and with
2 when a control that a user works (a button, a field, a list, a check box) has no name.
"""
import sys
import time

import pyatspi

# The roles of the controls that a user works and that need a name of their own.
CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_LIST,
    pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_SPIN_BUTTON,
}


def find_application(name, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is not None and application.name == name:
                return application
        time.sleep(0.2)
    return None


def walk(node, depth, unnamed):
    role = node.getRoleName()
    name = node.name or ""
    description = node.description or ""
    line = "  " * depth + role
    line += ' "%s"' % name
    if description:
        line += " -- " + description
    print(line)
    if node.getRole() in CONTROLS and not name.strip():
        unnamed.append("  " * depth + role)
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            walk(child, depth + 1, unnamed)


def main():
    name = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20
    application = find_application(name, seconds)
    if application is None:
        print("%s is not on the accessibility bus" % name, file=sys.stderr)
        return 1
    unnamed = []
    walk(application, 0, unnamed)
    if unnamed:
        print("controls without a name:", file=sys.stderr)
        for line in unnamed:
            print(line, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
