"""Every option's help reads as words: a choice lists its names in the
sentence, never the validator's set of names and numbers, and only the
names are accepted."""

import re

from classroom import Classroom

COMMANDS = ["grade", "check", "discover", "gradescope", "merge", "slurm"]

# What a validator prints in place of words: "ENUM:value in {auto->0,...}",
# "TEXT:{flat,folders,...}", "OR {0,1,2}".
VALIDATOR_DUMP = re.compile(r"ENUM|->|\{|\bOR\b")


class HelpTest(Classroom):
    def test_no_option_help_dumps_its_validator(self):
        for command in COMMANDS:
            with self.subTest(command=command):
                result = self.tool(command, "--help")
                self.assertEqual(result.returncode, 0, result.stderr)
                for line in result.stdout.splitlines():
                    self.assertIsNone(VALIDATOR_DUMP.search(line), line)

    def test_sandbox_and_layout_help_say_what_each_choice_does(self):
        text = " ".join(self.tool("grade", "--help").stdout.split())
        self.assertIn("--sandbox MODE=auto isolation of students' code. auto: the namespaces jail when this machine "
                      "can make one, else none with a notice; namespaces: always the jail, stop when it cannot be "
                      "made; none: resource limits only, no isolation", text)
        self.assertIn("--layout NAME how the folders map files to students (default: guessed from their names); "
                      "one of flat, folders, canvas, moodle, gradescope, blackboard or github-classroom", text)

    def test_only_the_names_of_a_choice_are_accepted(self):
        self.spec("01.toml", '[meta]\nname = "p"\nfile = "hw.py"\nlanguage = "python"\n'
                             '[[cases]]\nname = "c"\nexpected_stdout = "hi\\n"\n')
        self.student("ana_hw.py", "print('hi')\n")
        for value, status in (("NONE", 0), ("none", 0), ("2", 1), ("jail", 1)):
            with self.subTest(value=value):
                result = self.tool("check", "--tests", str(self.tests), "--sandbox", value)
                self.assertEqual(result.returncode, status, result.stderr + result.stdout)
        result = self.tool("discover", str(self.subs), "--layout", "Canvas")
        self.assertNotEqual(result.returncode, 0)


if __name__ == "__main__":
    import unittest
    unittest.main()
