"""run(seed=N): every student child hashes strings with the run's seed, in
fast mode and the default mode alike, so an answer that depends on the
order of a set of strings is the same on every run with that seed; another
seed may order it differently."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from workspace import PYTHON, Workspace  # noqa: E402

import _tallyforge as tf  # noqa: E402

WORDS = ["pear", "apple", "fig", "kiwi", "plum", "lime", "date", "sloe", "yuzu"]

SPEC = f"""\
[meta]
name = "unique"
file = "lab.py"
language = "python"
function = "unique_words"

[[cases]]
name = "fruit"
args = [{WORDS!r}]
expect = {sorted(WORDS)!r}
""".replace("'", '"')


class SeedTest(Workspace):
    def setUp(self):
        super().setUp()
        self.spec("unique.toml", SPEC)
        self.student("ann_lab.py", "def unique_words(words):\n    return list(set(words))\n")

    def order(self, **kwargs):
        # Both modes, compared by run_class: the warm server has the seed too.
        return self.run_class(**kwargs)["ann"]["test_results"][0]["cases"][0]["actual"]

    def test_the_seed_fixes_the_order_of_a_set_of_strings(self):
        orders = {seed: self.order(seed=seed) for seed in (1, 2, 3)}
        self.assertEqual(self.order(seed=2), orders[2])
        self.assertEqual(self.order(), self.order(seed=0))
        self.assertGreater(len(set(orders.values())), 1, orders)

    def test_the_seed_is_a_32_bit_unsigned_number(self):
        for bad, error in ((-1, OverflowError), (2 ** 32, ValueError), ("1", TypeError)):
            with self.subTest(seed=bad), self.assertRaises(error):
                tf.run([str(self.subs)], str(self.tests), python=PYTHON, seed=bad)


if __name__ == "__main__":
    unittest.main()
