"""Provider settings and index maintenance of the stand-in service.

Settings live in providers.json of the state folder. An API key is never
kept: the stand-in needs only to know that the service would hold one, so a
provider carries "has_key" and nothing else of its key. The provider test
decides from the settings alone and makes no network access.
"""

import json
import os
import threading
import time
import urllib.parse

import orvanta_service as svc

DIALECTS = ["ollama", "anthropic", "openwebui", "custom"]
# Models that a provider of each dialect "offers" to the test route.
MODELS = {
    "ollama": ["llama3", "mistral", "nomic-embed-text"],
    "anthropic": ["sonnet-large", "haiku-small"],
    "openwebui": ["llama3", "qwen2"],
    "custom": [],
}
KEYLESS_DIALECTS = ("ollama",)
FIXED_ADDRESS_DIALECTS = ("anthropic",)
DEFAULT_FLAGS = (("classified_chat", "is_classified_chat"),
                 ("classified_embedding", "is_classified_embedding"),
                 ("open_chat", "is_open_chat"),
                 ("open_embedding", "is_open_embedding"))
SEED_SETTINGS = {
    "providers": [
        {"name": "local", "dialect": "ollama", "base_url": "http://127.0.0.1:11434",
         "model": "llama3", "purpose": "chat", "has_key": False, "num_ctx": 8192,
         "timeout_s": 120, "cloud": False, "enabled": True},
        {"name": "local-embed", "dialect": "ollama", "base_url": "http://127.0.0.1:11434",
         "model": "nomic-embed-text", "purpose": "embedding", "has_key": False,
         "num_ctx": 8192, "timeout_s": 120, "cloud": False, "enabled": True},
        {"name": "cloud", "dialect": "anthropic", "base_url": "", "model": "sonnet-large",
         "purpose": "chat", "has_key": False, "num_ctx": 0, "timeout_s": 300,
         "cloud": True, "enabled": True},
    ],
    "defaults": {"classified_chat": "local", "classified_embedding": "local-embed",
                 "open_chat": "cloud", "open_embedding": "local-embed"},
    "language": "de",
    "confidential_names": "",
    "fulltext_enabled": True,
    "summary_target_words": 300,
    "summary_source_percent": 1.0,
    "cloud_enabled": False,
}
PROVIDER_FIELDS = (("name", str, ""), ("dialect", str, "ollama"), ("base_url", str, ""),
                   ("model", str, ""), ("purpose", str, "both"), ("num_ctx", int, 8192),
                   ("timeout_s", int, 120), ("cloud", bool, False), ("enabled", bool, True))
GENERAL_FIELDS = (("language", str), ("confidential_names", str), ("fulltext_enabled", bool),
                  ("summary_target_words", int), ("summary_source_percent", (int, float)),
                  ("cloud_enabled", bool))
# How long an indexing run started by maintenance keeps the index busy.
INDEX_RUN_SECONDS = 3.0
# A seeded index entry whose source file does not exist, so that a first
# check has something to report.
SEED_MISSING = "Offen/Archiv/Entwurf alt.txt"

_lock = threading.RLock()
_index_busy_until = {}


def _typed(value, kind):
    # JSON true is an int to Python; a number field must not take it.
    if kind in (int, (int, float)) and isinstance(value, bool):
        return False
    return isinstance(value, kind)


def _settings_file(model):
    return os.path.join(model.state_dir, "providers.json")


def _index_file(model):
    return os.path.join(model.state_dir, "index.json")


def _read(path, seed):
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        if isinstance(data, dict):
            return data
    except (OSError, ValueError):
        pass
    return json.loads(json.dumps(seed))


def _write(path, data):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=1)
    os.replace(tmp, path)


def load_settings(model):
    with _lock:
        return _read(_settings_file(model), SEED_SETTINGS)


def providers_answer(model):
    s = load_settings(model)
    defaults = s.get("defaults", {})
    out = []
    for p in s.get("providers", []):
        item = {k: p.get(k, d) for k, _, d in PROVIDER_FIELDS}
        item["has_key"] = bool(p.get("has_key"))
        for member, flag in DEFAULT_FLAGS:
            item[flag] = defaults.get(member) == p.get("name")
        out.append(item)
    answer = {"providers": out}
    for k, _ in GENERAL_FIELDS:
        answer[k] = s.get(k, SEED_SETTINGS[k])
    return answer


