"""Tests of the stand-in service (tools/standin/orvanta_service.py).

Each test starts the program on a free loopback port with its own state
folder and kills it afterwards. Run from the repository root:
    python3 -m unittest discover -s tests/standin -v
"""

import base64
import http.client
import importlib.util
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from unittest import mock

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROGRAM = os.path.join(ROOT, "tools", "standin", "orvanta_service.py")
TIMEOUT = 5


def load_module():
    spec = importlib.util.spec_from_file_location("orvanta_service", PROGRAM)
    module = importlib.util.module_from_spec(spec)
    # Registered first, as an import would: the module looks itself up by name.
    sys.modules.setdefault("orvanta_service", module)
    spec.loader.exec_module(module)
    return module


svc = load_module()


def wine(path):
    return "Z:" + path.replace("/", "\\")


class Service:
    """One running stand-in process."""

    def __init__(self, tmp, *extra, config=None, env=None):
        self.port_file = os.path.join(tmp, "port-%d" % time.monotonic_ns())
        cmd = [sys.executable, PROGRAM]
        if config:
            cmd += ["--config", config]
        cmd += ["serve", "--listen", "127.0.0.1:0", "--port-file", self.port_file]
        cmd += ["--state", os.path.join(tmp, "state")]
        cmd += list(extra)
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     env=env)
        deadline = time.monotonic() + TIMEOUT
        while not os.path.exists(self.port_file):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("stand-in did not start: %r" % self.proc.stderr.read())
            time.sleep(0.02)
        with open(self.port_file) as f:
            self.port_text = f.read()
        self.port = int(self.port_text)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(TIMEOUT)
        self.proc.stdout.close()
        self.proc.stderr.close()

    def request(self, method, route, body=None, headers=None):
        """(status, headers, body bytes); a dict body is sent as JSON."""
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=TIMEOUT)
        try:
            if isinstance(body, (dict, list)):
                body = json.dumps(body).encode("utf-8")
            hdrs = {"Content-Type": "application/json"} if body is not None else {}
            hdrs.update(headers or {})
            conn.request(method, route, body=body, headers=hdrs)
            resp = conn.getresponse()
            return resp.status, resp, resp.read()
        finally:
            conn.close()

    def get(self, route):
        status, _, data = self.request("GET", route)
        return status, json.loads(data.decode("utf-8"))

    def post(self, route, body):
        status, _, data = self.request("POST", route, body)
        return status, json.loads(data.decode("utf-8"))

    def raw(self, request_bytes, read_timeout=TIMEOUT):
        """Sends bytes on a fresh socket; returns (chunks with arrival times, end)."""
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=TIMEOUT)
        sock.settimeout(read_timeout)
        sock.sendall(request_bytes)
        chunks, end, start = [], "eof", time.monotonic()
        try:
            while True:
                data = sock.recv(65536)
                if not data:
                    break
                chunks.append((time.monotonic() - start, data))
        except ConnectionResetError:
            end = "reset"
        finally:
            sock.close()
        return chunks, end


