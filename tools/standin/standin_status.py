"""Index status and document comparison of the stand-in service.

GET /index/status reports the library as an index that is always up to date:
one document per file, one chunk (and one vector) per started 1,000 bytes of
text, files that are no text as unreadable, and the messages of jobs that
ended with "error" as prompt errors. POST /compare diffs two text files line
by line.
"""

import difflib
import os

import orvanta_service as svc

CHUNK_BYTES = 1000
# Longer diffs are cut and flagged "limited", as the real service does.
MAX_CHANGES = 500


def index_status(model):
    documents = chunks = unreadable = 0
    for path in model._walk(model.library, True):
        documents += 1
        text, _ = model._read_text(path)
        if text is None:
            unreadable += 1
            continue
        chunks += max(1, -(-len(text.encode("utf-8")) // CHUNK_BYTES))
    with model.lock:
        jobs = sorted(model.state["jobs"].values(), key=lambda j: j["id"])
        prompt_errors = ["%s: %s" % (j["prompt"], j.get("message", ""))
                         for j in jobs if j["status"] == "error"]
    return {"running": False, "done": 0, "total": 0, "invalid_vectors": 0,
            "stats": {"documents": documents, "chunks": chunks, "vectors": chunks,
                      "unreadable": unreadable},
            "errors": [], "prompt_errors": prompt_errors}


def _lines(path, name):
    if not isinstance(path, str):
        raise svc.BadRequest('"%s" must be a path' % name)
    disk = svc.from_wine(path)
    if not os.path.isfile(disk):
        raise svc.BadRequest("Datei nicht gefunden: %s" % path)
    text, _ = svc.Model._read_text(disk)
    if text is None:
        raise svc.BadRequest("Keine Textdatei: %s" % path)
    return text.splitlines()


def compare(body):
    old = _lines(body.get("a"), "a")
    new = _lines(body.get("b"), "b")
    changes = []
    matcher = difflib.SequenceMatcher(None, old, new, autojunk=False)
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        if tag == "equal":
            continue
        paired = min(i2 - i1, j2 - j1) if tag == "replace" else 0
        for k in range(paired):
            changes.append({"kind": "changed", "where": "Zeile %d" % (j1 + k + 1),
                            "before": old[i1 + k], "after": new[j1 + k]})
        for i in range(i1 + paired, i2):
            changes.append({"kind": "removed", "where": "Zeile %d" % (i + 1),
                            "before": old[i], "after": ""})
        for j in range(j1 + paired, j2):
            changes.append({"kind": "added", "where": "Zeile %d" % (j + 1),
                            "before": "", "after": new[j]})
    answer = {"mode": "text", "changes": changes[:MAX_CHANGES]}
    if len(changes) > MAX_CHANGES:
        answer["limited"] = True
        answer["note"] = "Nur die ersten %d von %d Änderungen" % (MAX_CHANGES, len(changes))
    return answer


def route(handler, method, path, query, raw):
    if method == "GET" and path == "/index/status":
        return index_status(handler.server.model)
    if method == "POST" and path == "/compare":
        return compare(handler._json(raw))
    return None