def save_settings(model, body):
    """Stores a save body; answers "saved" or the reason it was refused."""
    providers = body.get("providers")
    if not isinstance(providers, list) or not all(isinstance(p, dict) for p in providers):
        return {"saved": False, "error": "\"providers\" must be an array of objects"}
    with _lock:
        old = {p.get("name"): p for p in load_settings(model).get("providers", [])}
        stored, names = [], set()
        for p in providers:
            rec = {}
            for k, kind, default in PROVIDER_FIELDS:
                v = p.get(k, default)
                if not _typed(v, kind):
                    return {"saved": False, "error": "provider member %r has the wrong type" % k}
                rec[k] = v
            name = rec["name"].strip()
            if not name:
                return {"saved": False, "error": "a provider has no name"}
            if name in names:
                return {"saved": False, "error": "provider name used twice: %s" % name}
            names.add(name)
            key = p.get("api_key")
            if key is not None and not isinstance(key, str):
                return {"saved": False, "error": "\"api_key\" must be a string"}
            # Only whether a key is held is kept, never the key.
            rec["has_key"] = bool(key) if key is not None else bool(old.get(name, {}).get("has_key"))
            stored.append(rec)
        settings = {"providers": stored}
        defaults = body.get("defaults", {})
        if not isinstance(defaults, dict):
            return {"saved": False, "error": "\"defaults\" must be an object"}
        settings["defaults"] = {m: defaults.get(m, "") if isinstance(defaults.get(m, ""), str)
                                else "" for m, _ in DEFAULT_FLAGS}
        for k, kind in GENERAL_FIELDS:
            v = body.get(k, SEED_SETTINGS[k])
            if not _typed(v, kind):
                return {"saved": False, "error": "member %r has the wrong type" % k}
            settings[k] = v
        _write(_settings_file(model), settings)
    return {"saved": True}


def test_provider(model, name, body):
    """Judges a provider from its settings; no request leaves this program."""
    dialect = body.get("dialect") if isinstance(body.get("dialect"), str) else "ollama"
    base_url = body.get("base_url") if isinstance(body.get("base_url"), str) else ""
    wanted = body.get("model") if isinstance(body.get("model"), str) else ""
    key = body.get("api_key")
    stored = {p.get("name"): p for p in load_settings(model).get("providers", [])}.get(name, {})
    has_key = (isinstance(key, str) and key != "") if "api_key" in body else bool(
        stored.get("has_key"))
    if dialect not in KEYLESS_DIALECTS and not has_key:
        return {"ok": False, "message": "no_api_key", "models": []}
    if dialect not in FIXED_ADDRESS_DIALECTS:
        url = urllib.parse.urlsplit(base_url)
        if url.scheme not in ("http", "https") or not url.hostname:
            return {"ok": False, "message": "unreachable", "models": []}
    models = MODELS.get(dialect, [])
    if wanted and wanted not in models:
        return {"ok": False, "message": "model_missing:%s" % wanted, "models": models}
    return {"ok": True, "message": "", "models": models}


# --- maintenance -------------------------------------------------------------

def _library_files(model):
    out = {}
    for root, _, files in os.walk(model.library):
        for f in files:
            disk = os.path.join(root, f)
            out[os.path.relpath(disk, model.library).replace(os.sep, "/")] = os.stat(disk).st_mtime
    return out


def _load_index(model):
    index = _read(_index_file(model), {})
    if "entries" not in index:
        entries = dict(_library_files(model))
        entries[SEED_MISSING] = svc.SEED_MTIME
        index = {"entries": entries}
        _write(_index_file(model), index)
    return index


def _counts(model, index):
    files = _library_files(model)
    entries = index["entries"]
    available = sum(1 for p in entries if p in files)
    changed = sum(1 for p, t in files.items() if entries.get(p) != t)
    return {"entries": len(entries), "sources": len(files), "available": available,
            "missing": len(entries) - available, "changed": changed,
            "unchanged": len(files) - changed}


def _remove_missing(model, index):
    files = _library_files(model)
    gone = [p for p in index["entries"] if p not in files]
    for p in gone:
        del index["entries"][p]
    return {"removed_entries": len(gone), "removed_index_documents": len(gone)}


def _reindex_changed(model, index):
    files = _library_files(model)
    changed = [p for p, t in files.items() if index["entries"].get(p) != t]
    for p in changed:
        index["entries"][p] = files[p]
    if changed:
        _index_busy_until[model.state_dir] = time.monotonic() + INDEX_RUN_SECONDS
    return {"index_started": bool(changed), "scheduled": len(changed)}


def maintenance(model, action):
    with _lock:
        if time.monotonic() < _index_busy_until.get(model.state_dir, 0):
            return {"error": "index_running"}
        index = _load_index(model)
        answer = {}
        if action in ("remove-missing", "run"):
            answer.update(_remove_missing(model, index))
        if action in ("reindex-changed", "run"):
            answer.update(_reindex_changed(model, index))
        _write(_index_file(model), index)
        answer.update(_counts(model, index))
        return answer


MAINTENANCE_ROUTES = ("check", "remove-missing", "reindex-changed", "run")


def route(handler, method, path, query, raw):
    model = handler.server.model
    if method == "GET" and path == "/providers/presets":
        return {"dialects": list(DIALECTS)}
    if method == "GET" and path == "/providers":
        return providers_answer(model)
    if method == "POST" and path == "/providers":
        try:
            body = handler._json(raw)
        except svc.BadRequest as e:
            raise svc.BadRequest(str(e), saved=False)
        answer = save_settings(model, body)
        if not answer["saved"]:
            raise svc.BadRequest(answer["error"], saved=False)
        return answer
    parts = path.split("/")
    if method == "POST" and len(parts) == 4 and parts[1] == "providers" and parts[3] == "test":
        name = urllib.parse.unquote(parts[2])
        return test_provider(model, name, handler._json(raw))
    if method == "POST" and len(parts) == 3 and parts[1] == "maintenance" \
            and parts[2] in MAINTENANCE_ROUTES:
        handler._json(raw)
        return maintenance(model, parts[2])
    return None
