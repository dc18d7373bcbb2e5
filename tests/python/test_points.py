"""grade() and run() by points: the grade is the share of the points the
specifications declare, and every result carries points earned and
possible, per specification and in total."""

import _tallyforge as tf

from workspace import PYTHON, Workspace


def spec(name, points, value):
    return (f'[meta]\nname = "{name}"\nfile = "lab.py"\nlanguage = "python"\nfunction = "f"\npoints = {points}\n\n'
            f'[[cases]]\nname = "one"\nargs = [{value}]\nexpect = {value * value}\n\n'
            f'[[cases]]\nname = "two"\nargs = [{value}, 0]\nexpect = {value * value}\n')


class PointsTest(Workspace):
    def setUp(self):
        super().setUp()
        self.spec("01.toml", spec("ten", 10, 1))
        self.spec("02.toml", spec("twenty", 20, 2))
        self.spec("03.toml", spec("seventy", 70, 3))
        # ana fails only the 10-point specification (f(1) is wrong); bob
        # handed in an empty file.
        self.student("ana_lab.py", "def f(x, extra=0):\n    return 0 if x == 1 else x * x\n")
        self.student("bob_lab.py", "")

    def grade(self, **kwargs):
        return tf.grade([str(self.subs)], str(self.tests), python=PYTHON, **kwargs)

    def test_grade_is_the_share_of_points_and_results_carry_them(self):
        ana, bob = self.grade()
        self.assertEqual((ana.grade, ana.points, ana.max_points), (90.0, 90.0, 100.0))
        self.assertEqual(ana.spec_points, [("ten", 0.0, 10.0), ("twenty", 20.0, 20.0), ("seventy", 70.0, 70.0)])
        self.assertEqual((bob.grade, bob.points, bob.max_points), (0.0, 0.0, 100.0))
        self.assertFalse(ana.late)
        d = ana.to_dict()
        self.assertEqual((d["final_grade"], d["points"], d["max_points"]), (90.0, 90.0, 100.0))
        self.assertEqual([(r["spec_name"], r["points"], r["max_points"]) for r in d["test_results"]],
                         ana.spec_points)
        # run() reports carry the same points, ungraded.
        reports = tf.run([str(self.subs)], str(self.tests), python=PYTHON)
        self.assertEqual((reports["ana"]["points"], reports["ana"]["final_grade"]), (90.0, None))

    def test_curves_chosen_by_name_keep_working(self):
        ana, bob = self.grade(policy="linear")
        self.assertAlmostEqual(ana.grade, 60 + 40 * 4 / 6)
        self.assertEqual(bob.grade, 60.0)
        self.assertEqual(ana.points, 90.0)  # the points are still there
        self.assertEqual([r.grade for r in self.grade(policy="points")], [90.0, 0.0])

    def test_a_points_mistake_stops_the_call_before_anyone_runs(self):
        self.spec("04.toml", spec("bad", -5, 4))
        with self.assertRaises(RuntimeError) as ctx:
            self.grade()
        self.assertEqual(str(ctx.exception), "`points` in [meta] of 04.toml must be a non-negative number")

    def test_without_points_every_case_is_one_point_and_the_dict_is_unchanged(self):
        for name in ("01.toml", "02.toml", "03.toml"):
            (self.tests / name).write_text((self.tests / name).read_text().replace("points = ", "# points = "))
        ana, bob = self.grade()
        self.assertAlmostEqual(ana.grade, 60 + 40 * 4 / 6)  # "auto" is "linear" here
        self.assertEqual((ana.points, ana.max_points, bob.grade), (4.0, 6.0, 60.0))
        self.assertNotIn("points", ana.to_dict())
