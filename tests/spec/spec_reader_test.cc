/*
 * Checks parse_spec_text, which turns the TOML text of a specification into a TestSpec or an error
 * text. Tests with good input look at defaults, value conversion, checker names and output
 * comparisons; tests with bad input compare messages, including the position and the marked source
 * line. Many documents are built by adding the keys under test to kMeta, so where a key is added
 * decides which table it belongs to.
 */
#include "spec/spec_reader.h"

#include <gtest/gtest.h>

#include "json/json_text.h"

namespace tf {
namespace {

// The text ends inside the [meta] table: a key added right after it, such as imports, belongs to
// meta until the next table header. A key of the document itself has to go in front.
const char* kMeta = "[meta]\nname = \"t\"\nfile = \"hw1.py\"\nlanguage = \"python\"\n";

// Uses EXPECT because ASSERT works only in functions that return void. After a failure the caller
// gets an empty TestSpec instead of reading a value that is not there.
TestSpec parse_ok(const std::string& text) {
  auto r = parse_spec_text(text);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? *r : TestSpec{};
}

// The last line of an error text: the schema message itself.
std::string message_of(const std::string& text) {
  auto r = parse_spec_text(text);
  // A text that loads by mistake gives a word that matches no expected message.
  if (r.ok()) return "<loaded>";
  std::string e = r.error();
  // Without this, the search below would stop at the final newline and return an empty text.
  if (!e.empty() && e.back() == '\n') e.pop_back();
  // Without a newline rfind gives npos, and npos + 1 wraps to 0, so the whole text is returned.
  return e.substr(e.rfind('\n') + 1);
}

TEST(SpecReader, MinimalDocumentGetsDefaults) {
  // cases must be present even when empty; its absence is an error, as SchemaMessages shows.
  TestSpec s = parse_ok("cases = []\n" + std::string(kMeta));
  EXPECT_EQ(s.meta.name, "t");
  EXPECT_TRUE(s.meta.copy_refs);
  EXPECT_TRUE(s.meta.imports.empty() && s.meta.allowed_imports.empty());
  EXPECT_FALSE(s.meta.function || s.meta.compile);
  EXPECT_TRUE(s.vars.empty() && s.setup.empty() && s.cases.empty());
  EXPECT_FALSE(s.lint);
}

TEST(SpecReader, WorkedExample) {
  // The three cases cover no check at all, a check given as a table, and generated arguments with
  // an oracle.
  TestSpec s = parse_ok(std::string(kMeta) +
                        "function = \"f\"\n"
                        "[[cases]]\nname = \"empty\"\nargs = [[]]\nexpect = 0\n"
                        "[[cases]]\nname = \"sum\"\nargs = [[0.1, 0.2]]\nexpect = 0.3\n"
                        "check = { builtin = \"approx\", tolerance = 0.001 }\n"
                        "[[cases]]\nname = \"gen\"\n"
                        "[cases.parametrize]\ncount = 5\nargs = { n = \"int(1, 10)\" }\n"
                        "[cases.parametrize.oracle]\nreference = \"ref.py\"\n");
  ASSERT_EQ(s.cases.size(), 3u);
  EXPECT_FALSE(s.cases[0].check);
  ASSERT_TRUE(s.cases[0].expect);
  EXPECT_TRUE(json_equal(*s.cases[0].expect, Json(0)));
  // args = [[]] is one argument that is an empty list, not a call without arguments.
  EXPECT_TRUE(json_equal(Json(s.cases[0].args), Json::parse("[[]]")));
  // A check is either a bare name or a table. is_name() tells which, and spec() is for the table
  // form.
  ASSERT_TRUE(s.cases[1].check && !s.cases[1].check->is_name());
  EXPECT_EQ(*s.cases[1].check->spec().builtin, BuiltinChecker::kApprox);
  EXPECT_EQ(*s.cases[1].check->spec().tolerance, 0.001);
  ASSERT_TRUE(s.cases[2].parametrize);
  const Parametrize& p = *s.cases[2].parametrize;
  EXPECT_EQ(p.count, 5u);
  // A seed that is not given stays unset instead of becoming some default number.
  EXPECT_FALSE(p.seed);
  EXPECT_EQ(p.args.at("n"), "int(1, 10)");
  EXPECT_EQ(*p.oracle.reference, "ref.py");
  EXPECT_FALSE(p.oracle.rhai || p.oracle.check || p.oracle.python);
}

TEST(SpecReader, ValuesAndDefaults) {
  // The first three keys still belong to [meta]. The key unknown and the table [other] are not
  // part of the schema and are passed over without an error.
  TestSpec s = parse_ok(std::string(kMeta) +
                        "copy_refs = false\nimports = [\"lib.py\"]\nunknown = 1\n"
                        "[vars]\nx = 1979-05-27T07:32:00Z\ny = nan\nz = { a = [1, 2.5, true] }\n"
                        "[[setup]]\nid = \"s\"\n"
                        "[lint]\ncommand = \"flake8 {file}\"\n"
                        "[other]\nq = 1\n"
                        "[[cases]]\nname = \"a\"\nexpect = nan\ncheck = \"approx\"\ntimeout = 0\n"
                        "[[cases]]\nname = \"b\"\ncheck = { builtin = \"approx\", tolerance = 1 }\n"
                        "[cases.parametrize]\ncount = 2\n"
                        "[[cases]]\nname = \"c\"\ncheck = {}\nstdin = \" in \"\n");
  EXPECT_FALSE(s.meta.copy_refs);
  EXPECT_EQ(s.meta.imports, std::vector<std::string>{"lib.py"});
  // JSON has no date type, so a TOML date becomes its text.
  EXPECT_EQ(to_json_text(s.vars.at("x")), "\"1979-05-27T07:32:00Z\"");
  // JSON has no NaN either; it becomes null.
  EXPECT_TRUE(s.vars.at("y").is_null());
  EXPECT_EQ(to_json_text(s.vars.at("z")), "{\"a\":[1,2.5,true]}");
  ASSERT_EQ(s.setup.size(), 1u);
  EXPECT_TRUE(s.setup[0].args.empty() && !s.setup[0].function && !s.setup[0].file);
  ASSERT_TRUE(s.lint);
  // The [lint] table gives only command, so this value and the weight are defaults.
  EXPECT_EQ(s.lint->max_warnings, 10u);
  EXPECT_EQ(s.lint->weight, 0.1);
  const TestCase& a = s.cases[0];
  ASSERT_TRUE(a.expect);
  // expect is present and holds null, because NaN was given. That differs from a case with no
  // expect at all, like the second one below.
  EXPECT_TRUE(a.expect->is_null());
  EXPECT_TRUE(a.check->is_name() && a.check->builtin() == BuiltinChecker::kApprox);
  // A timeout of 0 is kept as a given value and not taken for a missing one.
  EXPECT_EQ(*a.timeout, 0u);
  EXPECT_TRUE(a.args.empty());
  // The document has the integer 1, which is accepted where a floating point number is wanted.
  EXPECT_EQ(*s.cases[1].check->spec().tolerance, 1.0);
  EXPECT_FALSE(s.cases[1].expect);
  // With no oracle table in the document, the oracle still exists but names no reference.
  EXPECT_FALSE(s.cases[1].parametrize->oracle.reference);
  // An empty table is a check with nothing set, which is not the same as a case without a check.
  const CheckSpec& empty = s.cases[2].check->spec();
  EXPECT_FALSE(empty.builtin || empty.rhai || empty.python || empty.tolerance || empty.function);
  EXPECT_EQ(*s.cases[2].stdin_text, " in ");
}

// A checker's name, wherever a case gives one, is read into the checker.
TEST(SpecReader, CheckerNamesAreReadIntoCheckers) {
  // Leaves the oracle table open, so a check key added after it belongs to the oracle and not to
  // the case.
  const std::string oracle = "[cases.parametrize]\ncount = 1\n[cases.parametrize.oracle]\n";
  // "Sorted" is unknown because of its capital letter, so in an oracle too an unknown bare name
  // falls back to the exact check.
  const std::pair<std::string, std::optional<BuiltinChecker>> rows[] = {
      {"check = \"set_eq\"", BuiltinChecker::kSetEq},
      {"check = \"aprox\"", BuiltinChecker::kExact},  // unknown alone: checks exactly
      {"check = { builtin = \"contains\" }", BuiltinChecker::kContains},
      {"check = { builtin = \"nope\", rhai = \"true\" }", std::nullopt},  // unknown in a table: unset
      {oracle + "check = \"text\"", BuiltinChecker::kText},
      {oracle + "check = \"Sorted\"", BuiltinChecker::kExact},
  };
  for (const auto& [keys, expected] : rows) {
    TestSpec s = parse_ok(std::string(kMeta) + "[[cases]]\nname = \"a\"\n" + keys + "\n");
    ASSERT_EQ(s.cases.size(), 1u) << keys;
    const TestCase& c = s.cases[0];
    // Looks where the row put its check: in the oracle if the case has one, otherwise in the bare
    // name or the table.
    const std::optional<BuiltinChecker> read = c.parametrize ? c.parametrize->oracle.check
                                               : c.check->is_name() ? c.check->builtin()
                                                                    : c.check->spec().builtin;
    EXPECT_EQ(read, expected) << keys;
  }
}

TEST(SpecReader, ComparisonsOfProgramOutput) {
  // The default value equals what the name "exact" gives. The second member, when true, stands for
  // the "case" comparison.
  const OutputComparison exact{};
  const OutputComparison trailing{SpaceRule::kTrailing, false};
  const OutputComparison words_any_case{SpaceRule::kAll, true};
  struct Row {
    std::string meta_key;
    std::string case_key;
    OutputComparison meta;
    // Unset when the case has no compare key. An empty list counts as given and means exact.
    std::optional<OutputComparison> own;
  } rows[] = {
      {"", "", exact, std::nullopt},
      {"compare = \"trailing_whitespace\"", "", trailing, std::nullopt},
      {"", "compare = \"exact\"", exact, exact},
      {"compare = \"whitespace\"", "compare = \"trailing_whitespace\"", OutputComparison{SpaceRule::kAll, false},
       trailing},
      {"", "compare = [\"case\", \"whitespace\"]", exact, words_any_case},
      // The more lenient white-space rule wins; "exact" adds nothing.
      {"", "compare = [\"whitespace\", \"trailing_whitespace\", \"exact\", \"case\"]", exact, words_any_case},
      {"", "compare = []", exact, exact},
  };
  for (const Row& row : rows) {
    // An empty key leaves a blank line, which TOML ignores, so one pattern serves all rows.
    TestSpec s = parse_ok(std::string(kMeta) + row.meta_key + "\n[[cases]]\nname = \"a\"\n" + row.case_key + "\n");
    EXPECT_EQ(s.meta.compare, row.meta) << row.meta_key << " / " << row.case_key;
    ASSERT_EQ(s.cases.size(), 1u);
    // The comparison of meta is not copied into the case: with trailing_whitespace in meta alone,
    // the case's own value stays unset.
    EXPECT_EQ(s.cases[0].compare, row.own) << row.meta_key << " / " << row.case_key;
  }
}

TEST(SpecReader, MisspeltComparisonIsPositioned) {
  auto r = parse_spec_text(std::string(kMeta) + "[[cases]]\nname = \"a\"\ncompare = [\"case\", \"whitspace\"]\n");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "TOML parse error at line 7, column 20\n"
            "  |\n"
            "7 | compare = [\"case\", \"whitspace\"]\n"
            "  |                    ^^^^^^^^^^^\n"
            "invalid value: string \"whitspace\", expected `exact`, `trailing_whitespace`, `whitespace` or `case`\n");
}

TEST(SpecReader, SchemaMessages) {
  std::string meta = kMeta;
  // Where cases = [] directly follows keys of [meta], it is one of them and the document itself
  // lacks cases. The expected message is still the error inside the table, so such errors win over
  // a key missing from the document. A check that fits neither form gets one general message that
  // does not tell which key was wrong.
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {meta, "missing field `cases`"},
      {"[meta]\nname = \"t\"\nfile = \"f\"\ncases = []\n", "missing field `language`"},
      {"cases = []\n", "missing field `meta`"},
      {"[meta]\nname = 5\nfile = \"f\"\nlanguage = \"p\"\ncases = []\n", "invalid type: integer `5`, expected a string"},
      {meta + "[[cases]]\nname = \"a\"\ntimeout = -1\n", "invalid value: integer `-1`, expected u64"},
      {meta + "[[cases]]\nname = \"a\"\ntimeout = \"x\"\n", "invalid type: string \"x\", expected u64"},
      {meta + "[[cases]]\nname = \"a\"\ntimeout = 1.5\n", "invalid type: floating point `1.5`, expected u64"},
      {meta + "[[cases]]\nname = \"a\"\n[cases.parametrize]\ncount = -3\n", "invalid value: integer `-3`, expected u64"},
      {meta + "[[cases]]\nname = \"a\"\n[cases.parametrize]\nseed = 1\n", "missing field `count`"},
      {meta + "[[cases]]\nname = \"a\"\ncheck = 5\n", "data did not match any variant of untagged enum CheckMethod"},
      {meta + "[[cases]]\nname = \"a\"\ncheck = { tolerance = \"x\" }\n", "data did not match any variant of untagged enum CheckMethod"},
      {meta + "cases = []\n[lint]\nmax_warnings = 3\n", "missing field `command`"},
      {meta + "cases = []\n[lint]\ncommand = \"x\"\nweight = \"w\"\n", "invalid type: string \"w\", expected f64"},
      {meta + "imports = \"x\"\ncases = []\n", "invalid type: string \"x\", expected a sequence"},
      {meta + "imports = [1]\ncases = []\n", "invalid type: integer `1`, expected a string"},
      {meta + "copy_refs = 1\ncases = []\n", "invalid type: integer `1`, expected a boolean"},
      {"cases = 5\n" + meta, "invalid type: integer `5`, expected a sequence"},
      {"cases = [1]\n" + meta, "invalid type: integer `1`, expected struct TestCase"},
      {"meta = \"m\"\ncases = []\n", "invalid type: string \"m\", expected struct TestMeta"},
      {"vars = [1]\ncases = []\n" + meta, "invalid type: sequence, expected a map"},
      {meta + "[[cases]]\nname = \"a\"\nparametrize = { count = 1, args = { n = 3 } }\n", "invalid type: integer `3`, expected a string"},
      {meta + "[[cases]]\nname = \"a\"\nparametrize = { count = 1, oracle = true }\n", "invalid type: boolean `true`, expected struct Oracle"},
      {meta + "[[cases]]\nname = \"a\"\nexpect_error = 2.0\n", "invalid type: floating point `2.0`, expected a string"},
      {meta + "compare = 1\ncases = []\n", "invalid type: integer `1`, expected a comparison name or an array of them"},
      {meta + "[[cases]]\nname = \"a\"\ncompare = [true]\n", "invalid type: boolean `true`, expected a comparison name"},
  };
  // message_of drops the position, so this table fixes the wording alone; the next test covers the
  // rest of the text.
  for (const Case& c : cases) EXPECT_EQ(message_of(c.text), c.message) << c.text;
}

