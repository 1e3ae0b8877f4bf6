#!/usr/bin/python3
"""Stand-in for the orvanta service program.

Answers the service routes from a small model kept in a state folder (a
library of real files, a results folder and one JSON file), so that the
plug-in and the dialog program can be run and tested without the real
service. With --test-mode it also accepts scripted answers under /_test/.
Standard library only.
"""

import argparse
import base64
import configparser
import hashlib
import http
import http.server
import json
import os
import re
import shutil
import signal
import socket
import struct
import sys
import threading
import time
import urllib.parse
import zlib

DEFAULT_URL = "http://127.0.0.1:8765"
ZONES = ("Offen", "Eingestuft")
CONFIDENTIAL_ZONE = "Eingestuft"
CLASSIFICATIONS = ("open", "classified")
PROMPTS = [
    {"name": "Prüfung", "description": "Prüft ein Dokument auf Vollständigkeit und Risiken.",
     "kind": "review", "min_files": 1, "max_files": 1},
    {"name": "Vergleich", "description": "Vergleicht zwei Dokumente miteinander.",
     "kind": "compare", "min_files": 2, "max_files": 2},
    {"name": "Zusammenfassung", "description": "Fasst ein bis fünf Dokumente zusammen.",
     "kind": "summary", "min_files": 1, "max_files": 5},
]
PROMPT_BY_NAME = {p["name"]: p for p in PROMPTS}
DEFAULT_LIMIT = 50
MAX_TEXT_BYTES = 2 * 1024 * 1024
# Polls that a job answers "running" before it needs confirmation or ends.
RUNNING_POLLS = 2
# Test-mode overrides of the jobs: the cloud switch ("cloud_enabled") and a
# forced failure ("job_error", its message).
JOB_KEYS = ("cloud_enabled", "job_error")
# Modules beside this one that answer further routes: each has
# route(handler, method, path, query, raw) returning the answer object, or None
# when the route is not its own. They may raise BadRequest.
EXTENSION_MODULES = ("standin_settings", "standin_status")
EXTENSIONS = []


# --- paths -----------------------------------------------------------------

_DRIVE_RE = re.compile(r"^([A-Za-z]):(?:[\\/]|$)")


def from_wine(path):
    """Turns a Wine path (Z:\\tmp\\a) into a Unix path; Unix paths pass."""
    if path.startswith("\\\\?\\"):
        path = path[4:]
    m = _DRIVE_RE.match(path)
    if not m:
        return path
    drive = m.group(1).upper()
    rest = path[2:].replace("\\", "/").lstrip("/")
    if drive == "Z":
        return "/" + rest
    prefix = os.environ.get("WINEPREFIX")
    if drive == "C" and prefix:
        return os.path.join(prefix, "drive_c", rest) if rest else os.path.join(prefix, "drive_c")
    return path


