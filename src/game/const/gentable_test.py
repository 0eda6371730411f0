#!/usr/bin/env python3
"""Tests of the table row generator: what it writes, and the data files it
refuses."""
import os
import sys
import unittest

# No byte-code cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gentable  # noqa: E402


def rows(text):
    """The generated rows without their comments."""
    out = gentable.generate(text, "t.tbl")
    return [line.split("  //")[0] for line in out.splitlines() if not line.startswith("//")]


class Generate(unittest.TestCase):
    def test_given_rows_stand_as_written(self):
        self.assertEqual(rows('count 2\nrow 1, u"a, b", {2, 3}\nrow $[i], nullptr\n'),
                         ['{1, u"a, b", {2, 3}},', "{1, nullptr},"])

    def test_placeholders_fill_to_a_row_or_the_count(self):
        out = gentable.generate("count 5\nrow 7\nplaceholder 3 $[i * 10]\nrepeat 4 9\nplaceholder * 0\n", "t.tbl")
        self.assertEqual([line for line in out.splitlines() if not line.startswith("// G")], [
            "// 5 rows, 3 of them placeholders.",
            "{7},  // 0", "{10},  // 1 placeholder", "{20},  // 2 placeholder", "{9},  // 3",
            "{0},  // 4 placeholder"])

    def test_scalar_rows_comments_and_continuations(self):
        self.assertEqual(rows("# a list\ncount 3\nscalar\nrow 1 + \\\n    2\nplaceholder * $[[5, 6][i - 1]]\n"),
                         ["1 + 2,", "5,", "6,"])

    def test_expressions_with_brackets_and_strings(self):
        self.assertEqual(rows("count 1\nrow $[', '.join(['[x]'] * 2)], $[len('ab]')]\n"), ["{[x], [x], 3},"])

    def test_refused_files(self):
        bad = [
            "row 1\n",                                   # no count first
            "count 2\nrow 1\n",                          # too few rows
            "count 1\nrow 1\nrow 2\n",                   # too many
            "count 2\nplaceholder 3 0\n",                # beyond the count
            "count 3\nrow 1\nrow 2\nplaceholder 1 0\n",  # backwards
            "count 1\nrow $[i\n",                        # unclosed expression
            "count 1\nrow $[undefined]\n",               # bad expression
            "count 1\nrows 1\n",                         # unknown directive
            "count 1\nrow 1 \\\n",                       # continuation at the end
            "count 1\ncount 1\nrow 1\n",                 # count twice
        ]
        for text in bad:
            with self.assertRaises((gentable.TableError, ValueError), msg=text):
                gentable.generate(text, "t.tbl")


if __name__ == "__main__":
    unittest.main()