TEST(SpecReader, ErrorTextShowsPositionLineAndMarker) {
  // `timeout = ` takes 10 columns, so the value starts at column 11, and its three characters get
  // three markers.
  auto r = parse_spec_text(std::string(kMeta) + "[[cases]]\nname = \"a\"\ntimeout = -12\n");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "TOML parse error at line 7, column 11\n"
            "  |\n"
            "7 | timeout = -12\n"
            "  |           ^^^\n"
            "invalid value: integer `-12`, expected u64\n");
  // A missing key points at its table's header.
  r = parse_spec_text("cases = []\n[meta]\nname = \"n\"\n");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "TOML parse error at line 2, column 1\n"
            "  |\n"
            "2 | [meta]\n"
            "  | ^^^^^^\n"
            "missing field `file`\n");
}

TEST(SpecReader, SyntaxErrorsArePositioned) {
  // The column and the parser's reason are left open; only the line number and the quoted source
  // line are fixed.
  auto r = parse_spec_text("[meta\nname = 1\n");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("TOML parse error at line 1, column ", 0), 0u) << r.error();
  EXPECT_NE(r.error().find("\n1 | [meta\n"), std::string::npos) << r.error();
}

TEST(SpecReader, FirstErrorFollowsDocumentOrder) {
  // Both keys are wrong; the one written first is reported.
  std::string text = "[meta]\nlanguage = 1\nname = 2\nfile = \"f\"\n";
  // If name were read before language, as kMeta lists them, the message would speak of `2`.
  EXPECT_EQ(message_of(text + "cases = []\n"), "invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace tf