def to_wine(path):
    """Turns a Unix path into the Z: form that programs under Wine can open."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class BadRequest(Exception):
    def __init__(self, text, code=400, **extra):
        super().__init__(text)
        self.code = code
        self.extra = extra


def safe_segment(name, what="name"):
    """A single file or folder name; anything that could leave its folder is refused."""
    if (not isinstance(name, str) or name in ("", ".", "..")
            or any(c in name for c in "/\\:\0")):
        raise BadRequest("invalid %s: %r" % (what, name))
    return name


# --- model -----------------------------------------------------------------

SEED_FILES = {
    "Offen/Projektplan.txt":
        "Projektplan Neubau Verwaltung\n\n"
        "Der Projektplan beschreibt die Phasen Planung, Ausschreibung und Bau.\n"
        "Das Budget für 2024 beträgt 1,2 Mio. Euro. Die Vertragsprüfung erfolgt im März.\n",
    "Offen/Archiv/Projektplan.txt":
        "Projektplan Neubau Verwaltung\n\n"
        "Der Projektplan beschreibt die Phasen Planung, Ausschreibung und Bau.\n"
        "Das Budget für 2024 beträgt 1,2 Mio. Euro. Die Vertragsprüfung erfolgt im März.\n",
    "Offen/Archiv/Protokoll 2023.txt":
        "Protokoll der Sitzung vom 14. November 2023\n\n"
        "Anwesend: Projektleitung, Einkauf. Das Budget wurde bestätigt.\n",
    "Offen/meeting-notes.txt":
        "Meeting notes\n\n"
        "We reviewed the project plan and the budget. The contract review is due in March.\n",
    "Offen/Übersicht Straße.txt":
        "Übersicht der Maßnahmen an der Hauptstraße\n\n"
        "Größere Arbeiten beginnen im Frühjahr; die Anwohner werden informiert.\n",
    "Eingestuft/Vertrag.txt":
        "Vertrag über Beratungsleistungen (vertraulich)\n\n"
        "Das Honorar und das Budget sind vertraulich zu behandeln.\n",
    "Eingestuft/salary-review.txt":
        "Salary review (confidential)\n\n"
        "The budget for salary increases is limited to three percent.\n",
}
SEED_RESULTS = {
    "Prüfung/open/Prüfung - Projektplan.txt":
        "Prüfung: Projektplan.txt\n\nKeine offenen Punkte gefunden.\n",
    "Zusammenfassung/classified/Zusammenfassung - Vertrag.txt":
        "Zusammenfassung: Vertrag.txt\n\nBeratungsvertrag mit vertraulichem Honorar.\n",
}
SEED_MTIME = 1709290800.0  # 2024-03-01 11:00 UTC, so seeded listings are stable


_PDF_STREAM_RE = re.compile(rb"\bobj\s*<<((?:(?!endobj).)*?)>>\s*stream\r?\n(.*?)\nendstream", re.S)
_PDF_TEXT_RE = re.compile(rb"\[((?:[^\]\\]|\\.)*)\]\s*TJ|\(((?:[^()\\]|\\.)*)\)\s*(?:Tj|'|\")", re.S)
_PDF_STRING_RE = re.compile(rb"\(((?:[^()\\]|\\.)*)\)", re.S)
_PDF_ESCAPES = {b"n": b"\n", b"r": b"\r", b"t": b"\t", b"b": b"\b", b"f": b"\f"}


def _pdf_unescape(raw):
    out, i = bytearray(), 0
    while i < len(raw):
        c = raw[i:i + 1]
        if c == b"\\" and i + 1 < len(raw):
            nxt = raw[i + 1:i + 2]
            octal = re.match(rb"[0-7]{1,3}", raw[i + 1:i + 4])
            if octal:
                out.append(int(octal.group(0), 8) & 0xFF)
                i += 1 + len(octal.group(0))
                continue
            out += _PDF_ESCAPES.get(nxt, nxt)
            i += 2
            continue
        out += c
        i += 1
    return out.decode("latin-1")


def pdf_text(data):
    """The text of a PDF as the stand-in reads it: each content stream (plain or
    Flate-compressed, holding text operators) is one page, in file order; pages
    are separated by form feeds. Enough for documents that name their pages'
    text in literal strings; None when no page text is found."""
    pages = []
    for head, body in _PDF_STREAM_RE.findall(data):
        if b"/FlateDecode" in head:
            try:
                # Tolerates the end-of-line byte that may stand before "endstream".
                body = zlib.decompressobj().decompress(body)
            except zlib.error:
                continue
        if b"BT" not in body:
            continue
        parts = []
        for array, single in _PDF_TEXT_RE.findall(body):
            strings = _PDF_STRING_RE.findall(array) if array else [single]
            parts.append("".join(_pdf_unescape(x) for x in strings))
        pages.append("\n".join(parts))
    return "\f".join(pages) if pages else None


def make_pdf(pages, compress=False):
    """A small valid PDF with one page per text (Helvetica, one line each), as
    pdf_text reads it; for tests and the demo."""
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
                b" ".join(b"%d 0 R" % (4 + 2 * i) for i in range(len(pages))), len(pages)),
            b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    for i, text in enumerate(pages):
        objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R"
                    b" /Resources << /Font << /F1 3 0 R >> >> >>" % (5 + 2 * i))
        escaped = text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
        data = b"BT /F1 12 Tf 72 720 Td (%s) Tj ET" % escaped.encode("latin-1")
        head = b"<< /Length %d >>"
        if compress:
            data, head = zlib.compress(data), b"<< /Length %d /Filter /FlateDecode >>"
        objs.append(head % len(data) + b"\nstream\n" + data + b"\nendstream")
    out, offsets = bytearray(b"%PDF-1.4\n"), []
    for n, obj in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % n + obj + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    out += b"".join(b"%010d 00000 n \n" % off for off in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    return bytes(out)


class Model:
    """The service's data: library and results on disk, searches and jobs in state.json."""

    def __init__(self, state_dir):
        self.state_dir = os.path.abspath(state_dir)
        self.library = os.path.join(self.state_dir, "library")
        self.results = os.path.join(self.state_dir, "results")
        self.state_file = os.path.join(self.state_dir, "state.json")
        self.lock = threading.RLock()
        self._seed()
        self.state = self._load()

    # state folder

    def _seed(self):
        os.makedirs(self.state_dir, exist_ok=True)
        if not os.path.isdir(self.library):
            for rel, text in SEED_FILES.items():
                self._write_seed(os.path.join(self.library, rel), text)
            for rel, text in SEED_RESULTS.items():
                self._write_seed(os.path.join(self.results, rel), text)
        for zone in ZONES:
            os.makedirs(os.path.join(self.library, zone), exist_ok=True)

    @staticmethod
    def _write_seed(path, text):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        os.utime(path, (SEED_MTIME, SEED_MTIME))

    def _load(self):
        state = {"next_search_id": 1, "next_job_id": 1, "searches": [], "jobs": {}}
        try:
            with open(self.state_file, encoding="utf-8") as f:
                loaded = json.load(f)
            if isinstance(loaded, dict):
                state.update(loaded)
        except FileNotFoundError:
            pass
        except (OSError, ValueError) as e:
            print("orvanta stand-in: ignoring unreadable %s: %s" % (self.state_file, e),
                  file=sys.stderr)
        return state

    def _save(self):
        tmp = self.state_file + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(self.state, f, ensure_ascii=False, indent=1)
        os.replace(tmp, self.state_file)

    # library paths

    def lib_path(self, vpath):
        """Maps a library path such as "Offen/sub/a.txt" to (disk path, segments)."""
        if not isinstance(vpath, str):
            raise BadRequest("path must be a string")
        if vpath.startswith(("/", "\\")) or _DRIVE_RE.match(vpath):
            raise BadRequest("absolute paths are not library paths: %r" % vpath)
        segs = [s for s in re.split(r"[\\/]", vpath) if s != ""]
        for s in segs:
            safe_segment(s, "library path")
        disk = os.path.join(self.library, *segs)
        # A symlink inside the library must not lead out of it either.
        real_lib = os.path.realpath(self.library)
        real = os.path.realpath(disk)
        if real != real_lib and not real.startswith(real_lib + os.sep):
            raise BadRequest("path leaves the library: %r" % vpath)
        return disk, segs

    def _rel(self, disk):
        return os.path.relpath(disk, self.library).replace(os.sep, "/")

    @staticmethod
    def _entry(disk, name):
        st = os.stat(disk)
        is_dir = os.path.isdir(disk)
        return {"name": name, "type": "folder" if is_dir else "file",
                "size": 0 if is_dir else st.st_size, "mtime": st.st_mtime,
                "source": to_wine(disk)}

    def library_list(self, body):
        disk, segs = self.lib_path(body.get("path", ""))
        if not os.path.isdir(disk):
            raise BadRequest("no such library folder: %r" % body.get("path"), code=404)
        names = os.listdir(disk)
        if not segs:
            # The zones first and in their fixed order, then anything else at the top.
            names = [z for z in ZONES if z in names] + sorted(
                (n for n in names if n not in ZONES), key=str.casefold)
        else:
            names.sort(key=lambda n: (not os.path.isdir(os.path.join(disk, n)), n.casefold()))
        return {"items": [self._entry(os.path.join(disk, n), n) for n in names]}

    def library_resolve(self, body):
        try:
            disk, _ = self.lib_path(body.get("path", ""))
        except BadRequest as e:
            e.extra["source"] = ""
            raise
        return {"source": to_wine(disk) if os.path.exists(disk) else ""}

    def library_add_folder(self, body):
        disk, segs = self.lib_path(body.get("path", ""))
        if not segs:
            raise BadRequest("empty folder path")
        if os.path.exists(disk) and not os.path.isdir(disk):
            raise BadRequest("a file of that name exists: %r" % body.get("path"), ok=False)
        os.makedirs(disk, exist_ok=True)
        return {"ok": True}

    def library_add_files(self, body):
        items = body.get("items")
        if not isinstance(items, list) or not all(isinstance(i, dict) for i in items):
            raise BadRequest("items must be an array of objects")
        plan = []
        for item in items:
            disk, segs = self.lib_path(item.get("path", ""))
            source = item.get("source")
            if not segs or not isinstance(source, str) or not source:
                raise BadRequest("each item needs a path and a source", ok=False, added=0)
            plan.append((disk, from_wine(source), source))
        added, errors = 0, []
        for disk, source, shown in plan:
            if not os.path.isfile(source):
                errors.append("source not found: %s" % shown)
                continue
            if os.path.isdir(disk):
                errors.append("a folder of that name exists: %s" % self._rel(disk))
                continue
            os.makedirs(os.path.dirname(disk), exist_ok=True)
            shutil.copy2(source, disk)
            added += 1
        if errors:
            raise BadRequest("; ".join(errors), ok=False, added=added)
        return {"ok": True, "added": added}

    def library_remove(self, body, folder):
        try:
            disk, segs = self.lib_path(body.get("path", ""))
        except BadRequest as e:
            e.extra["removed"] = False
            raise
        if folder:
            if len(segs) < 1 or (len(segs) == 1 and segs[0] in ZONES) or not os.path.isdir(disk) \
                    or os.path.islink(disk):
                return {"removed": False}
            shutil.rmtree(disk)
        else:
            if not os.path.isfile(disk) and not os.path.islink(disk):
                return {"removed": False}
            os.remove(disk)
        return {"removed": True}

    def scopes(self):
        folders = list(ZONES)
        for zone in ZONES:
            zdir = os.path.join(self.library, zone)
            subs = sorted((n for n in os.listdir(zdir) if os.path.isdir(os.path.join(zdir, n))),
                          key=str.casefold)
            folders += ["%s/%s" % (zone, n) for n in subs]
        return folders

    # search

    def _walk(self, top, recursive):
        if not os.path.isdir(top):
            return
        if recursive:
            for root, dirs, files in os.walk(top):
                dirs.sort()
                for f in sorted(files):
                    yield os.path.join(root, f)
        else:
            for f in sorted(os.listdir(top)):
                p = os.path.join(top, f)
                if os.path.isfile(p):
                    yield p

    @staticmethod
    def _read_text(path):
        try:
            with open(path, "rb") as f:
                data = f.read(MAX_TEXT_BYTES)
        except OSError:
            return None, None
        digest = hashlib.sha256(data).hexdigest()
        if path.lower().endswith(".pdf"):
            return pdf_text(data), digest
        if b"\0" in data[:4096]:
            return None, digest
        return data.decode("utf-8", errors="replace"), digest

    @staticmethod
    def _page(path, low, words):
        """The page of a PDF hit, where its snippet starts; 0 for other files."""
        if not path.lower().endswith(".pdf"):
            return 0
        pos = min(p for p in (low.find(w) for w in words) if p >= 0)
        return low.count("\f", 0, pos) + 1

    def search(self, body):
        query = body.get("query")
        if not isinstance(query, str) or not query.strip():
            raise BadRequest("query must be a non-empty string")
        mode = body.get("mode", "semantic")
        if mode not in ("semantic", "exact"):
            raise BadRequest("mode must be \"semantic\" or \"exact\"")
        limit = body.get("limit", DEFAULT_LIMIT)
        if isinstance(limit, bool) or not isinstance(limit, (int, float)):
            limit = DEFAULT_LIMIT
        limit = max(0, int(limit))
        min_sim = body.get("min_similarity_percent")
        if isinstance(min_sim, bool) or not isinstance(min_sim, (int, float)) or mode != "semantic":
            min_sim = None
        folders = body.get("folders")
        recursive = body.get("recursive") is True
        if folders is None:
            tops = [(self.library, True)]
        elif isinstance(folders, list) and all(isinstance(f, str) for f in folders):
            tops = [(self.lib_path(f)[0], recursive) for f in folders]
        else:
            raise BadRequest("folders must be null or an array of strings")

        words = re.findall(r"\w+", query.casefold()) or [query.strip().casefold()]
        with self.lock:
            # Identical content anywhere in the library counts as a copy.
            by_hash, texts = {}, {}
            for path in self._walk(self.library, True):
                text, digest = self._read_text(path)
                if digest:
                    by_hash.setdefault(digest, []).append(path)
                    texts[path] = (text, digest)
            candidates, seen = [], set()
            for top, rec in tops:
                for path in self._walk(top, rec):
                    if path not in seen:
                        seen.add(path)
                        candidates.append(path)
            hits = []
            for path in candidates:
                text, digest = texts.get(path, (None, None))
                if text is None:
                    continue
                low = text.casefold()
                counts = [low.count(w) for w in words]
                if not all(counts):
                    continue
                score = round(1.0 - 0.5 / sum(counts), 3)
                if min_sim is not None and score * 100 < min_sim:
                    continue
                hits.append((score, path, text, low, digest))
            hits.sort(key=lambda h: (-h[0], self._rel(h[1]).count("/"), self._rel(h[1]).casefold()))
            results, used = [], set()
            for score, path, text, low, digest in hits[:limit]:
                copies = [path] + sorted(p for p in by_hash[digest] if p != path)
                results.append({
                    "name": self._unique_name(os.path.basename(path), used),
                    "path": to_wine(path),
                    "snippet": self._snippet(text, low, words),
                    "score": score,
                    "page": self._page(path, low, words),
                    "mtime": os.stat(path).st_mtime,
                    "version": "1",
                    "doctype": os.path.splitext(path)[1].lstrip(".").lower(),
                    "confidential": self._rel(path).split("/")[0] == CONFIDENTIAL_ZONE,
                    "copies": len(copies),
                    "paths": [to_wine(p) for p in copies],
                })
            search_id = self.state["next_search_id"]
            self.state["next_search_id"] = search_id + 1
            name = " ".join(query.split())[:60]
            self.state["searches"].append({"id": search_id, "name": name, "created": time.time(),
                                           "query": query, "mode": mode, "results": results})
            self._save()
        return {"search_id": search_id, "name": name, "results": results}

    @staticmethod
    def _unique_name(name, used):
        stem, ext = os.path.splitext(name)
        candidate, n = name, 2
        while candidate in used:
            candidate = "%s (%d)%s" % (stem, n, ext)
            n += 1
        used.add(candidate)
        return candidate

    @staticmethod
    def _snippet(text, low, words):
        pos = min(p for p in (low.find(w) for w in words) if p >= 0)
        start, end = max(0, pos - 40), min(len(text), pos + 80)
        snippet = " ".join(text[start:end].split())
        return ("…" if start > 0 else "") + snippet + ("…" if end < len(text) else "")

    def searches(self):
        with self.lock:
            return {"searches": [{"id": s["id"], "name": s["name"], "created": s.get("created")}
                                 for s in self.state["searches"]]}

    def search_results(self, search_id):
        with self.lock:
            for s in self.state["searches"]:
                if s["id"] == search_id:
                    return {"results": s["results"]}
        return {"results": []}

    def delete_search(self, body):
        sid = body.get("id")
        if isinstance(sid, bool) or not isinstance(sid, int):
            raise BadRequest("id must be an integer", removed=False)
        with self.lock:
            before = len(self.state["searches"])
            self.state["searches"] = [s for s in self.state["searches"] if s["id"] != sid]
            removed = len(self.state["searches"]) != before
            if removed:
                self._save()
        return {"removed": removed}

    # prompts and their result files

    def _results_dir(self, prompt, classification):
        safe_segment(prompt, "prompt name")
        if classification not in CLASSIFICATIONS:
            raise BadRequest("classification must be \"open\" or \"classified\"")
        return os.path.join(self.results, prompt, classification)

    def prompt_results(self, prompt, classification):
        folder = self._results_dir(prompt, classification)
        items = []
        if os.path.isdir(folder):
            for n in sorted(os.listdir(folder), key=str.casefold):
                p = os.path.join(folder, n)
                if os.path.isfile(p):
                    st = os.stat(p)
                    items.append({"name": n, "path": to_wine(p), "size": st.st_size,
                                  "mtime": st.st_mtime})
        return {"results": items}

    def delete_prompt_result(self, prompt, body):
        try:
            folder = self._results_dir(prompt, body.get("classification"))
            path = os.path.join(folder, safe_segment(body.get("name"), "file name"))
        except BadRequest as e:
            e.extra["removed"] = False
            raise
        if not os.path.isfile(path):
            return {"removed": False}
        os.remove(path)
        return {"removed": True}

    # jobs

    def create_job(self, body):
        def refuse(message):
            raise BadRequest(message, **{"status": "error", "message": message})

        prompt = PROMPT_BY_NAME.get(body.get("prompt"))
        if prompt is None:
            refuse("Unbekannter Prompt: %r" % body.get("prompt"))
        classification = body.get("classification")
        if classification not in CLASSIFICATIONS:
            refuse("Unbekannte Einstufung: %r" % classification)
        files = body.get("files")
        if not isinstance(files, list) or not all(isinstance(f, str) for f in files):
            refuse("files muss eine Liste von Pfaden sein")
        if not prompt["min_files"] <= len(files) <= prompt["max_files"]:
            refuse("%s braucht %d bis %d Dateien, nicht %d" % (
                prompt["name"], prompt["min_files"], prompt["max_files"], len(files)))
        for f in files:
            if not os.path.isfile(from_wine(f)):
                refuse("Datei nicht gefunden: %s" % f)
        with self.lock:
            job_id = self.state["next_job_id"]
            self.state["next_job_id"] = job_id + 1
            self.state["jobs"][str(job_id)] = {
                "id": job_id, "prompt": prompt["name"], "classification": classification,
                "files": files, "status": "queued", "polls": 0, "confirmed": False,
                "created": time.time()}
            self._save()
        return {"id": job_id, "status": "queued"}

    def _job(self, job_id):
        job = self.state["jobs"].get(str(job_id))
        if job is None:
            raise BadRequest("Unbekannter Auftrag: %d" % job_id, code=404,
                             message="Unbekannter Auftrag: %d" % job_id)
        return job

    def cloud_enabled(self):
        """The global switch for cloud use; on unless the state turns it off."""
        return self.state.get("cloud_enabled", True) is True

    def job_status(self, job_id, cloud=None, fail_with=None):
        """One poll. cloud overrides the global switch; fail_with ends the job
        with that message instead of a result."""
        if cloud is None:
            cloud = self.cloud_enabled()
        with self.lock:
            job = self._job(job_id)
            if job["status"] not in ("done", "error", "cancelled", "needs_confirmation"):
                job["polls"] += 1
                if job["polls"] <= RUNNING_POLLS:
                    job["status"] = "running"
                elif fail_with is not None:
                    job["status"] = "error"
                    job["message"] = fail_with
                elif job["classification"] == "open" and cloud is True and not job["confirmed"]:
                    # Open documents would go to a cloud model, which costs tokens.
                    job["status"] = "needs_confirmation"
                    job["estimated_tokens"] = 500 + sum(
                        os.path.getsize(from_wine(f)) // 4
                        for f in job["files"] if os.path.isfile(from_wine(f)))
                else:
                    self._finish(job)
                self._save()
            answer = {"id": job["id"], "status": job["status"]}
            for key in ("estimated_tokens", "message", "result_path"):
                if key in job and (key != "estimated_tokens" or job["status"] == "needs_confirmation"):
                    answer[key] = job[key]
            return answer

    def _finish(self, job):
        missing = [f for f in job["files"] if not os.path.isfile(from_wine(f))]
        if missing:
            job["status"] = "error"
            job["message"] = "Datei nicht mehr vorhanden: %s" % ", ".join(missing)
            return
        folder = os.path.join(self.results, job["prompt"], job["classification"])
        os.makedirs(folder, exist_ok=True)
        first = os.path.splitext(os.path.basename(from_wine(job["files"][0]).replace("\\", "/")))[0]
        path = os.path.join(folder, "%s - %s (Auftrag %d).txt" % (job["prompt"], first, job["id"]))
        names = [os.path.basename(from_wine(f).replace("\\", "/")) for f in job["files"]]
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write("%s (%s)\n\nEingabedateien:\n" % (job["prompt"], job["classification"]))
            f.writelines("- %s\n" % n for n in names)
            f.write("\nErgebnis des Platzhalter-Dienstes: keine Auffälligkeiten.\n")
        job["status"] = "done"
        job["result_path"] = to_wine(path)

    def confirm_job(self, job_id):
        with self.lock:
            job = self._job(job_id)
            if job["status"] in ("done", "error", "cancelled"):
                return {"confirmed": False}
            job["confirmed"] = True
            if job["status"] == "needs_confirmation":
                job["status"] = "running"
            self._save()
        return {"confirmed": True}

    def cancel_job(self, job_id):
        with self.lock:
            job = self._job(job_id)
            if job["status"] in ("done", "error"):
                return {"cancelled": False}
            job["status"] = "cancelled"
            self._save()
        return {"cancelled": True}


