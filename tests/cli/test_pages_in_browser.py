"""report.html and a feedback page open in headless Chromium without console
errors, and the browser lays the grade histogram out with visible bars."""

import os
import shutil
import subprocess
import unittest

from test_grade import GradeClass

CHROMIUM = shutil.which("chromium")

# Chromium's start-up (a fresh profile, GPU probing) dominates; generous so
# a loaded machine does not fail the test.
BROWSER_LIMIT_SECONDS = 120

# In the rendered DOM of report.html the script below (added by the test,
# never part of the page) writes the laid-out height of every histogram bar.
MEASURE = """
<script>
window.addEventListener("load", () => {
  const bars = [...document.querySelectorAll("svg.histogram rect.bar")];
  const heights = bars.map(b => b.getBoundingClientRect().height.toFixed(1));
  document.body.setAttribute("data-bar-heights", heights.join(","));
});
</script>
"""


@unittest.skipUnless(CHROMIUM, "chromium is not installed (tools/bootstrap.sh installs it)")
class BrowserTest(GradeClass):
    def browse(self, page):
        """The DOM after load, and Chromium's log lines about the page's console."""
        profile = self.root / "profile"
        result = subprocess.run(
            [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             f"--user-data-dir={profile}", "--enable-logging=stderr", "--v=0",
             "--virtual-time-budget=2000", "--dump-dom", page.as_uri()],
            capture_output=True, text=True, timeout=BROWSER_LIMIT_SECONDS)
        self.assertEqual(result.returncode, 0, result.stderr[-2000:])
        console = [line for line in result.stderr.splitlines() if "CONSOLE" in line]
        return result.stdout, console

    def test_pages_render_and_the_histogram_is_drawn(self):
        result = self.grade("--out", str(self.out))
        self.assertEqual(result.returncode, 0, result.stderr)

        # The feedback page of the hostile student: nothing runs, nothing fails.
        pages = sorted((self.out / "feedback").iterdir())
        mallory = [p for p in pages if p.name not in ("alice.html", "bob.html")][0]
        dom, console = self.browse(mallory)
        self.assertEqual(console, [])
        self.assertIn("Feedback for", dom)
        self.assertNotIn("<script", dom)

        measured = self.out / "measured.html"
        measured.write_text((self.out / "report.html").read_text().replace("</body>", MEASURE + "</body>"))
        dom, console = self.browse(measured)
        self.assertEqual(console, [])
        heights = dom.split('data-bar-heights="')[1].split('"')[0].split(",")
        self.assertTrue(heights and any(float(h) > 0 for h in heights), heights)
