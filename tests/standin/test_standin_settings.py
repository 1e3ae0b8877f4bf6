"""Tests of the stand-in's provider settings and index maintenance
(tools/standin/standin_settings.py), through a running stand-in."""

import json
import os
import shutil
import tempfile
import time
import unittest

from test_standin import Service


class SettingsTest(unittest.TestCase):

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="standin-settings-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.svc = Service(self.tmp)
        self.addCleanup(self.svc.stop)
        self.state = os.path.join(self.tmp, "state")

    def save(self, body):
        return self.svc.post("/providers", body)

    def test_presets_and_seeded_settings(self):
        status, presets = self.svc.get("/providers/presets")
        self.assertEqual(status, 200)
        self.assertEqual(presets["dialects"][:3], ["ollama", "anthropic", "openwebui"])
        _, s = self.svc.get("/providers")
        self.assertEqual([p["name"] for p in s["providers"]], ["local", "local-embed", "cloud"])
        for member in ("language", "confidential_names", "fulltext_enabled",
                       "summary_target_words", "summary_source_percent", "cloud_enabled"):
            self.assertIn(member, s)
        flags = {p["name"]: [f for f in ("is_classified_chat", "is_classified_embedding",
                                         "is_open_chat", "is_open_embedding") if p[f]]
                 for p in s["providers"]}
        self.assertEqual(flags, {"local": ["is_classified_chat"],
                                 "local-embed": ["is_classified_embedding", "is_open_embedding"],
                                 "cloud": ["is_open_chat"]})

    def test_a_saved_key_is_reported_but_never_kept_or_sent(self):
        body = {"providers": [{"name": "c", "dialect": "anthropic", "api_key": "sk-very-secret"},
                              {"name": "d", "dialect": "ollama"}],
                "defaults": {"classified_chat": "d", "classified_embedding": "",
                             "open_chat": "c", "open_embedding": ""},
                "language": "uk", "confidential_names": "Müller", "fulltext_enabled": False,
                "summary_target_words": 200, "summary_source_percent": 5, "cloud_enabled": True}
        self.assertEqual(self.save(body), (200, {"saved": True}))
        status, s = self.svc.get("/providers")
        self.assertEqual(status, 200)
        self.assertEqual([(p["name"], p["has_key"], p["is_open_chat"], p["is_classified_chat"])
                          for p in s["providers"]],
                         [("c", True, True, False), ("d", False, False, True)])
        self.assertEqual((s["language"], s["confidential_names"], s["fulltext_enabled"],
                          s["summary_target_words"], s["summary_source_percent"],
                          s["cloud_enabled"]), ("uk", "Müller", False, 200, 5, True))
        for root, _, files in os.walk(self.state):
            for f in files:
                with open(os.path.join(root, f), "rb") as fh:
                    self.assertNotIn(b"sk-very-secret", fh.read(), f)
        self.assertNotIn("sk-very-secret", json.dumps(s))
        # Without "api_key" the held key stays; an empty one drops it.
        self.save({"providers": [{"name": "c", "dialect": "anthropic"}]})
        self.assertTrue(self.svc.get("/providers")[1]["providers"][0]["has_key"])
        self.save({"providers": [{"name": "c", "dialect": "anthropic", "api_key": ""}]})
        self.assertFalse(self.svc.get("/providers")[1]["providers"][0]["has_key"])

    def test_refused_saves_change_nothing(self):
        _, before = self.svc.get("/providers")
        for body, reason in [
                ({"providers": [{"name": " "}]}, "a provider has no name"),
                ({"providers": [{"name": "a"}, {"name": "a"}]}, "provider name used twice: a"),
                ({"providers": [{"name": "a", "num_ctx": "8"}]}, "wrong type"),
                ({"providers": {"name": "a"}}, "array of objects"),
                ({"providers": [], "summary_target_words": True}, "wrong type")]:
            status, answer = self.save(body)
            self.assertEqual(status, 400, body)
            self.assertFalse(answer["saved"])
            self.assertIn(reason, answer["error"])
        status, _, data = self.svc.request("POST", "/providers", b"[1]")
        self.assertEqual((status, json.loads(data)["saved"]), (400, False))
        self.assertEqual(self.svc.get("/providers")[1], before)

    def test_provider_test_judges_the_settings_alone(self):
        cases = [
            ({"dialect": "ollama", "base_url": "http://127.0.0.1:11434", "model": "llama3"},
             True, ""),
            ({"dialect": "ollama", "base_url": "nowhere", "model": "llama3"}, False, "unreachable"),
            ({"dialect": "ollama", "base_url": "http://h", "model": "gpt"}, False,
             "model_missing:gpt"),
            ({"dialect": "anthropic", "model": "sonnet-large"}, False, "no_api_key"),
            ({"dialect": "anthropic", "model": "sonnet-large", "api_key": "k"}, True, ""),
            ({"dialect": "openwebui", "base_url": "", "api_key": "k"}, False, "unreachable"),
        ]
        for body, ok, message in cases:
            status, answer = self.svc.post("/providers/my%20server/test", dict(body, name="x"))
            self.assertEqual(status, 200)
            self.assertEqual((answer["ok"], answer["message"]), (ok, message), body)
            self.assertIsInstance(answer["models"], list)
        # A key held for the provider named in the route counts.
        self.save({"providers": [{"name": "my server", "dialect": "anthropic", "api_key": "k"}]})
        _, answer = self.svc.post("/providers/my%20server/test", {"dialect": "anthropic"})
        self.assertTrue(answer["ok"])

    def test_maintenance_counts_and_a_running_index(self):
        _, check = self.svc.post("/maintenance/check", {})
        self.assertEqual(check, {"entries": 8, "sources": 7, "available": 7, "missing": 1,
                                 "changed": 0, "unchanged": 7})
        _, removed = self.svc.post("/maintenance/remove-missing", {})
        self.assertEqual((removed["removed_entries"], removed["removed_index_documents"],
                          removed["missing"], removed["entries"]), (1, 1, 0, 7))
        _, nothing = self.svc.post("/maintenance/reindex-changed", {})
        self.assertEqual((nothing["index_started"], nothing["scheduled"]), (False, 0))
        with open(os.path.join(self.state, "library", "Offen", "neu.txt"), "w") as f:
            f.write("neu")
        _, run = self.svc.post("/maintenance/run", {})
        self.assertEqual((run["removed_entries"], run["index_started"], run["scheduled"],
                          run["changed"], run["sources"]), (0, True, 1, 0, 8))
        # While the started run lasts, maintenance is refused.
        _, busy = self.svc.post("/maintenance/check", {})
        self.assertEqual(busy, {"error": "index_running"})
        deadline = time.monotonic() + 30
        while check_busy(self.svc) and time.monotonic() < deadline:
            time.sleep(0.05)
        _, check = self.svc.post("/maintenance/check", {})
        self.assertEqual(check["entries"], 8)


def check_busy(svc):
    return svc.post("/maintenance/check", {})[1] == {"error": "index_running"}


if __name__ == "__main__":
    unittest.main()