# --- test mode ---------------------------------------------------------------

class TestHooks:
    """Scripted answers, answer overrides and the record of received requests."""

    def __init__(self):
        self.lock = threading.Lock()
        self.clear()

    def clear(self):
        with self.lock:
            self.scripts = []
            self.config = {}
            self.requests = []

    def add_script(self, s):
        method = s.get("method", "*")
        route = s.get("route")
        if not isinstance(method, str) or not isinstance(route, str) or not route.startswith("/"):
            raise BadRequest("script needs \"route\" (a path) and a \"method\"")
        if "body_b64" in s:
            try:
                s["_body"] = base64.b64decode(s["body_b64"], validate=True)
            except (TypeError, ValueError):
                raise BadRequest("body_b64 is not base64")
        else:
            body = s.get("body", "")
            s["_body"] = body.encode("utf-8") if isinstance(body, str) else \
                json.dumps(body, ensure_ascii=False).encode("utf-8")
        for key in ("status", "delay_headers_ms", "delay_body_ms", "drip_ms", "cut_after", "times"):
            if key in s and (isinstance(s[key], bool) or not isinstance(s[key], int) or s[key] < 0):
                raise BadRequest("%s must be a non-negative integer" % key)
        if "headers" in s and not isinstance(s["headers"], dict):
            raise BadRequest("headers must be an object")
        with self.lock:
            self.scripts.append(s)

    def take(self, method, raw_route):
        """The newest script that matches, counting down its "times"."""
        path = raw_route.split("?", 1)[0]
        forms = {raw_route, urllib.parse.unquote(raw_route)}
        paths = {path, urllib.parse.unquote(path)}
        with self.lock:
            for s in reversed(self.scripts):
                if s.get("method", "*") not in ("*", method):
                    continue
                if s["route"] not in (forms if "?" in s["route"] else paths):
                    continue
                if "times" in s:
                    s["times"] -= 1
                    if s["times"] <= 0:
                        self.scripts.remove(s)
                return s
        return None


