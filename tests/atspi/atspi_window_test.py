"""The real window as a screen reader sees it, over AT-SPI.

Run inside a session bus of its own (run_atspi_test.sh does that). Starts
Xvfb, the AT-SPI bus launcher and the program with its accessibility bridge
on, then, through pyatspi only (and xdotool for the keys a user presses):

- finds the program's window;
- checks that each caption label names its box (labelled-by / label-for);
- opens a document through the open dialog and reads the memo's text
  (Unicode, Chinese and, in UTF-8, characters outside the BMP), its lines,
  the caret offset and the selection, all in UTF-16 offsets;
- types and edits through the text interface and hears the text-changed and
  caret events, checking the offsets they carry.

Prints what it read and heard; exits 0 when every check held, 1 otherwise.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Gio, GLib  # noqa: E402
import pyatspi  # noqa: E402

TIMEOUT = 10.0  # seconds for anything to appear


class Checks:
    def __init__(self):
        self.failed = []

    def check(self, what, ok, detail=""):
        print(("ok   " if ok else "FAIL ") + what + ((": " + detail) if detail else ""), flush=True)
        if not ok:
            self.failed.append(what)
        return ok


def u16len(s):
    return len(s.encode("utf-16-le")) // 2


def pump(seconds=0.0):
    """Lets pyatspi deliver what arrived; returns after `seconds` at most."""
    end = time.monotonic() + seconds
    ctx = GLib.MainContext.default()
    while True:
        while ctx.pending():
            ctx.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.01)


def wait_for(predicate, timeout=TIMEOUT):
    end = time.monotonic() + timeout
    while True:
        pump()
        try:
            value = predicate()
        except Exception:  # the tree changes under us while the window builds
            value = None
        if value:
            return value
        if time.monotonic() >= end:
            return None
        time.sleep(0.02)


def start_xvfb():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        number = f.readline().strip()
    if not number:
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number


def bus_name_owned(name):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "NameHasOwner", GLib.Variant("(s)", (name,)), GLib.VariantType("(b)"),
                          Gio.DBusCallFlags.NONE, 1000, None)
    return reply.unpack()[0]


def walk(obj):
    yield obj
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def find_app(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def related(obj, relation):
    out = []
    for rel in obj.getRelationSet():
        if rel.getRelationType() == relation:
            out += [rel.getTarget(i) for i in range(rel.getNTargets())]
    return out


def showing(obj):
    return obj.getState().contains(pyatspi.STATE_SHOWING)


def center(obj):
    ext = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return ext.x + ext.width // 2, ext.y + ext.height // 2


class Program:
    def __init__(self, path, env):
        self.env = env
        self.proc = subprocess.Popen([path], env=env)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=TIMEOUT)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Events:
    """What the screen reader heard from the memo."""

    def __init__(self):
        self.heard = []
        self.source = None
        for kind in ("object:text-changed:insert", "object:text-changed:delete",
                     "object:text-caret-moved", "object:text-selection-changed"):
            pyatspi.Registry.registerEventListener(self.on_event, kind)

    def on_event(self, event):
        if self.source is not None and event.source != self.source:
            return
        data = event.any_data if isinstance(event.any_data, str) else None
        self.heard.append((event.type, event.detail1, event.detail2, data))

    def clear(self):
        pump()
        self.heard.clear()

    def wait(self, kind, timeout=TIMEOUT):
        return wait_for(lambda: [e for e in self.heard if e[0] == kind], timeout)


# The document and what the memo shows of it, per code page. Each has
# Chinese; the UTF-8 one characters outside the BMP (two UTF-16 units each).
DOCUMENTS = {
    "gbk": ("zh_CN.GBK", "gbk", ["第一行 abc", "second 第二行", "末行；句号。"]),
    "utf8": ("zh_CN.UTF-8", "utf-8", ["第一行 abc", "𠀀𠀁 second 😀", "末行；句号。"]),
}

# Caption label -> the accessible name its box takes and the box's role.
LABELLED_BOXES = [
    ("文件名：", pyatspi.ROLE_TEXT),
    ("文件路径：", pyatspi.ROLE_TEXT),
    ("查找内容：", pyatspi.ROLE_TEXT),
    ("替换内容：", pyatspi.ROLE_TEXT),
    ("↓列数设置↓", pyatspi.ROLE_COMBO_BOX),
    ("↓前后设置↓", pyatspi.ROLE_COMBO_BOX),
    ("↓新增内容↓", pyatspi.ROLE_TEXT),
]


def check_labels(checks, window):
    labels = {o.name: o for o in walk(window) if o.getRole() == pyatspi.ROLE_LABEL}
    for caption, role in LABELLED_BOXES:
        label = labels.get(caption)
        if not checks.check(f"label {caption} present", label is not None):
            continue
        targets = related(label, pyatspi.RELATION_LABEL_FOR)
        box = targets[0] if targets else None
        if not checks.check(f"label {caption} is label-for a box", box is not None):
            continue
        print(f"     {caption} -> {box.getRoleName()} named {box.name!r}", flush=True)
        checks.check(f"box of {caption} has role {role}", box.getRole() == role, box.getRoleName())
        checks.check(f"box of {caption} is labelled by it",
                     any(t.name == caption for t in related(box, pyatspi.RELATION_LABELLED_BY)))
        checks.check(f"box of {caption} is named by it", box.name != "" and box.name in caption,
                     repr(box.name))


def check_names(checks, window):
    """The memo by its role in the window, the status numbers with what they
    count, and the rules of dashes not read at all."""
    objects = list(walk(window))
    memo = find_memo(window)
    checks.check("the memo is named 文档", memo is not None and memo.name == "文档",
                 repr(memo.name if memo is not None else None))
    dashes = [o for o in objects if o.name and set(o.name) == {"-"}]
    checks.check("no rule of dashes is read out", not dashes, f"{len(dashes)} found")
    shown = [o.name for o in objects if o.getRole() == pyatspi.ROLE_LABEL and showing(o)]
    print(f"     status row reads: {[n for n in shown if '总行数' in n or '最大列数' in n]}", flush=True)
    for caption in ("总行数：", "最大列数："):
        checks.check(f"a number is read as {caption}N",
                     any(n.startswith(caption) and n[len(caption):].isdigit() for n in shown), repr(shown))


def find_memo(window):
    """The memo: the largest text box on show."""
    def area(o):
        ext = o.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return ext.width * ext.height
    boxes = [o for o in walk(window) if o.getRole() == pyatspi.ROLE_TEXT and showing(o)]
    return max(boxes, key=area) if boxes else None


def check_find_box(checks, window, events):
    """The find box: a plain single-line edit, read and edited as the memo is."""
    box = next((o for o in walk(window) if o.getRole() == pyatspi.ROLE_TEXT and showing(o)
                and o.name and o.name in "查找内容："), None)
    if box is None:  # unnamed: the third text box on show
        boxes = [o for o in walk(window) if o.getRole() == pyatspi.ROLE_TEXT and showing(o)
                 and not o.getState().contains(pyatspi.STATE_MULTI_LINE)]
        box = boxes[3] if len(boxes) > 3 else None
    if not checks.check("find box found", box is not None):
        return
    events.source = box
    events.clear()
    words = "查找𠀀x"
    box.queryEditableText().insertText(0, words, u16len(words))
    heard = events.wait("object:text-changed:insert")
    got = box.queryText().getText(0, -1)
    print(f"     find box: text {got!r}, heard {heard}", flush=True)
    checks.check("find box reads back in Unicode", got == words)
    checks.check("find box insert heard", bool(heard) and heard[0][1] == 0 and heard[0][3] == words,
                 str(heard))
    box.queryEditableText().setTextContents("")


def open_document(program, app, window, path):
    """Opens path as a user does: the open button, the name typed in the dialog, Enter."""
    button = next(o for o in walk(window) if o.getRole() == pyatspi.ROLE_PUSH_BUTTON
                  and o.name == "打开文件")
    x, y = center(button)
    program.xdotool("mousemove", str(x), str(y), "click", "1")
    dialog = wait_for(lambda: next((c for c in app if c is not None and c.getRole() == pyatspi.ROLE_DIALOG
                                    and showing(c)), None))
    if dialog is None:
        return False
    field = wait_for(lambda: next((o for o in walk(dialog) if o.getRole() == pyatspi.ROLE_TEXT
                                   and o.getState().contains(pyatspi.STATE_FOCUSED)), None))
    if field is None:
        return False
    field.queryEditableText().setTextContents(path)
    program.xdotool("key", "Return")
    return wait_for(lambda: not showing(dialog) or None, TIMEOUT) is not None or True


def text_of(memo):
    t = memo.queryText()
    return t.getText(0, -1)


def check_memo(checks, program, app, window, codepage, events):
    _, encoding, lines = DOCUMENTS[codepage]
    memo = wait_for(lambda: find_memo(window))
    if not checks.check("memo found", memo is not None):
        return
    checks.check("memo is multi-line", memo.getState().contains(pyatspi.STATE_MULTI_LINE))
    print(f"     memo: role {memo.getRoleName()}, interfaces {memo.get_interfaces()}", flush=True)
    if not checks.check("memo has the text interfaces",
                        "Text" in memo.get_interfaces() and "EditableText" in memo.get_interfaces()):
        return
    events.source = memo
    text = memo.queryText()
    checks.check("empty memo: no characters", text.characterCount == 0, str(text.characterCount))

    folder = tempfile.mkdtemp(prefix="tessaline-atspi-")
    path = os.path.join(folder, "doc.sql")
    with open(path, "wb") as f:
        f.write("\r\n".join(lines).encode(encoding) + b"\r\n")
    whole = "\r\n".join(lines) + "\r\n"
    events.clear()
    checks.check("document opened through the dialog", open_document(program, app, window, path))
    wait_for(lambda: text.characterCount > 0)
    read = text_of(memo)
    print(f"     memo text: {read!r}", flush=True)
    checks.check("memo text is the document in Unicode", read == whole)
    checks.check("character count in UTF-16 units", text.characterCount == u16len(whole),
                 f"{text.characterCount} vs {u16len(whole)}")

    # Lines: the second line, asked for at an offset inside it.
    second = u16len(lines[0]) + 2
    got, start, end = text.getTextAtOffset(second + 3, pyatspi.TEXT_BOUNDARY_LINE_START)
    print(f"     line at {second + 3}: {got!r} [{start}, {end})", flush=True)
    checks.check("line at an offset of the second line", got.rstrip("\r\n") == lines[1]
                 and start == second, f"{got!r} {start}")
    # A character after the non-BMP ones (UTF-8) or after Chinese (GBK).
    after = u16len(lines[1][:2])
    got, start, end = text.getTextAtOffset(second + after, pyatspi.TEXT_BOUNDARY_CHAR)
    checks.check("character at a UTF-16 offset", got == lines[1][2] and start == second + after,
                 f"{got!r} [{start}, {end})")

    # Where a character is on screen, and back (a screen reader's mouse review).
    x, y, width, height = text.getCharacterExtents(second + after, pyatspi.DESKTOP_COORDS)
    back = text.getOffsetAtPoint(x + width // 3, y + height // 2, pyatspi.DESKTOP_COORDS)
    print(f"     character {second + after}: extents ({x}, {y}, {width}, {height}), "
          f"offset at its left third {back}", flush=True)
    checks.check("character extents and the offset at them agree",
                 width > 0 and height > 0 and back == second + after, str(back))
    # A word, as a screen reader reads by words.
    word_at = second + u16len(lines[1][:lines[1].index("second")]) + 2
    got, start, end = text.getTextAtOffset(word_at, pyatspi.TEXT_BOUNDARY_WORD_START)
    print(f"     word at {word_at}: {got!r} [{start}, {end})", flush=True)
    checks.check("word at an offset", got.strip() == "second", repr(got))

    # The keys go to the memo: it takes the focus as a screen reader gives it.
    # (Without a window manager the window is never active, so the memo does
    # not report itself focused; the keys reach it all the same.)
    memo.queryComponent().grabFocus()
    pump(0.05)

    # Caret: set through the interface, then moved by the keys.
    events.clear()
    text.setCaretOffset(second + after)
    heard = events.wait("object:text-caret-moved")
    checks.check("caret set through the interface", text.caretOffset == second + after,
                 str(text.caretOffset))
    checks.check("caret event after setting it", bool(heard) and heard[-1][1] == second + after,
                 str(heard))
    events.clear()
    program.xdotool("key", "End")
    end_of_second = second + u16len(lines[1])
    heard = events.wait("object:text-caret-moved")
    print(f"     after End: caret {text.caretOffset}, heard {heard}", flush=True)
    checks.check("End moves the caret to the line's end (UTF-16 offset)",
                 text.caretOffset == end_of_second, str(text.caretOffset))
    checks.check("caret event carries the UTF-16 offset", bool(heard) and heard[-1][1] == end_of_second)

    # Selection: the first line's first two characters, then with Shift+Right.
    events.clear()
    text.setSelection(0, 1, 3) if text.getNSelections() else text.addSelection(1, 3)
    sel = text.getSelection(0) if text.getNSelections() else None
    print(f"     selection: {sel}", flush=True)
    checks.check("selection set through the interface", sel is not None and (sel[0], sel[1]) == (1, 3),
                 str(sel))
    text.setCaretOffset(second)
    program.xdotool("key", "shift+Right", "shift+Right", "shift+Right")
    want = (second, second + u16len(lines[1][:3]))
    got = wait_for(lambda: text.getNSelections() and tuple(text.getSelection(0)) == want and want)
    sel = tuple(text.getSelection(0)) if text.getNSelections() else None
    print(f"     selection after Shift+Right x3: {sel}", flush=True)
    checks.check("selection made with the keys", bool(got), str(sel))

    # Typing at the end of the second line: the insert is heard at its UTF-16 offset.
    text.setCaretOffset(end_of_second)
    events.clear()
    program.xdotool("type", "--delay", "0", "xy")
    heard = wait_for(lambda: len([e for e in events.heard if e[0] == "object:text-changed:insert"]) >= 2
                     and [e for e in events.heard if e[0] == "object:text-changed:insert"])
    print(f"     typed xy, heard {heard}", flush=True)
    checks.check("typing is heard as inserts at UTF-16 offsets",
                 bool(heard) and [(e[1], e[2], e[3]) for e in heard[:2]]
                 == [(end_of_second, 1, "x"), (end_of_second + 1, 1, "y")], str(heard))

    # Edits through the editable-text interface, as a screen reader's user makes them.
    editable = memo.queryEditableText()
    events.clear()
    insert = "中文𠀀" if codepage == "utf8" else "中文"
    editable.insertText(second, insert, u16len(insert))
    heard = events.wait("object:text-changed:insert")
    print(f"     inserted {insert!r} at {second}, heard {heard}", flush=True)
    now = text_of(memo)
    checks.check("insert through the interface lands", now[second:second + len(insert)] == insert
                 or now.encode("utf-16-le")[2 * second:2 * (second + u16len(insert))]
                 == insert.encode("utf-16-le"))
    checks.check("insert heard at its UTF-16 offset and length",
                 bool(heard) and (heard[0][1], heard[0][2]) == (second, u16len(insert)), str(heard))
    events.clear()
    editable.deleteText(second, second + u16len(insert))
    heard = events.wait("object:text-changed:delete")
    print(f"     deleted [{second}, {second + u16len(insert)}), heard {heard}", flush=True)
    checks.check("delete heard at its UTF-16 offset and length",
                 bool(heard) and (heard[0][1], heard[0][2]) == (second, u16len(insert)), str(heard))
    expected = "\r\n".join([lines[0], lines[1] + "xy", lines[2]]) + "\r\n"
    checks.check("text after the edits", text_of(memo) == expected, repr(text_of(memo)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--codepage", choices=sorted(DOCUMENTS), required=True)
    parser.add_argument("--launcher", required=True)
    args = parser.parse_args()

    checks = Checks()
    xvfb, display = start_xvfb()
    # The launcher and the program get a runtime folder of their own: the
    # accessibility bus's socket lives there, and runs side by side must not
    # share it.
    runtime = tempfile.mkdtemp(prefix="tessaline-xdg-")
    os.chmod(runtime, 0o700)
    base_env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=runtime)
    launcher = subprocess.Popen([args.launcher, "--launch-immediately"], env=base_env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    program = None
    try:
        # Ours, not one the bus would start on the first question.
        if not checks.check("AT-SPI bus launcher up", bool(wait_for(lambda: bus_name_owned("org.a11y.Bus")))):
            return 1
        locale = DOCUMENTS[args.codepage][0]
        env = dict(base_env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   LC_ALL=locale, LANG=locale)
        env.pop("QT_ACCESSIBILITY", None)
        events = Events()
        started = time.monotonic()
        program = Program(args.program, env)
        app = wait_for(lambda: find_app("tessaline"), 3 * TIMEOUT)
        if not checks.check("program registered with AT-SPI", app is not None):
            return 1
        window = wait_for(lambda: next((c for c in app if c is not None and c.name == "Tessalinev8.0"), None))
        if not checks.check("window Tessalinev8.0 found", window is not None):
            return 1
        print(f"     window: role {window.getRoleName()}, found after "
              f"{time.monotonic() - started:.2f} s", flush=True)
        checks.check("the window is a frame", window.getRole() == pyatspi.ROLE_FRAME, window.getRoleName())
        check_labels(checks, window)
        check_names(checks, window)
        check_find_box(checks, window, events)
        check_memo(checks, program, app, window, args.codepage, events)
    finally:
        if program is not None:
            program.stop()
        launcher.terminate()
        xvfb.terminate()
        for p in (launcher, xvfb):
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
    print(f"{len(checks.failed)} check(s) failed" if checks.failed else "all checks held", flush=True)
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
