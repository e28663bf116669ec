"""Reads the running program as a screen reader does while its views remove and rebuild their
children. Usage: stress.py PID SECONDS

A second client (this script with "read") walks every showing node and reads its name, text and
description in a loop for as long as the actions run; the acting client reads everything once
more right after each action, as a screen reader does on the change events. The actions empty the
trash (from its view and from the command palette), delete for good, restore, switch views,
filter the entries grid and move cards on the board, undoing each change so that the journal
comes back to where it started and the cycle can run again. Fails when the program ends."""
import collections
import os
import subprocess
import sys
import time

from atspi_client import alive, find_app, name, read, role, sweep, walk_showing

CYCLES = 12  # bounds the run whatever the time limit
KINDS = ("emptied from the trash view", "emptied from the command palette", "views switched",
         "grid filtered", "cards moved on the board")


class Failed(Exception):
    pass


def xdo(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True)


def window_of(pid):
    best, area = None, -1
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         capture_output=True, text=True).stdout
    for window in out.split():
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                  capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in geometry.splitlines() if "=" in line)
        size = int(values.get("WIDTH", 0)) * int(values.get("HEIGHT", 0))
        if size > area:
            best, area = window, size
    return best


class Actor:
    def __init__(self, pid, app):
        self.pid = pid
        self.app = app
        self.actions = 0
        self.reads = 0
        self.done = collections.Counter()

    def check(self):
        if not alive(self.pid):
            raise Failed("the program ended after %d actions" % self.actions)

    def settle(self):
        """Reads everything at once after an action, as a screen reader does on its events."""
        self.actions += 1
        self.reads += sweep(self.app)
        self.check()

    def find(self, role_name, node_name, timeout=5.0):
        end = time.time() + timeout
        while True:
            for node in walk_showing(self.app):
                if role(node) == role_name and name(node) == node_name:
                    return node
            if time.time() >= end:
                return None
            time.sleep(0.2)

    def key(self, *keys):
        window = window_of(self.pid)
        if window:
            xdo("windowfocus", "--sync", window)
        for k in keys:
            xdo("key", "--clearmodifiers", k)
        time.sleep(0.15)
        self.settle()

    def press(self, node_name, role_name="push button", timeout=5.0):
        node = self.find(role_name, node_name, timeout)
        if node is None:
            return False
        try:
            node.queryAction().doAction(0)
        except Exception:
            return False
        self.settle()
        return True

    def type_text(self, field_name, text):
        field = self.find("text", field_name)
        if field is None:
            return False
        try:
            field.queryEditableText().setTextContents(text)
        except Exception:
            return False
        time.sleep(0.1)
        self.settle()
        return True

    def view(self, number):
        self.key("Escape", "ctrl+%d" % number)

    # --- the cycle ----------------------------------------------------------------------------

    def trash_counts(self):
        """The trash heading's counts ("N записей, M проектов"), or None when it is not shown."""
        for node in walk_showing(self.app):
            if role(node) == "filler" and name(node) == "Корзина":
                return read(node)[2]
        return None

    def trash(self):
        self.view(5)
        undo = 0
        undo += self.press("Удалить навсегда")
        undo += self.press("Восстановить")
        full = self.trash_counts()
        if not self.press("Очистить корзину"):
            raise Failed("no \"Очистить корзину\" in the trash")
        undo += 1
        if self.trash_counts() != full:
            self.done["emptied from the trash view"] += 1
        for _ in range(undo):
            self.key("ctrl+z")

    def palette(self):
        self.view(5)
        full = self.trash_counts()
        self.key("ctrl+shift+p")
        field = self.find("text", "Команда…", timeout=3)
        if field is None:
            self.key("Escape")
            return
        field.queryEditableText().setTextContents("Очистить корзину")
        time.sleep(0.2)
        self.settle()
        self.key("Return")
        if self.trash_counts() != full:
            self.done["emptied from the command palette"] += 1
            self.key("ctrl+z")

    def views(self):
        for number in (1, 2, 3, 4, 5, 6, 4, 1):
            self.view(number)
        self.done["views switched"] += 1

    def grid(self):
        self.view(1)
        for text in ("номер 1", "номер 2", "работ", "нет такого", ""):
            if self.type_text("Поиск записей...", text):
                self.done["grid filtered"] += 1

    def cards(self, column):
        for node in walk_showing(self.app):
            if role(node) == "list" and name(node) == column:
                return node, node.childCount
        return None, 0

    def board(self):
        self.view(3)
        if self.cards("План")[0] is None:
            self.press("Проект 0", timeout=2)
        for source, target in (("План", "В работе"), ("В работе", "Готово")):
            column, count = self.cards(source)
            before = self.cards(target)[1]
            if column is None or count == 0:
                continue
            try:
                column.getChildAtIndex(0).queryAction().doAction(1)  # takes the keyboard
            except Exception:
                continue
            self.settle()
            self.key("space", "Right", "space")
            if self.cards(target)[1] == before + 1:
                self.done["cards moved on the board"] += 1
                self.key("ctrl+z")


def main():
    pid, seconds = int(sys.argv[1]), float(sys.argv[2])
    app = find_app(pid)
    if app is None:
        print("FAIL: the program never appeared on the accessibility bus")
        return 1
    actor = Actor(pid, app)
    if actor.find("push button", "Корзина", timeout=60) is None:
        print("FAIL: the window never showed its header")
        return 1
    stop = os.path.join(os.environ.get("TMPDIR", "/tmp"), "quillary-a11y-stop-%d" % os.getpid())
    reader = subprocess.Popen([sys.executable, os.path.abspath(__file__), "read", str(pid), stop])
    end = time.time() + seconds
    cycles = 0
    try:
        # The first cycle runs whole however slow the machine is; then as many as the time allows.
        while cycles < CYCLES and (cycles == 0 or time.time() < end):
            for step in (actor.trash, actor.palette, actor.views, actor.grid, actor.board):
                step()
            cycles += 1
        time.sleep(1)
        actor.check()
    except Failed as failure:
        print("FAIL: %s" % failure)
        return 1
    finally:
        open(stop, "w").close()
        reader.wait(timeout=60)
        os.unlink(stop)
    print("%d cycles, %d actions, %d nodes read by the acting client" %
          (cycles, actor.actions, actor.reads))
    for what, times in sorted(actor.done.items()):
        print("%s: %d" % (what, times))
    # Each kind of change must have happened, or the run proved nothing about it.
    missing = [what for what in KINDS if actor.done[what] == 0]
    if missing:
        print("FAIL: never done: %s" % ", ".join(missing))
        return 1
    return 0


def read_until_stopped(pid, stop):
    app = find_app(pid)
    reads = 0
    while app is not None and not os.path.exists(stop) and alive(pid):
        reads += sweep(app)
    print("%d nodes read by the reading client" % reads)


if __name__ == "__main__":
    if sys.argv[1] == "read":
        read_until_stopped(int(sys.argv[2]), sys.argv[3])
    else:
        sys.exit(main())