# --- HTTP ------------------------------------------------------------------

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "orvanta-standin/1"

    def log_message(self, fmt, *args):
        pass

    def send_error(self, code, message=None, explain=None):
        # The base class would answer HTML; every answer here is JSON.
        self.close_connection = True
        try:
            self._send(code, {"error": message or http.HTTPStatus(code).phrase})
        except OSError:
            pass

    def do_GET(self):
        self._handle()

    do_POST = do_PUT = do_DELETE = do_PATCH = do_GET

    # plumbing

    def _read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            data = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        if length < 0:
            raise ValueError("negative Content-Length")
        return self.rfile.read(length)

    def _send_raw(self, data):
        self.wfile.write(data)

    def _head(self, status, headers):
        try:
            phrase = http.HTTPStatus(status).phrase
        except ValueError:
            phrase = "Status"
        lines = ["HTTP/1.1 %d %s" % (status, phrase)] + ["%s: %s" % kv for kv in headers]
        return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1", errors="replace")

    def _send(self, status, obj):
        body = json.dumps(obj, ensure_ascii=False).encode("utf-8")
        self.close_connection = True
        self._send_raw(self._head(status, [("Content-Type", "application/json; charset=utf-8"),
                                           ("Content-Length", str(len(body))),
                                           ("Connection", "close")]) + body)

    def _handle(self):
        server = self.server
        server.touch()
        self.close_connection = True
        try:
            raw = self._read_body()
        except (ValueError, OSError):
            self._send(400, {"error": "unreadable request body"})
            return
        route = self.path
        path, _, query = route.partition("?")
        hooks = server.hooks
        try:
            if path.startswith("/_test/"):
                if hooks is None:
                    raise BadRequest("unknown route", code=404)
                self.stop_after_answer = False
                self._send(200, self._test_route(path, raw))
                if self.stop_after_answer:
                    # Only once the answer is out: the process ends with the server.
                    threading.Thread(target=self.server.shutdown, daemon=True).start()
                return
            if hooks is not None:
                with hooks.lock:
                    hooks.requests.append({
                        "method": self.command, "route": route,
                        "headers": {k: v for k, v in self.headers.items()},
                        "body_b64": base64.b64encode(raw).decode("ascii")})
                script = hooks.take(self.command, route)
                if script is not None:
                    self._play(script)
                    return
            status, obj = 200, self._model_route(path, query, raw)
        except BadRequest as e:
            status, obj = e.code, dict(e.extra)
            obj["error"] = str(e)
        except Exception as e:  # a stand-in must stay up whatever a caller sends
            status, obj = 500, {"error": "%s: %s" % (type(e).__name__, e)}
        self._send(status, obj)

    def _json(self, raw):
        if not raw.strip():
            return {}
        try:
            obj = json.loads(raw.decode("utf-8"))
        except (UnicodeDecodeError, ValueError) as e:
            raise BadRequest("body is not UTF-8 JSON: %s" % e)
        if not isinstance(obj, dict):
            raise BadRequest("body must be a JSON object")
        return obj

    # routes

    def _model_route(self, path, query, raw):
        m, method, server = None, self.command, self.server
        model = server.model

        def route(verb, pattern):
            nonlocal m
            m = re.fullmatch(pattern, path) if verb == method else None
            return m is not None

        if route("GET", "/health"):
            answer = {"status": "ok", "semantic_min_similarity": 0.3, "fulltext_enabled": True}
            if server.hooks:
                answer.update((k, v) for k, v in server.hooks.config.items()
                              if k not in ("scopes", "opened") + JOB_KEYS)
            return answer
        if route("GET", "/search/scopes"):
            if server.hooks and "scopes" in server.hooks.config:
                return {"folders": server.hooks.config["scopes"]}
            return {"folders": model.scopes()}
        if route("POST", "/search"):
            return model.search(self._json(raw))
        if route("GET", r"/search/(-?\d+)/results"):
            return model.search_results(int(m.group(1)))
        if route("GET", "/searches"):
            return model.searches()
        if route("POST", "/searches/delete"):
            return model.delete_search(self._json(raw))
        if route("GET", "/prompts"):
            return {"prompts": PROMPTS}
        if route("GET", r"/prompts/([^/]+)/results"):
            cls = urllib.parse.parse_qs(query).get("classification", [""])[0]
            return model.prompt_results(urllib.parse.unquote(m.group(1)), cls)
        if route("POST", r"/prompts/([^/]+)/results/delete"):
            return model.delete_prompt_result(urllib.parse.unquote(m.group(1)), self._json(raw))
        if route("POST", "/jobs"):
            return model.create_job(self._json(raw))
        if route("GET", r"/jobs/(-?\d+)"):
            config = server.hooks.config if server.hooks else {}
            return model.job_status(int(m.group(1)), cloud=config.get("cloud_enabled"),
                                    fail_with=config.get("job_error"))
        if route("POST", r"/jobs/(-?\d+)/confirm"):
            self._json(raw)
            return model.confirm_job(int(m.group(1)))
        if route("POST", r"/jobs/(-?\d+)/cancel"):
            self._json(raw)
            return model.cancel_job(int(m.group(1)))
        if route("POST", "/open"):
            return self._open_document(self._json(raw))
        if route("POST", "/library/list"):
            return model.library_list(self._json(raw))
        if route("POST", "/library/resolve"):
            return model.library_resolve(self._json(raw))
        if route("POST", "/library/folders"):
            return model.library_add_folder(self._json(raw))
        if route("POST", "/library/files"):
            return model.library_add_files(self._json(raw))
        if route("POST", "/library/folders/delete"):
            return model.library_remove(self._json(raw), folder=True)
        if route("POST", "/library/files/delete"):
            return model.library_remove(self._json(raw), folder=False)
        for extension in EXTENSIONS:
            answer = extension.route(self, method, path, query, raw)
            if answer is not None:
                return answer
        raise BadRequest("unknown route: %s %s" % (method, path), code=404)

    def _open_document(self, body):
        """There is no viewer here: the answer is the ini's [standin] opened, or
        what a test set; false by default, so that the host opens the file."""
        if not isinstance(body.get("path"), str) or not body["path"]:
            raise BadRequest("path must be a non-empty string", opened=False)
        hooks = self.server.hooks
        if hooks is not None and "opened" in hooks.config:
            return {"opened": hooks.config["opened"]}
        return {"opened": self.server.opened}

    def _test_route(self, path, raw):
        hooks = self.server.hooks
        if self.command == "POST" and path == "/_test/script":
            hooks.add_script(self._json(raw))
            return {"ok": True}
        if self.command == "POST" and path == "/_test/config":
            body = self._json(raw)
            with hooks.lock:
                for key in ("semantic_min_similarity", "fulltext_enabled", "scopes", "opened") \
                        + JOB_KEYS:
                    if key in body:
                        hooks.config[key] = body[key]
            return {"ok": True}
        if self.command == "POST" and path == "/_test/clear":
            hooks.clear()
            return {"ok": True}
        if self.command == "POST" and path == "/_test/shutdown":
            # Tests end the program this way: a process started through Wine
            # cannot always be reached with a signal.
            self.stop_after_answer = True
            return {"ok": True}
        if self.command == "GET" and path == "/_test/requests":
            with hooks.lock:
                return {"requests": list(hooks.requests)}
        raise BadRequest("unknown test route: %s %s" % (self.command, path), code=404)

    def _play(self, s):
        if s.get("close_without_answer"):
            return  # the server closes the socket without a byte
        body = s["_body"]
        headers = [("Content-Type", "application/json; charset=utf-8"),
                   ("Content-Length", str(len(body))), ("Connection", "close")]
        for name, value in s.get("headers", {}).items():
            headers = [h for h in headers if h[0].lower() != str(name).lower()]
            headers.append((str(name), str(value)))
        head = self._head(s.get("status", 200), headers)
        time.sleep(s.get("delay_headers_ms", 0) / 1000.0)
        if "cut_after" in s:
            self._send_raw(head + body[:s["cut_after"]])
            time.sleep(0.1)  # let the bytes reach the peer before the reset
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.rfile.close()
            self.connection.close()  # with linger 0 this sends RST instead of FIN
            return
        if "drip_ms" in s:
            self._send_raw(head)
            for i in range(len(body)):
                time.sleep(s["drip_ms"] / 1000.0)
                self._send_raw(body[i:i + 1])
            return
        if "delay_body_ms" in s:
            half = len(body) // 2
            self._send_raw(head + body[:half])
            time.sleep(s["delay_body_ms"] / 1000.0)
            self._send_raw(body[half:])
            return
        self._send_raw(head + body)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    opened = False  # the answer of POST /open outside test mode

    def __init__(self, address, model, hooks):
        self.model = model
        self.hooks = hooks
        self.last_activity = time.monotonic()
        super().__init__(address, Handler)

    def handle_error(self, request, client_address):
        pass  # a peer that hangs up mid-answer is normal in tests; stay quiet

    def touch(self):
        self.last_activity = time.monotonic()


