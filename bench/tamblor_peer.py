#!/usr/bin/env python3
"""A second, independent writer of the Lua constants file, for comparison and timing.

Usage: python3 bench/tamblor_peer.py [-a1] GAMEFOLDER OUT.lua

Finds the newest types.xml and GameMechanics/RefTables/Skills.xdb of the game folder (loose
files before archives, the newest .pak otherwise) and writes the same file as tamblor.
Needs lxml.
"""

import os
import sys
import time
import zipfile

try:
    from lxml import etree
except ImportError:
    sys.exit("tamblor_peer: needs lxml (Debian: python3-lxml)")

TYPES_FILE = "types.xml"
SKILLS_FILE = "GameMechanics\\RefTables\\Skills.xdb"

ENUM_SECTIONS = [
    ("TownType", "Town type IDs", 0),
    ("WarMachineType", "War machines id`s", 0),
    ("CreatureType", "Creatures IDs", 0),
    ("SpellID", "spell IDs", 0),
    ("ArtifactEffect", "Artifact type IDs", None),  # None: the artifact naming rule
    ("ResourceID", "Kinds of resources", 2),
]

CLASS_IDS = ["HERO_CLASS_NONE", "HERO_CLASS_KNIGHT", "HERO_CLASS_DEMON_LORD", "HERO_CLASS_NECROMANCER",
             "HERO_CLASS_RANGER", "HERO_CLASS_WIZARD", "HERO_CLASS_WARLOCK", "HERO_CLASS_RUNEMAGE"]
CLASS_LABELS = ["NONE", "KNIGHT", "DEMON", "NECROMANCER", "RANGER", "WIZARD", "WARLOCK", "RUNEMAGE"]

T = "/Table_HeroSkill_SkillID/objects/Item"
# (query, classes it runs for, header after "\t-- " and the label, characters cut, name prefix)
# A name prefix starting with "_" follows the class label.
SKILL_GROUPS = [
    (T + '[(obj/HeroClass/text() = "HERO_CLASS_NONE") and (obj/BasicSkillID/text() = "HERO_SKILL_NONE")]/ID/text()',
     None, "Basic Skills", 5, ""),
    (T + '[(obj/HeroClass/text() != "HERO_CLASS_NONE") and (obj/BasicSkillID/text() = "HERO_SKILL_NONE")]/ID/text()',
     None, "Class skills", 5, ""),
    (T + '[(obj/HeroClass/text() = "HERO_CLASS_NONE") and (count(obj/SkillPrerequisites/Item) = 0) and '
     '(obj/BasicSkillID/text() != "HERO_SKILL_NONE")]/ID/text()',
     None, "Common perks", 10, "PERK"),
    (T + '[(obj/HeroClass/text() = "%s") and (obj/BasicSkillID/text() != "HERO_SKILL_NONE") and '
     '(obj/SkillType/text() = "SKILLTYPE_CLASS_PERK")]/ID/text()',
     range(1, 8), " perks", 10, "PERK"),
    (T + '[(obj/HeroClass/text() = "HERO_CLASS_NONE") and (count(obj/SkillPrerequisites/Item) = 1) and '
     '(obj/SkillPrerequisites/Item/Class/text() = "%s") and (obj/BasicSkillID/text() != "HERO_SKILL_NONE") and '
     '(obj/SkillType/text() = "SKILLTYPE_CLASS_PERK")]/ID/text()',
     range(0, 8), " perks", 10, "PERK"),
    (T + '[(obj/HeroClass/text() = "HERO_CLASS_NONE") and (count(obj/SkillPrerequisites/Item) = 0) and  '
     '(obj/BasicSkillID/text() != "HERO_SKILL_NONE") and  ((obj/SkillType/text() = "SKILLTYPE_SPECIAL_PERK") or '
     '(obj/SkillType/text() = "SKILLTYPE_UINQUE_PERK"))]/ID/text()',
     range(0, 1), " feats", 10, "_FEAT"),
    (T + '[(obj/HeroClass/text() = "%s") and (obj/BasicSkillID/text() != "HERO_SKILL_NONE") and '
     '((obj/SkillType/text() = "SKILLTYPE_SPECIAL_PERK") or (obj/SkillType/text() = "SKILLTYPE_UINQUE_PERK"))]'
     '/ID/text()',
     range(1, 8), " feats", 10, "_FEAT"),
    (T + '[(obj/HeroClass/text() = "HERO_CLASS_NONE") and (count(obj/SkillPrerequisites/Item) = 1) and  '
     '(obj/SkillPrerequisites/Item/Class/text() = "%s") and (obj/BasicSkillID/text() != "HERO_SKILL_NONE") and '
     '((obj/SkillType/text() = "SKILLTYPE_SPECIAL_PERK") or (obj/SkillType/text() = "SKILLTYPE_UINQUE_PERK"))]'
     '/ID/text()',
     range(1, 8), " feats", 10, "_FEAT"),
]

VALUE_QUERY = ("/Base/SharedClasses/Item[TypeName/text() = $type]/Entries/Item[Name/text() = $name]"
               "/Value/text()")


# --- locating the newest copy -------------------------------------------------------------

def ascii_upper(name):
    return name.encode("utf-8", "surrogateescape").upper()  # bytes.upper() touches ASCII only


def resolve(folder, relative):
    """folder/relative, each component matched as Windows would: exactly, else ignoring ASCII case."""
    path = folder
    for part in relative.split("\\"):
        if not os.path.lexists(os.path.join(path, part)) and os.path.isdir(path):
            matches = sorted(n for n in os.listdir(path) if ascii_upper(n) == ascii_upper(part))
            part = matches[0] if matches else part
        path = os.path.join(path, part)
    return path


