"""What the stress test's two clients share: finding the program on the accessibility bus,
walking what it shows, and reading each node as a screen reader does."""
import subprocess
import time

import pyatspi


def find_app(pid, timeout=60):
    end = time.time() + timeout
    while time.time() < end:
        try:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == pid:
                    return app
        except Exception:
            pass
        time.sleep(0.3)
    return None


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def walk_showing(node, top=True):
    """The node and every showing node under it; hidden subtrees are skipped."""
    if not top and not showing(node):
        return
    yield node
    try:
        count = min(node.childCount, 400)
    except Exception:
        count = 0
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            child = None
        if child is not None:
            yield from walk_showing(child, False)


def role(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""


def name(node):
    try:
        return node.name or ""
    except Exception:
        return ""


def read(node):
    """Name, text and description at once, as a screen reader speaks a node."""
    out = [name(node)]
    try:
        text = node.queryText()
        out.append(text.getText(0, text.characterCount) or "")
    except Exception:
        out.append("")
    try:
        out.append(node.description or "")
    except Exception:
        out.append("")
    return out


def sweep(app):
    """Reads every showing node once; how many were read."""
    count = 0
    for node in walk_showing(app):
        read(node)
        count += 1
    return count


def alive(pid):
    """False once the process has ended (a zombie waiting for its parent counts as ended)."""
    out = subprocess.run(["ps", "-o", "stat=", "-p", str(pid)], capture_output=True,
                         text=True).stdout.strip()
    return out != "" and not out.startswith("Z")
