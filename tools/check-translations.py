#!/usr/bin/env python3
"""check-translations.py: checks every translation file of the desktop
application against the built-in English texts.

For each src/ui/text/translations/NNN.xml: the file is well-formed XML with
root "resource" and the LANGID of its row in the language table; it holds a
"string" for every id that has an English text (src/ui/text/EnglishStrings.inc
and the engine's folder and stage names) and none the program does not know;
every dialog control and menu item that the program's sources look up
(ControlText, DialogText, MenuText, and the label tables of the progress
dialogs) is there. Each text keeps the English text's markers: printf
placeholders (%d %s %.2f %I64d ... in order; %1 %2 ... in any order), "\\n"
sequences, "@n{...}" markers, accelerator "&" marks and markup tags.

Problems are listed one per line and the exit status is 1. A new text gets
its English in the table first; this script then names the files that lack it.

Usage: tools/check-translations.py [--self-test] [ROOT]
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

# Resource number -> LANGID, as the language table of src/ui/text/Languages.cpp has them.
LANGUAGE_ROWS = {146: 2052, 147: 1031, 148: 1034, 149: 1036, 150: 1028, 151: 1040,
                 152: 1041, 153: 1043, 154: 1046, 155: 1055}

PRINTF = re.compile(r"%(?:%|[-+ #0]*\d*(?:\.\d+)?(?:I64|ll|l|h)?[diouxXeEfgGcsSp])")
QT_ARG = re.compile(r"%\d+")
MARKER = re.compile(r"@n\{[^}]*\}")
ACCELERATOR = re.compile(r"&(?=[^\s&;])(?![a-zA-Z]+;|#\d+;)")
TAG = re.compile(r"</?[a-zA-Z][^>]*>")


def unescape_c(text):
    return text.replace('\\"', '"').replace("\\\\", "\\")


def english_strings(root):
    """id -> English text: the table, then the engine's texts it lacks."""
    texts = {}
    table = open(os.path.join(root, "src/ui/text/EnglishStrings.inc"), encoding="utf-8").read()
    for m in re.finditer(r'\{(\d+),\s*u"((?:[^"\\]|\\.)*)"\}', table):
        texts[int(m.group(1))] = unescape_c(m.group(2))
    for header in ("src/fs/tree/BuilderTexts.h", "src/search/raw/RawTypeRegistry.h"):
        source = open(os.path.join(root, header), encoding="utf-8").read()
        for m in re.finditer(r"=\s*(\d+);\s*///<\s*\"([^\"]*)\"", source):
            texts.setdefault(int(m.group(1)), m.group(2))
    return texts


def looked_up_controls(root):
    """(dialog, control) pairs, dialog ids with a caption and (menu, command)
    pairs that the sources look up with a literal or table id."""
    controls, captions, menus = set(), set(), set()
    sources = {}
    for folder, _, files in os.walk(os.path.join(root, "src/ui")):
        for name in files:
            if name.endswith((".cpp", ".h")):
                sources[os.path.join(folder, name)] = open(os.path.join(folder, name), encoding="utf-8").read()
    constant = re.compile(r"constexpr int (\w+) = (\d+);")
    shared = {m.group(1): int(m.group(2)) for path, source in sources.items() if path.endswith(".h")
              for m in constant.finditer(source)}
    for path, source in sources.items():
        if path.endswith(".cpp"):
            consts = dict(shared)
            consts.update({m.group(1): int(m.group(2)) for m in constant.finditer(source)})
            value = lambda word, consts=consts: int(word) if word.lstrip("-").isdigit() else consts.get(word)
            # Labels without a control of their own have negative ids.
            for m in re.finditer(r"ControlText\((\w+),\s*(-?\w+),", source):
                dialog, control = value(m.group(1)), value(m.group(2))
                if dialog is not None and control is not None:
                    controls.add((dialog, control))
            # The search dialog's panel check boxes: addCheck(panel, name, template, control, english).
            for m in re.finditer(r"addCheck\(\w+,\s*\"\w+\",\s*(\w+),\s*(\d+),", source):
                dialog, control = value(m.group(1)), value(m.group(2))
                if dialog is not None and control is not None:
                    controls.add((dialog, control))
            for m in re.finditer(r"DialogText\((\w+),", source):
                if value(m.group(1)) is not None:
                    captions.add(value(m.group(1)))
            # A progress dialog: its caption and its Cancel button (control 2).
            for m in re.finditer(r"CProgressDialog\(\w+,\s*(\w+),\s*QStringLiteral", source):
                if value(m.group(1)) is not None:
                    captions.add(value(m.group(1)))
                    controls.add((value(m.group(1)), 2))
            for m in re.finditer(r"ApplyButtonTexts\(\*?\w+,\s*(\w+)\)", source):
                if value(m.group(1)) is not None:
                    controls.add((value(m.group(1)), 1))
            for m in re.finditer(r"MenuText\((\w+),\s*(\w+),", source):
                menu, command = value(m.group(1)), value(m.group(2))
                if menu is not None and command is not None:
                    menus.add((menu, command))
            # Label tables: rows that name their label's control id next to its English text.
            for dialog_const in re.findall(r"ControlText\((\w+),\s*(?:counter\.labelControl|labelId)", source):
                dialog = value(dialog_const)
                for m in re.finditer(r"\{\w+,\s*\d+,\s*(\d+),\s*\"[^\"]+\"", source):
                    controls.add((dialog, int(m.group(1))))
                for m in re.finditer(r"row\(\d+,\s*(\d+),\s*\"[^\"]+\"", source):
                    controls.add((dialog, int(m.group(1))))
    return controls, captions, menus


