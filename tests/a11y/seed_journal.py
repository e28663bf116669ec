"""Writes a journal into a data folder as the program's own mirror (quillary-state.json), which the
program carries into a fresh data file at its start: live, archived and trashed entries (a few
pinned), a project with a board of three columns and cards in each, an archived and a trashed
project. Usage: seed_journal.py DATA_FOLDER"""
import json
import os
import sys

ENTRIES = 120
TRASHED = range(60, 100)
ARCHIVED = range(40, 60)
ON_BOARD = range(0, 30)


def stamp(i):
    return "2026-01-%02dT%02d:%02d:00.000Z" % (1 + i % 28, i % 24, i % 60)


def journal():
    columns = [{"id": "col-%d" % i, "title": title, "color": "#64748b", "pinned": False}
               for i, title in enumerate(["План", "В работе", "Готово"])]
    projects = [{"id": "project-%d" % p, "title": "Проект %d" % p, "description": "",
                 "color": "#06b6d4", "columns": columns, "createdAt": stamp(p),
                 "updatedAt": stamp(p), "pinned": False, "archived": p == 1, "deleted": p == 2}
                for p in range(3)]
    entries = []
    for i in range(ENTRIES):
        entry = {"id": "entry-%03d" % i, "title": "Запись номер %d" % i,
                 "content": "<p>Текст записи %d о работе над проектом</p>" % i,
                 "tags": ["работа"] if i % 2 else ["идеи"], "createdAt": stamp(i),
                 "updatedAt": stamp(i), "pinned": i % 17 == 0, "archived": i in ARCHIVED,
                 "deleted": i in TRASHED}
        if i in ON_BOARD:
            entry["projectId"] = "project-0"
            entry["columnId"] = "col-%d" % (i % 3)
        entries.append(entry)
    return {"entries": entries, "projects": projects, "customTags": [], "crashLog": []}


if __name__ == "__main__":
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "quillary-state.json"), "w", encoding="utf-8") as out:
        json.dump(journal(), out, ensure_ascii=False)
