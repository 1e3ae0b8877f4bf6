"""Tests of the stand-in's index status and compare routes (standin_status.py)."""

import json
import os
import unittest

from test_standin import ServiceTest, wine


class StatusAndCompareTest(ServiceTest):

    def write(self, name, data):
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_index_status_counts_the_library_and_failed_jobs(self):
        self.write("state/library/Offen/blob.bin", b"\0\1\2")
        self.write("state/library/Offen/long.txt", b"x" * 2500)
        status, answer = self.svc.get("/index/status")
        self.assertEqual(status, 200)
        self.assertEqual(set(answer), {"running", "done", "total", "invalid_vectors", "stats",
                                       "errors", "prompt_errors"})
        self.assertIs(answer["running"], False)
        # Seven seeded texts of one chunk each, the long text three, the blob unreadable.
        self.assertEqual(answer["stats"], {"documents": 9, "chunks": 10, "vectors": 10,
                                           "unreadable": 1})
        self.assertEqual(answer["prompt_errors"], [])

        doc = self.write("gone.txt", b"text")
        status, job = self.svc.post("/jobs", {"prompt": "Pr\u00fcfung", "classification": "classified",
                                              "files": [wine(doc)]})
        self.assertEqual(status, 200)
        os.remove(doc)
        for _ in range(4):
            self.svc.get("/jobs/%d" % job["id"])
        _, answer = self.svc.get("/index/status")
        self.assertEqual(answer["prompt_errors"],
                         ["Pr\u00fcfung: Datei nicht mehr vorhanden: %s" % wine(doc)])

    def test_compare_gives_changed_added_and_removed_lines(self):
        a = self.write("a.txt", "eins\nweg\nzwei\ndrei\n".encode())
        b = self.write("b.txt", "eins\nzwei\nDREI\nvier\n".encode())
        status, answer = self.svc.post("/compare", {"a": wine(a), "b": wine(b)})
        self.assertEqual(status, 200)
        self.assertEqual(answer, {"mode": "text", "changes": [
            {"kind": "removed", "where": "Zeile 2", "before": "weg", "after": ""},
            {"kind": "changed", "where": "Zeile 3", "before": "drei", "after": "DREI"},
            {"kind": "added", "where": "Zeile 4", "before": "", "after": "vier"}]})
        _, same = self.svc.post("/compare", {"a": wine(a), "b": wine(a)})
        self.assertEqual(same["changes"], [])

    def test_long_diffs_are_limited(self):
        a = self.write("a.txt", "".join("a%d\n" % i for i in range(600)).encode())
        b = self.write("b.txt", "".join("b%d\n" % i for i in range(600)).encode())
        _, answer = self.svc.post("/compare", {"a": wine(a), "b": wine(b)})
        self.assertEqual(len(answer["changes"]), 500)
        self.assertIs(answer["limited"], True)
        self.assertIn("500", answer["note"])

    def test_compare_refuses_what_it_cannot_read(self):
        text = self.write("a.txt", b"a\n")
        blob = self.write("b.bin", b"\0\0")
        for body in ({"a": wine(text)}, {"a": wine(text), "b": wine(text + ".missing")},
                     {"a": wine(blob), "b": wine(text)}, {"a": 5, "b": wine(text)}):
            with self.subTest(body=body):
                status, answer = self.svc.post("/compare", body)
                self.assertEqual(status, 400)
                self.assertIsInstance(answer["error"], str)

    def test_both_routes_can_be_scripted(self):
        for method, route in (("GET", "/index/status"), ("POST", "/compare")):
            with self.subTest(route=route):
                self.svc.post("/_test/script", {"method": method, "route": route, "status": 503,
                                                "body": "{\"x\":1}", "times": 1})
                status, _, data = self.svc.request(method, route, {} if method == "POST" else None)
                self.assertEqual((status, json.loads(data)), (503, {"x": 1}))


if __name__ == "__main__":
    unittest.main()