def markers(text):
    """What a translation must keep of `text`."""
    return {
        "placeholders": PRINTF.findall(text),
        "numbered arguments": sorted(QT_ARG.findall(text)),
        "line breaks": text.count("\\n"),
        "@n markers": MARKER.findall(text),
        "accelerators": len(ACCELERATOR.findall(text)),
        "markup": TAG.findall(text),
    }


def compare(english, translated):
    """The markers in which `translated` differs from `english`."""
    want, got = markers(english), markers(translated)
    return [f"{kind} {got[kind]!r}, English has {want[kind]!r}" for kind in want if want[kind] != got[kind]]


def check_file(path, english, controls, captions, menus):
    problems = []
    name = os.path.basename(path)
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as error:
        return [f"{name}: not well-formed XML: {error}"]
    with open(path, "rb") as raw:
        if not re.match(rb"<\?xml[^>]*encoding=", raw.read(100)):
            problems.append(f"{name}: the XML declaration names no encoding")
    if root.tag != "resource":
        return problems + [f"{name}: root is <{root.tag}>, not <resource>"]
    number = int(os.path.splitext(name)[0]) if name[:-4].isdigit() else None
    if number not in LANGUAGE_ROWS:
        problems.append(f"{name}: no row of the language table uses resource {number}")
    elif root.get("LANGID") != str(LANGUAGE_ROWS[number]):
        problems.append(f"{name}: LANGID {root.get('LANGID')}, its row applies {LANGUAGE_ROWS[number]}")
    strings = {}
    for element in root.findall("string"):
        sid = int(element.get("id", "-1"))
        if sid in strings:
            problems.append(f"{name}: string {sid} given twice")
        strings[sid] = element.get("value", "")
    for sid in sorted(set(english) - set(strings)):
        problems.append(f"{name}: string {sid} missing ({english[sid]!r})")
    for sid in sorted(set(strings) - set(english)):
        problems.append(f"{name}: string {sid} has no English text")
    for sid in sorted(set(strings) & set(english)):
        for difference in compare(english[sid], strings[sid]):
            problems.append(f"{name}: string {sid}: {difference}")
    have_controls, have_captions, have_menus = set(), set(), set()
    for dialog in root.findall("dialog"):
        did = int(dialog.get("id", "-1"))
        if dialog.get("caption") is not None:
            have_captions.add(did)
        for control in dialog.findall("control"):
            if control.get("id") is not None:
                have_controls.add((did, int(control.get("id"))))
    for menu in root.findall("menu"):
        for item in menu.iter("menuitem"):
            if item.get("id") is not None:
                have_menus.add((int(menu.get("id")), int(item.get("id"))))
    for dialog, control in sorted(controls - have_controls):
        problems.append(f"{name}: dialog {dialog} control {control} missing")
    for dialog in sorted(captions - have_captions):
        problems.append(f"{name}: dialog {dialog} has no caption")
    for menu, command in sorted(menus - have_menus):
        problems.append(f"{name}: menu {menu} item {command} missing")
    return problems


def self_test():
    """The marker rules on a table of cases: (English, translation, caught)."""
    cases = [
        ("%d files", "%d Dateien", False),
        ("%d files", "%s Dateien", True),               # another conversion
        ("%s in %d files", "%d Dateien: %s", True),     # order changed
        ("Rank: %.2f%%", "Rang: %.2f%%", False),
        ("Rank: %.2f%%", "Rang: %.2f%", True),          # lost the literal percent
        ("Size %I64d", "Größe %I64d", False),
        ("Size %I64d", "Größe %d", True),
        ("%1 in %2", "%2 中 %1", False),                # numbered arguments may move
        ("%1 in %2", "%1 in", True),
        ("a,\\nb", "a,\\nb", False),
        ("a,\\nb", "a, b", True),
        ("@n{1} done", "@n{1} fertig", False),
        ("@n{1} done", "fertig", True),
        ("&Open", "Ö&ffnen", False),
        ("&Open", "Öffnen", True),
        ("Tom &amp; Jerry", "Tom &amp; Jerry", False),  # an entity is no accelerator
        ("<b>Note</b>", "<b>Hinweis</b>", False),
        ("<b>Note</b>", "Hinweis", True),
    ]
    failed = 0
    for english, translated, caught in cases:
        if bool(compare(english, translated)) != caught:
            print(f"self-test: {english!r} -> {translated!r}: expected {'a' if caught else 'no'} problem")
            failed += 1
    print(f"self-test: {len(cases) - failed} of {len(cases)} cases as expected")
    return 1 if failed else 0


def main(argv):
    if "--self-test" in argv:
        return self_test()
    args = [a for a in argv if not a.startswith("--")]
    root = args[0] if args else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    english = english_strings(root)
    controls, captions, menus = looked_up_controls(root)
    folder = os.path.join(root, "src/ui/text/translations")
    files = sorted(f for f in os.listdir(folder) if f.endswith(".xml"))
    problems = []
    for name in files:
        problems += check_file(os.path.join(folder, name), english, controls, captions, menus)
    for number in sorted(set(LANGUAGE_ROWS) - {int(f[:-4]) for f in files if f[:-4].isdigit()}):
        problems.append(f"{number}.xml: missing (a language of the menu)")
    for problem in problems:
        print(problem)
    print(f"check-translations: {len(files)} files, {len(english)} texts, "
          f"{len(controls)} dialog controls, {len(menus)} menu items; {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