def get_request(route):
    return ("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % route).encode("ascii")


class ServiceTest(unittest.TestCase):
    extra_args = ("--test-mode",)

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="standin-test-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.svc = Service(self.tmp, *self.extra_args)
        self.addCleanup(self.svc.stop)
        self.library = os.path.join(self.tmp, "state", "library")

    def names(self, items):
        return [i["name"] for i in items]


class ModelTest(ServiceTest):

    def test_health_and_start(self):
        self.assertRegex(self.svc.port_text, r"^\d+\n$")
        status, resp, data = self.svc.request("GET", "/health")
        self.assertEqual(status, 200)
        self.assertIn(b'"ok"', data)
        self.assertEqual(resp.getheader("Connection"), "close")
        self.assertEqual(int(resp.getheader("Content-Length")), len(data))
        self.assertEqual(json.loads(data), {"status": "ok", "semantic_min_similarity": 0.3,
                                            "fulltext_enabled": True})

    def test_bad_requests_answer_json_and_keep_running(self):
        cases = [
            ("GET", "/nowhere", None, 404),
            ("POST", "/search", b"{not json", 400),
            ("POST", "/search", b"[1, 2]", 400),
            ("POST", "/search", b"\xff\xfe", 400),
            ("POST", "/search", {"query": "   ", "mode": "semantic", "limit": 5}, 400),
            ("POST", "/search", {"query": "x", "mode": "fuzzy", "limit": 5}, 400),
            ("POST", "/search", {"query": "x", "mode": "exact", "folders": "Offen"}, 400),
            ("POST", "/searches/delete", {"id": "1"}, 400),
            ("GET", "/prompts/Pr%C3%BCfung/results?classification=secret", None, 400),
            ("GET", "/prompts/..%2Fetc/results?classification=open", None, 400),
            ("GET", "/jobs/999", None, 404),
        ]
        for method, route, body, expected in cases:
            with self.subTest(route=route, body=body):
                status, _, data = self.svc.request(method, route, body)
                self.assertEqual(status, expected)
                self.assertIsInstance(json.loads(data)["error"], str)
        self.assertEqual(self.svc.get("/health")[0], 200)

    def test_seeded_library(self):
        status, top = self.svc.post("/library/list", {"path": ""})
        self.assertEqual(status, 200)
        self.assertEqual([(i["name"], i["type"]) for i in top["items"]],
                         [("Offen", "folder"), ("Eingestuft", "folder")])
        _, offen = self.svc.post("/library/list", {"path": "Offen"})
        self.assertEqual(self.names(offen["items"]),
                         ["Archiv", "meeting-notes.txt", "Projektplan.txt", "Übersicht Straße.txt"])
        note = offen["items"][3]
        disk = os.path.join(self.library, "Offen", "Übersicht Straße.txt")
        self.assertEqual(note["source"], wine(disk))
        self.assertEqual(note["size"], os.path.getsize(disk))
        self.assertEqual(note["mtime"], os.path.getmtime(disk))
        _, archiv = self.svc.post("/library/list", {"path": "Offen/Archiv"})
        self.assertEqual(self.names(archiv["items"]), ["Projektplan.txt", "Protokoll 2023.txt"])
        self.assertEqual(self.svc.get("/search/scopes")[1],
                         {"folders": ["Offen", "Eingestuft", "Offen/Archiv"]})
        status, missing = self.svc.post("/library/list", {"path": "Offen/none"})
        self.assertEqual(status, 404)
        self.assertNotIn("items", missing)

    def test_search_is_stored_and_listed(self):
        status, first = self.svc.post("/search", {"query": "  projektplan ", "mode": "semantic",
                                                  "limit": 50})
        self.assertEqual(status, 200)
        self.assertEqual(first["name"], "projektplan")
        self.assertGreater(first["search_id"], 0)
        hits = first["results"]
        top = os.path.join(self.library, "Offen", "Projektplan.txt")
        copy = os.path.join(self.library, "Offen", "Archiv", "Projektplan.txt")
        self.assertEqual([(h["name"], h["path"]) for h in hits],
                         [("Projektplan.txt", wine(top)), ("Projektplan (2).txt", wine(copy))])
        self.assertEqual(hits[0]["copies"], 2)
        self.assertEqual(hits[0]["paths"], [wine(top), wine(copy)])
        self.assertIn("Projektplan", hits[0]["snippet"])
        self.assertEqual((hits[0]["page"], hits[0]["doctype"], hits[0]["confidential"]),
                         (0, "txt", False))
        self.assertTrue(0 < hits[0]["score"] <= 1)
        self.assertIsInstance(hits[0]["mtime"], float)
        self.assertIsInstance(hits[0]["version"], str)

        long_query = "Budget " + "x" * 100
        _, second = self.svc.post("/search", {"query": "BUDGET", "mode": "exact", "limit": 50})
        _, third = self.svc.post("/search", {"query": long_query, "mode": "exact", "limit": 50})
        self.assertGreater(second["search_id"], first["search_id"])
        self.assertEqual(third["name"], long_query[:60])
        self.assertEqual(third["results"], [])
        self.assertTrue(any(h["confidential"] for h in second["results"]))
        _, listed = self.svc.get("/searches")
        self.assertEqual([(s["id"], s["name"]) for s in listed["searches"]],
                         [(first["search_id"], "projektplan"), (second["search_id"], "BUDGET"),
                          (third["search_id"], long_query[:60])])
        self.assertEqual(self.svc.get("/search/%d/results" % first["search_id"]),
                         (200, {"results": hits}))
        for unknown in (0, 999, -1):
            with self.subTest(unknown=unknown):
                self.assertEqual(self.svc.get("/search/%d/results" % unknown),
                                 (200, {"results": []}))
        self.assertEqual(self.svc.post("/searches/delete", {"id": first["search_id"]})[1],
                         {"removed": True})
        self.assertEqual(self.svc.post("/searches/delete", {"id": first["search_id"]})[1],
                         {"removed": False})
        self.assertEqual(len(self.svc.get("/searches")[1]["searches"]), 2)

    def test_search_scope_and_limit(self):
        cases = [
            ({}, ["Projektplan.txt", "Projektplan (2).txt", "Protokoll 2023.txt",
                  "meeting-notes.txt", "salary-review.txt", "Vertrag.txt"]),
            ({"folders": ["Eingestuft"], "recursive": True}, ["salary-review.txt", "Vertrag.txt"]),
            ({"folders": ["Offen"], "recursive": False}, ["Projektplan.txt", "meeting-notes.txt"]),
            ({"folders": ["Offen"], "recursive": True},
             ["Projektplan.txt", "Projektplan (2).txt", "Protokoll 2023.txt",
              "meeting-notes.txt"]),
            ({"folders": ["Offen/Archiv", "Offen/Archiv"], "recursive": False},
             ["Projektplan.txt", "Protokoll 2023.txt"]),
            ({"folders": [], "recursive": True}, []),
            ({"limit": 2}, None),
            ({"limit": 0}, []),
        ]
        for extra, expected in cases:
            with self.subTest(extra=extra):
                body = {"query": "budget", "mode": "exact", "limit": 50}
                body.update(extra)
                status, answer = self.svc.post("/search", body)
                self.assertEqual(status, 200)
                names = self.names(answer["results"])
                if expected is None:
                    self.assertEqual(len(names), extra["limit"])
                else:
                    self.assertEqual(sorted(names), sorted(expected))

    def test_prompts_and_result_files(self):
        _, prompts = self.svc.get("/prompts")
        self.assertEqual([(p["name"], p["min_files"], p["max_files"]) for p in prompts["prompts"]],
                         [("Prüfung", 1, 1), ("Vergleich", 2, 2), ("Zusammenfassung", 1, 5)])
        route = "/prompts/Pr%C3%BCfung/results?classification="
        _, open_results = self.svc.get(route + "open")
        self.assertEqual(self.names(open_results["results"]), ["Prüfung - Projektplan.txt"])
        item = open_results["results"][0]
        disk = os.path.join(self.tmp, "state", "results", "Prüfung", "open",
                            "Prüfung - Projektplan.txt")
        self.assertEqual((item["path"], item["size"]), (wine(disk), os.path.getsize(disk)))
        self.assertEqual(self.svc.get(route + "classified"), (200, {"results": []}))
        self.assertEqual(
            self.names(self.svc.get("/prompts/Zusammenfassung/results?classification=classified")
                       [1]["results"]), ["Zusammenfassung - Vertrag.txt"])
        delete = "/prompts/Pr%C3%BCfung/results/delete"
        cases = [
            ({"name": "Prüfung - Projektplan.txt", "classification": "classified"}, False),
            ({"name": "Prüfung - Projektplan.txt", "classification": "open"}, True),
            ({"name": "Prüfung - Projektplan.txt", "classification": "open"}, False),
            ({"name": "../../library/Offen/Projektplan.txt", "classification": "open"}, False),
        ]
        for body, removed in cases:
            with self.subTest(body=body):
                self.assertEqual(self.svc.post(delete, body)[1]["removed"], removed)
        self.assertTrue(os.path.exists(os.path.join(self.library, "Offen", "Projektplan.txt")))
        self.assertEqual(self.svc.get(route + "open"), (200, {"results": []}))

    def poll(self, job_id, times):
        return [self.svc.get("/jobs/%d" % job_id)[1]["status"] for _ in range(times)]

    def test_job_life_cycle(self):
        a = os.path.join(self.library, "Offen", "Projektplan.txt")
        b = os.path.join(self.library, "Offen", "meeting-notes.txt")
        status, job = self.svc.post("/jobs", {"prompt": "Vergleich", "classification": "open",
                                              "files": [wine(a), b]})
        self.assertEqual((status, job["status"]), (200, "queued"))
        self.assertNotEqual(job["id"], 0)
        self.assertEqual(self.poll(job["id"], 4),
                         ["running", "running", "needs_confirmation", "needs_confirmation"])
        waiting = self.svc.get("/jobs/%d" % job["id"])[1]
        self.assertGreater(waiting["estimated_tokens"], 0)
        self.assertEqual(self.svc.post("/jobs/%d/confirm" % job["id"], {})[1], {"confirmed": True})
        done = self.svc.get("/jobs/%d" % job["id"])[1]
        self.assertEqual(done["status"], "done")
        self.assertTrue(done["result_path"].startswith("Z:\\"))
        with open(svc.from_wine(done["result_path"]), encoding="utf-8") as f:
            text = f.read()
        self.assertIn("Projektplan.txt", text)
        self.assertIn("meeting-notes.txt", text)
        listed = self.svc.get("/prompts/Vergleich/results?classification=open")[1]["results"]
        self.assertEqual([r["path"] for r in listed], [done["result_path"]])
        self.assertEqual(self.svc.get("/jobs/%d" % job["id"])[1], done)
        self.assertEqual(self.svc.post("/jobs/%d/cancel" % job["id"], {})[1], {"cancelled": False})

        # Classified documents stay local: no confirmation step.
        _, local = self.svc.post("/jobs", {"prompt": "Prüfung", "classification": "classified",
                                           "files": [a]})
        self.assertEqual(self.poll(local["id"], 3), ["running", "running", "done"])

        _, cancelled = self.svc.post("/jobs", {"prompt": "Prüfung", "classification": "open",
                                               "files": [a]})
        self.assertEqual(self.poll(cancelled["id"], 3),
                         ["running", "running", "needs_confirmation"])
        self.assertEqual(self.svc.post("/jobs/%d/cancel" % cancelled["id"], {})[1],
                         {"cancelled": True})
        self.assertEqual(self.poll(cancelled["id"], 2), ["cancelled", "cancelled"])
        self.assertEqual(self.svc.post("/jobs/%d/confirm" % cancelled["id"], {})[1],
                         {"confirmed": False})

        # An input that vanishes while the job runs ends it with an error.
        gone = os.path.join(self.tmp, "gone.txt")
        with open(gone, "w") as f:
            f.write("x")
        _, failing = self.svc.post("/jobs", {"prompt": "Prüfung", "classification": "classified",
                                             "files": [wine(gone)]})
        self.poll(failing["id"], 1)
        os.remove(gone)
        self.poll(failing["id"], 1)
        end = self.svc.get("/jobs/%d" % failing["id"])[1]
        self.assertEqual(end["status"], "error")
        self.assertIn("gone.txt", end["message"])

    def test_job_refusals(self):
        a = os.path.join(self.library, "Offen", "Projektplan.txt")
        cases = [
            ({"prompt": "Unbekannt", "classification": "open", "files": [a]}, "Unbekannt"),
            ({"prompt": "Vergleich", "classification": "open", "files": [a]}, "2"),
            ({"prompt": "Prüfung", "classification": "open", "files": []}, "0"),
            ({"prompt": "Zusammenfassung", "classification": "open", "files": [a] * 6}, "6"),
            ({"prompt": "Prüfung", "classification": "secret", "files": [a]}, "secret"),
            ({"prompt": "Prüfung", "classification": "open", "files": [a + ".none"]}, ".none"),
            ({"prompt": "Prüfung", "classification": "open", "files": "a"}, "files"),
        ]
        for body, fragment in cases:
            with self.subTest(body=body):
                _, answer = self.svc.post("/jobs", body)
                self.assertEqual(answer["status"], "error")
                self.assertIn(fragment, answer["message"])
        self.assertEqual(self.svc.get("/jobs/1")[0], 404)

    def test_library_add_and_remove(self):
        outside = os.path.join(self.tmp, "outside")
        os.makedirs(outside)
        src = os.path.join(outside, "Größe.txt")
        with open(src, "w", encoding="utf-8") as f:
            f.write("Neuer Inhalt über Größen\n")
        self.assertEqual(self.svc.post("/library/folders", {"path": "Offen/Neu/Tief"})[1],
                         {"ok": True})
        status, added = self.svc.post("/library/files", {"items": [
            {"path": "Offen/Neu/Tief/Größe.txt", "source": wine(src)},
            {"path": "Eingestuft/unix.txt", "source": src},
        ]})
        self.assertEqual((status, added), (200, {"ok": True, "added": 2}))
        _, tief = self.svc.post("/library/list", {"path": "Offen/Neu/Tief"})
        copy = os.path.join(self.library, "Offen", "Neu", "Tief", "Größe.txt")
        self.assertEqual([(i["name"], i["source"]) for i in tief["items"]],
                         [("Größe.txt", wine(copy))])
        self.assertEqual(self.svc.post("/library/resolve", {"path": "Offen/Neu/Tief/Größe.txt"}),
                         (200, {"source": wine(copy)}))
        self.assertEqual(self.svc.post("/library/resolve", {"path": "Offen/none.txt"}),
                         (200, {"source": ""}))
        hits = self.svc.post("/search", {"query": "größen", "mode": "exact", "limit": 9})[1]
        self.assertEqual(sorted(h["path"] for h in hits["results"]),
                         sorted([wine(copy), wine(os.path.join(self.library, "Eingestuft",
                                                               "unix.txt"))]))
        self.assertEqual(hits["results"][0]["copies"], 2)

        status, missing = self.svc.post("/library/files", {"items": [
            {"path": "Offen/a.txt", "source": wine(src + ".none")}]})
        self.assertEqual((status, missing["added"]), (400, 0))

        removals = [
            ("/library/files/delete", "Offen/Neu/Tief/Größe.txt", True),
            ("/library/files/delete", "Offen/Neu/Tief/Größe.txt", False),
            ("/library/files/delete", "Offen/Neu", False),
            ("/library/folders/delete", "Offen/Neu/Tief/none", False),
            ("/library/folders/delete", "Offen", False),
            ("/library/folders/delete", "", False),
            ("/library/folders/delete", "Offen/Neu", True),
        ]
        for route, path, removed in removals:
            with self.subTest(route=route, path=path):
                self.assertEqual(self.svc.post(route, {"path": path})[1], {"removed": removed})
        self.assertFalse(os.path.exists(os.path.join(self.library, "Offen", "Neu")))
        self.assertTrue(os.path.isdir(os.path.join(self.library, "Offen")))

    def test_paths_that_leave_the_library_are_refused(self):
        victim = os.path.join(self.tmp, "victim.txt")
        with open(victim, "w") as f:
            f.write("keep me")
        os.symlink(self.tmp, os.path.join(self.library, "Offen", "link"))
        bad_paths = ["../victim.txt", "Offen/../../victim.txt", "Offen/..", "/etc/passwd",
                     "\\tmp", "Z:\\tmp\\victim.txt", "Offen\\..\\..\\victim.txt",
                     "Offen/link/victim.txt", 7]
        routes = ["/library/list", "/library/resolve", "/library/folders",
                  "/library/folders/delete", "/library/files/delete"]
        for path in bad_paths:
            for route in routes:
                with self.subTest(route=route, path=path):
                    status, answer = self.svc.post(route, {"path": path})
                    self.assertEqual(status, 400)
                    self.assertFalse(answer.get("removed", False))
                    self.assertEqual(answer.get("source", ""), "")
            with self.subTest(route="/library/files", path=path):
                status, _ = self.svc.post("/library/files", {"items": [
                    {"path": path, "source": victim}]})
                self.assertEqual(status, 400)
        with open(victim) as f:
            self.assertEqual(f.read(), "keep me")
        self.assertEqual(os.listdir(self.tmp).count("victim.txt"), 1)


class WinePathTest(unittest.TestCase):

    def test_from_wine(self):
        cases = [
            ("Z:\\tmp\\x\\orvanta.ini", None, "/tmp/x/orvanta.ini"),
            ("z:/tmp/x", None, "/tmp/x"),
            ("Z:\\", None, "/"),
            ("\\\\?\\Z:\\tmp\\a b.txt", None, "/tmp/a b.txt"),
            ("/tmp/unix/ä.txt", None, "/tmp/unix/ä.txt"),
            ("relative/x", None, "relative/x"),
            ("C:\\users\\a.txt", "/home/u/.wine", "/home/u/.wine/drive_c/users/a.txt"),
            ("C:\\users\\a.txt", None, "C:\\users\\a.txt"),
            ("D:\\data\\a.txt", "/home/u/.wine", "D:\\data\\a.txt"),
        ]
        for path, prefix, expected in cases:
            with self.subTest(path=path, prefix=prefix):
                with mock.patch.dict(os.environ):
                    os.environ.pop("WINEPREFIX", None)
                    if prefix:
                        os.environ["WINEPREFIX"] = prefix
                    self.assertEqual(svc.from_wine(path), expected)

    def test_to_wine_round_trip(self):
        for path in ("/tmp/x/Übersicht Straße.txt", "/", "/a/b c/d"):
            with self.subTest(path=path):
                self.assertEqual(svc.to_wine(path), "Z:" + path.replace("/", "\\"))
                self.assertEqual(svc.from_wine(svc.to_wine(path)), path)

    def test_started_the_way_the_plugin_starts_it(self):
        # Wine path for --config, state and test mode from the ini, program run by its shebang.
        tmp = tempfile.mkdtemp(prefix="standin-ini-")
        self.addCleanup(shutil.rmtree, tmp, True)
        ini = os.path.join(tmp, "orvanta.ini")
        with open(ini, "w", encoding="utf-8") as f:
            f.write("[service]\nurl=http://127.0.0.1:1\n[standin]\ntest_mode=true\n")
        port_file = os.path.join(tmp, "port")
        proc = subprocess.Popen([PROGRAM, "--config", wine(ini), "serve", "--listen",
                                 "127.0.0.1:0", "--port-file", port_file, "--exit-after", "3"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            deadline = time.monotonic() + TIMEOUT
            while not os.path.exists(port_file) and time.monotonic() < deadline:
                time.sleep(0.02)
            with open(port_file) as f:
                port = int(f.read())
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=TIMEOUT)
            conn.request("GET", "/_test/requests")
            self.assertEqual(conn.getresponse().status, 200)
            conn.close()
            self.assertTrue(os.path.isdir(os.path.join(tmp, "standin-state", "library", "Offen")))
        finally:
            proc.kill()
            proc.wait(TIMEOUT)
            proc.stderr.close()


class TestModeTest(ServiceTest):

    def script(self, **s):
        status, answer = self.svc.post("/_test/script", s)
        self.assertEqual((status, answer), (200, {"ok": True}))

    def test_scripted_answers(self):
        self.script(method="GET", route="/health", status=503, body='{"status":"ok"}', times=2)
        self.script(method="*", route="/prompts/Pr%C3%BCfung/results?classification=open",
                    status=200, body="<html>", headers={"Content-Type": "text/html", "X-A": "1"})
        self.script(method="POST", route="/open", body_b64=base64.b64encode(b"\xff\x00").decode())
        cases = [
            ("GET", "/health", 503, b'{"status":"ok"}'),
            ("GET", "/health", 503, b'{"status":"ok"}'),
            ("GET", "/health", 200, None),  # "times" used up: the model answers again
            ("GET", "/prompts/Pr%C3%BCfung/results?classification=open", 200, b"<html>"),
            ("GET", "/prompts/Pr%C3%BCfung/results?classification=classified", 200, None),
            ("POST", "/open", 200, b"\xff\x00"),
            ("GET", "/open", 404, None),  # method must match
        ]
        for method, route, status, body in cases:
            with self.subTest(method=method, route=route):
                got_status, resp, data = self.svc.request(method, route,
                                                          {} if method == "POST" else None)
                self.assertEqual(got_status, status)
                if body is not None:
                    self.assertEqual(data, body)
                else:
                    json.loads(data)
        _, resp, _ = self.svc.request("GET", "/prompts/Pr%C3%BCfung/results?classification=open")
        self.assertEqual((resp.getheader("Content-Type"), resp.getheader("X-A")), ("text/html", "1"))
        # The newest matching script wins; clear drops them all.
        self.script(route="/health", body="first")
        self.script(route="/health", body="second")
        self.assertEqual(self.svc.request("GET", "/health")[2], b"second")
        self.svc.post("/_test/clear", {})
        self.assertIn(b'"ok"', self.svc.request("GET", "/health")[2])

    def test_job_cloud_switch_and_forced_error(self):
        a = os.path.join(self.library, "Offen", "Projektplan.txt")

        def statuses(config, classification="open"):
            self.svc.post("/_test/clear", {})
            self.svc.post("/_test/config", config)
            _, job = self.svc.post("/jobs", {"prompt": "Prüfung", "classification": classification,
                                             "files": [a]})
            return [self.svc.get("/jobs/%d" % job["id"])[1] for _ in range(3)]

        # Without cloud use an open job needs no confirmation.
        self.assertEqual([j["status"] for j in statuses({"cloud_enabled": False})],
                         ["running", "running", "done"])
        self.assertEqual(statuses({})[2]["status"], "needs_confirmation")
        for cls in ("open", "classified"):
            with self.subTest(classification=cls):
                end = statuses({"job_error": "Modell nicht erreichbar"}, cls)[2]
                self.assertEqual((end["status"], end["message"]),
                                 ("error", "Modell nicht erreichbar"))
        self.svc.post("/_test/clear", {})
        self.assertNotIn("job_error", self.svc.get("/health")[1])

    def test_bad_scripts_are_refused(self):
        for bad in ({"body": "x"}, {"route": "health"}, {"route": "/h", "times": -1},
                    {"route": "/h", "body_b64": "%%%"}, {"route": "/h", "headers": [1]}):
            with self.subTest(script=bad):
                self.assertEqual(self.svc.post("/_test/script", bad)[0], 400)

    def test_delays_do_not_block_other_requests(self):
        self.script(route="/searches", delay_headers_ms=1500, body='{"searches":[]}')
        result = {}

        def slow():
            start = time.monotonic()
            result["answer"] = self.svc.get("/searches")
            result["took"] = time.monotonic() - start

        t = threading.Thread(target=slow)
        t.start()
        time.sleep(0.2)
        start = time.monotonic()
        self.assertEqual(self.svc.get("/health")[0], 200)
        self.assertLess(time.monotonic() - start, 1.0)
        t.join(TIMEOUT)
        self.assertEqual(result["answer"], (200, {"searches": []}))
        self.assertGreaterEqual(result["took"], 1.4)

    def test_delay_body_sends_half_first(self):
        body = b'{"results":[]}'
        self.script(route="/search/1/results", delay_body_ms=800, body=body.decode())
        chunks, end = self.svc.raw(get_request("/search/1/results"))
        self.assertEqual(end, "eof")
        data = b"".join(c for _, c in chunks)
        head, _, got = data.partition(b"\r\n\r\n")
        self.assertEqual(got, body)
        self.assertIn(b"Content-Length: %d" % len(body), head)
        early = b"".join(c for t, c in chunks if t < 0.5)
        self.assertTrue(early.endswith(b"\r\n\r\n" + body[:len(body) // 2]), early)
        self.assertGreaterEqual(chunks[-1][0], 0.7)

    def test_drip_sends_the_body_a_byte_at_a_time(self):
        body = b'{"a":1}'
        self.script(route="/health", drip_ms=150, body=body.decode())
        chunks, end = self.svc.raw(get_request("/health"))
        self.assertEqual(end, "eof")
        head, _, got = b"".join(c for _, c in chunks).partition(b"\r\n\r\n")
        self.assertEqual(got, body)
        self.assertIn(b"Content-Length: %d" % len(body), head)
        self.assertTrue(b"".join(c for t, c in chunks if t < 0.1).endswith(b"\r\n\r\n"))
        self.assertGreaterEqual(chunks[-1][0], 0.14 * len(body))

    def test_cut_after_resets_the_connection(self):
        body = '{"results":[' + '{"name":"x"},' * 50 + '{}]}'
        self.script(route="/searches", body=body, cut_after=10)
        chunks, end = self.svc.raw(get_request("/searches"))
        head, _, got = b"".join(c for _, c in chunks).partition(b"\r\n\r\n")
        self.assertEqual(end, "reset")
        self.assertIn(b"Content-Length: %d" % len(body), head)
        self.assertEqual(got, body.encode()[:10])
        # An ordinary client sees a short body or the reset.
        with self.assertRaises((http.client.IncompleteRead, ConnectionResetError)):
            self.svc.request("GET", "/searches")

    def test_close_without_answer(self):
        self.script(route="/jobs", method="POST", close_without_answer=True, times=1)
        chunks, end = self.svc.raw(b"POST /jobs HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n"
                                   b"Content-Type: application/json\r\n\r\n{}")
        self.assertEqual((chunks, end), ([], "eof"))
        self.assertEqual(self.svc.post("/jobs", {})[1]["status"], "error")

    def test_config_overrides(self):
        cases = [
            ({"semantic_min_similarity": "0.42"}, {"semantic_min_similarity": "0.42",
                                                   "fulltext_enabled": True}, None),
            ({"fulltext_enabled": None}, {"semantic_min_similarity": "0.42",
                                          "fulltext_enabled": None}, None),
            ({"scopes": "Offen"}, None, "Offen"),
            ({"scopes": ["Offen", 3, None]}, None, ["Offen", 3, None]),
            ({"semantic_min_similarity": 1.5}, {"semantic_min_similarity": 1.5,
                                                "fulltext_enabled": None}, ["Offen", 3, None]),
        ]
        for body, health, scopes in cases:
            with self.subTest(body=body):
                self.assertEqual(self.svc.post("/_test/config", body), (200, {"ok": True}))
                if health is not None:
                    self.assertEqual(self.svc.get("/health")[1], dict(status="ok", **health))
                self.assertEqual(self.svc.get("/search/scopes")[1]["folders"], scopes
                                 if scopes is not None else ["Offen", "Eingestuft", "Offen/Archiv"])
        self.svc.post("/_test/clear", {})
        self.assertEqual(self.svc.get("/health")[1]["semantic_min_similarity"], 0.3)
        self.assertEqual(self.svc.get("/search/scopes")[1]["folders"][:2], ["Offen", "Eingestuft"])

    def test_requests_are_recorded_exactly(self):
        body = '{"query":"Größe","mode":"exact","folders":["Offen"],"recursive":true,"limit":50}'
        raw_body = body.encode("utf-8")
        self.svc.request("POST", "/search", raw_body)
        self.svc.request("GET", "/prompts/Pr%C3%BCfung/results?classification=open")
        self.svc.post("/_test/config", {"fulltext_enabled": False})
        _, recorded = self.svc.get("/_test/requests")
        got = recorded["requests"]
        self.assertEqual([(r["method"], r["route"]) for r in got],
                         [("POST", "/search"),
                          ("GET", "/prompts/Pr%C3%BCfung/results?classification=open")])
        self.assertEqual(base64.b64decode(got[0]["body_b64"]), raw_body)
        self.assertEqual(got[0]["headers"]["Content-Type"], "application/json")
        self.assertEqual(got[0]["headers"]["Content-Length"], str(len(raw_body)))
        self.assertEqual(got[1]["body_b64"], "")
        self.svc.post("/_test/clear", {})
        self.assertEqual(self.svc.get("/_test/requests")[1], {"requests": []})


class NormalModeTest(ServiceTest):
    extra_args = ()

    def test_test_routes_are_absent(self):
        for method, route in (("GET", "/_test/requests"), ("POST", "/_test/script"),
                              ("POST", "/_test/config"), ("POST", "/_test/clear")):
            with self.subTest(route=route):
                status, _, data = self.svc.request(method, route,
                                                   {"route": "/health"} if method == "POST" else None)
                self.assertEqual(status, 404)
                self.assertIn("error", json.loads(data))
        self.assertIn(b'"ok"', self.svc.request("GET", "/health")[2])

    def test_state_survives_a_restart(self):
        _, first = self.svc.post("/search", {"query": "budget", "mode": "exact", "limit": 5})
        self.svc.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.svc.proc.wait(TIMEOUT), 0)
        again = Service(self.tmp)
        self.addCleanup(again.stop)
        self.assertEqual(again.get("/searches")[1]["searches"][0]["id"], first["search_id"])
        _, second = again.post("/search", {"query": "budget", "mode": "exact", "limit": 5})
        self.assertGreater(second["search_id"], first["search_id"])

    def test_exit_after_idle_time(self):
        idle = Service(self.tmp, "--exit-after", "0.5")
        self.addCleanup(idle.stop)
        self.assertEqual(idle.get("/health")[0], 200)
        self.assertEqual(idle.proc.wait(TIMEOUT), 0)
        self.assertIn(b"listening", idle.proc.stderr.read())
        self.assertEqual(idle.proc.stdout.read(), b"")


if __name__ == "__main__":
    unittest.main()