# --- start-up --------------------------------------------------------------

def read_ini(path):
    ini = configparser.ConfigParser(interpolation=None, strict=False)
    if path and os.path.isfile(path):
        # UTF-8 without a mark, read as the plug-in reads it: a file that
        # starts with a mark has no section header and is ignored whole.
        try:
            ini.read(path, encoding="utf-8")
        except configparser.Error as e:
            print("orvanta stand-in: ignoring bad ini %s: %s" % (path, e), file=sys.stderr)
            ini = configparser.ConfigParser(interpolation=None, strict=False)
    return ini


def parse_address(text, default_port=8765):
    if "://" not in text:
        text = "http://" + text
    parts = urllib.parse.urlsplit(text)
    try:
        port = parts.port
    except ValueError:
        raise SystemExit("orvanta stand-in: bad port in %r" % text)
    return parts.hostname or "127.0.0.1", default_port if port is None else port


def truthy(value):
    return str(value).strip().lower() in ("1", "true", "yes", "on")


def main(argv=None):
    parser = argparse.ArgumentParser(prog="orvanta_service.py",
                                     description="Stand-in for the orvanta service program.")
    parser.add_argument("--config", help="ini file (Unix or Wine path)")
    sub = parser.add_subparsers(dest="command", required=True)
    serve = sub.add_parser("serve", help="answer the service routes")
    serve.add_argument("--config", dest="config_late", help=argparse.SUPPRESS)
    serve.add_argument("--listen", help="HOST:PORT; port 0 binds a free port")
    serve.add_argument("--port-file", help="write the bound port to this file")
    serve.add_argument("--test-mode", action="store_true", help="enable the /_test/ routes")
    serve.add_argument("--state", help="state folder")
    serve.add_argument("--exit-after", type=float, metavar="SECONDS",
                       help="exit after this many seconds without a request")
    args = parser.parse_args(argv)

    config = args.config or args.config_late
    ini_path = os.path.abspath(from_wine(config)) if config else None
    ini = read_ini(ini_path)
    url = ini.get("service", "url", fallback=DEFAULT_URL)
    host, port = parse_address(args.listen or url)
    if args.state:
        state_dir = from_wine(args.state)
    elif ini.get("standin", "state", fallback=""):
        state_dir = from_wine(ini.get("standin", "state"))
        if not os.path.isabs(state_dir) and ini_path:
            state_dir = os.path.join(os.path.dirname(ini_path), state_dir)
    else:
        base = os.path.dirname(ini_path) if ini_path else os.path.dirname(os.path.abspath(__file__))
        state_dir = os.path.join(base, "standin-state")
    test_mode = args.test_mode or truthy(ini.get("standin", "test_mode", fallback="0"))

    model = Model(state_dir)
    try:
        server = Server((host, port), model, TestHooks() if test_mode else None)
        server.opened = truthy(ini.get("standin", "opened", fallback="0"))
    except OSError as e:
        print("orvanta stand-in: cannot listen on %s:%d: %s" % (host, port, e), file=sys.stderr)
        return 1
    bound = server.server_address[1]
    if args.port_file:
        port_file = from_wine(args.port_file)
        tmp = port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % bound)
        os.replace(tmp, port_file)

    def stop(*_):
        # shutdown() waits for serve_forever, so it must not run on its thread.
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if args.exit_after:
        def watch():
            while time.monotonic() - server.last_activity < args.exit_after:
                time.sleep(0.1)
            server.shutdown()
        threading.Thread(target=watch, daemon=True).start()

    print("orvanta stand-in listening on http://%s:%d (state %s%s)"
          % (host, bound, state_dir, ", test mode" if test_mode else ""), file=sys.stderr)
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        server.server_close()
    return 0


# Extension modules import this one by name, also when it runs as a script
# (a loader that does not register the module finds it under its file name).
if __name__ in sys.modules:
    sys.modules.setdefault("orvanta_service", sys.modules[__name__])
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
EXTENSIONS.extend(__import__(name) for name in EXTENSION_MODULES)


if __name__ == "__main__":
    sys.exit(main())