def day_count(path):
    ticks = os.stat(path).st_mtime_ns // 100 + 116444736000000000 + time.localtime().tm_gmtoff * 10000000
    return ticks / 864000000000 - 109205


def sort_newest_first(paths):
    """The unstable quicksort that decides the order among archives of equal time."""
    def compare(x, y):
        d = day_count(paths[y]) - day_count(paths[x])
        return (d > 0) - (d < 0)

    def sort(left, right):
        while True:
            i, j, p = left, right, (left + right) // 2
            while True:
                while compare(i, p) < 0:
                    i += 1
                while compare(j, p) > 0:
                    j -= 1
                if i <= j:
                    paths[i], paths[j] = paths[j], paths[i]
                    p = j if p == i else (i if p == j else p)
                    i, j = i + 1, j - 1
                if i > j:
                    break
            if left < j:
                sort(left, j)
            left = i
            if i >= right:
                return

    if len(paths) > 1:
        sort(0, len(paths) - 1)


def stored_name(info):
    raw = info.filename.encode("utf-8" if info.flag_bits & 0x800 else "cp437")
    if info.create_system == 0:  # MS-DOS hosts wrote names in the OEM code page
        raw = raw.decode("cp866").encode("cp1251", "replace")
    return raw


def read_from_archive(path, wanted):
    """The entry's bytes, or None when the archive lacks it or cannot give it."""
    try:
        with zipfile.ZipFile(path) as archive:
            matches = [i for i in archive.infolist() if stored_name(i).lower() == wanted.lower()]
            return archive.read(matches[-1]) if matches else None
    except Exception:  # a damaged or foreign archive counts as not holding the file
        return None


def locate(game, relative, add_on):
    wanted = relative.replace("\\", "/").encode("cp1251")
    best, best_time = None, None
    for folder in (["dataa1"] if add_on else []) + ["data"]:
        folder = os.path.join(game, folder)
        loose = resolve(folder, relative)
        if os.path.isfile(loose):
            with open(loose, "rb") as f:
                return f.read()
        names = os.listdir(folder) if os.path.isdir(folder) else []
        names = sorted((n for n in names if ascii_upper(n).endswith(b".PAK")), key=lambda n: (ascii_upper(n), n))
        paths = [os.path.join(folder, n) for n in names if os.path.isfile(os.path.join(folder, n))]
        sort_newest_first(paths)
        for path in paths:
            t = day_count(path)
            if best is not None and best_time > t:
                continue
            data = read_from_archive(path, wanted)
            if data is not None:
                best, best_time = data, t
    return best


# --- generation ---------------------------------------------------------------------------

def element_text(element):
    """The text of an element that holds at most one text node (lxml merges CDATA into text)."""
    if len(element):
        raise ValueError("Element does not contain a single text node")
    return element.text or ""


def child(element, name):
    for node in element:
        if isinstance(node.tag, str) and etree.QName(node).localname == name:
            return node
    return None


def find_type_entries(types, type_name):
    shared = child(types.getroot(), "SharedClasses")
    for node in (shared if shared is not None else []):
        name = child(node, "TypeName") if isinstance(node.tag, str) else None
        if name is not None and element_text(name).upper() == type_name.upper():
            return child(node, "Entries")
    return None


def enum_section(lines, entries, caption, strip):
    lines += ["\t", "\t--", "\t-- " + caption, "\t--"]
    for node in (entries if entries is not None else []):
        name = child(node, "Name") if isinstance(node.tag, str) else None
        value = child(node, "Value") if isinstance(node.tag, str) else None
        if name is None or value is None:
            continue
        name, value = element_text(name), element_text(value)
        if strip is None:
            if name[:9].upper() != "ARTIFACT_":
                name = "ARTIFACT_" + name
        elif strip > 0:
            name = name[strip:]
        lines.append("\t" + name + " = " + value)


def skill_sections(lines, types, skills):
    lines.append(" ")
    for query, classes, header, cut, prefix in SKILL_GROUPS:
        for c in classes if classes is not None else [0]:
            ids = skills.xpath(query.replace("%s", CLASS_IDS[c]))
            if not ids:
                continue
            labelled = header.startswith(" ")
            lines.append("\t-- " + (CLASS_LABELS[c] if labelled else "") + header)
            for identifier in ids:
                values = types.xpath(VALUE_QUERY, type="SkillID", name=str(identifier))
                if not values:  # no value: the entry is left out
                    continue
                label = CLASS_LABELS[c] if prefix.startswith("_") else ""
                lines.append("\t" + label + prefix + identifier[cut:] + " = " + values[0])
            lines.append(" ")


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[2])
        return 2
    add_on = any(a.upper() == "-A1" for a in argv)
    game, out = (argv[0], argv[1]) if len(argv) == 2 else (argv[1], argv[2])
    documents = []
    for name in (TYPES_FILE, SKILLS_FILE):
        data = locate(game, name, add_on)
        if data is None:
            print("tamblor_peer: %s not found in %s" % (name, game), file=sys.stderr)
            return 1
        documents.append(etree.fromstring(data, etree.XMLParser(resolve_entities=False)).getroottree())
    types, skills = documents
    lines = []
    for type_name, caption, strip in ENUM_SECTIONS:
        enum_section(lines, find_type_entries(types, type_name), caption, strip)
    skill_sections(lines, types, skills)
    with open(out, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("cp1251", "replace"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
