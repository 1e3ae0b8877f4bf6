"""Stand-in: PDF hits with pages, and the answer of POST /open."""

import os
import tempfile
import shutil
import unittest

from test_standin import Service, svc, wine


class PdfAndOpenTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="orvanta-open-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)

    def start(self, *extra, config=None):
        service = Service(self.tmp, *extra, config=config)
        self.addCleanup(service.stop)
        return service

    def add_pdf(self, service, name, pages, compress):
        source = os.path.join(self.tmp, name)
        with open(source, "wb") as f:
            f.write(svc.make_pdf(pages, compress))
        status, _ = service.post("/library/files", {"items": [
            {"path": "Offen/Handbuch/" + name, "source": wine(source)}]})
        self.assertEqual(status, 200)

    def test_pdf_hits_carry_their_page(self):
        service = self.start("--test-mode")
        self.add_pdf(service, "Plain.pdf", ["Title", "Nothing here", "Orbit budget plan"], False)
        self.add_pdf(service, "Packed.PDF", ["Orbit on page one", "budget"], True)
        _, answer = service.post("/search", {"query": "orbit", "mode": "exact", "limit": 50})
        pages = {h["name"]: (h["page"], h["doctype"]) for h in answer["results"]}
        self.assertEqual(pages, {"Plain.pdf": (3, "pdf"), "Packed.PDF": (1, "pdf")})
        # The page of the earliest match of any word, where the snippet comes from.
        _, answer = service.post("/search", {"query": "budget orbit", "mode": "exact", "limit": 50})
        pages = {h["name"]: (h["page"], h["snippet"]) for h in answer["results"]}
        self.assertEqual(pages, {"Plain.pdf": (3, "Title Nothing here Orbit budget plan"),
                                 "Packed.PDF": (1, "Orbit on page one budget")})
        _, answer = service.post("/search", {"query": "budget", "mode": "exact", "limit": 50})
        for hit in answer["results"]:
            if not hit["name"].lower().endswith(".pdf"):
                self.assertEqual(hit["page"], 0, hit["name"])

    def test_open_answers_as_configured(self):
        test_mode = self.start("--test-mode")
        body = {"path": "Z:\\tmp\\a.pdf", "page": 3}
        self.assertEqual(test_mode.post("/open", body), (200, {"opened": False}))
        for value in (True, False, "yes"):
            with self.subTest(opened=value):
                test_mode.post("/_test/config", {"opened": value})
                self.assertEqual(test_mode.post("/open", body), (200, {"opened": value}))
        self.assertNotIn("opened", test_mode.get("/health")[1])
        self.assertEqual(test_mode.post("/open", {"page": 3}), (400, {
            "opened": False, "error": "path must be a non-empty string"}))

        ini = os.path.join(self.tmp, "orvanta.ini")
        with open(ini, "w") as f:
            f.write("[standin]\nopened = 1\n")
        configured = self.start(config=ini)
        self.assertEqual(configured.post("/open", body), (200, {"opened": True}))


if __name__ == "__main__":
    unittest.main()
