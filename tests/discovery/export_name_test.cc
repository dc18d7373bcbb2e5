/*
 * Checks the parsers that take a student's identity from the names and side files of learning
 * platform exports. The Canvas, Moodle and Blackboard parsers share one signature and run through
 * expect_parses, which compares their results field by field with tables built by named. The
 * Gradescope folder name gives just an id, and the last two tests read the texts that supply
 * people's details: the Blackboard receipt and the Gradescope metadata. A name that does not fit
 * its pattern completely must give nullopt, never a half-filled result.
 */
#include "discovery/export_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/blackboard_receipt.h"
#include "discovery/gradescope_metadata.h"

namespace tf {
namespace {

using Parsed = std::optional<ExportName>;

// The values are placed by position, so this order must match the order of the fields in
// ExportName. Three of them are plain strings, and swapping two would still compile.
ExportName named(std::string id, std::optional<std::string> name, std::string submission, std::string rest,
                 bool late = false) {
  return {std::move(id), std::move(name), std::move(submission), std::move(rest), late};
}

void expect_parses(Parsed (*parse)(std::string_view), const std::vector<std::pair<std::string, Parsed>>& cases) {
  for (const auto& [text, expected] : cases) {
    const Parsed got = parse(text);
    // A mismatch here ends the whole table, because the fields of got cannot be read when it is
    // empty. The field checks below only record a failure and go on.
    ASSERT_EQ(got.has_value(), expected.has_value()) << text;
    // Both sides are empty at this point, which is the expected outcome for a name that must be
    // refused.
    if (!got) continue;
    EXPECT_EQ(got->id, expected->id) << text;
    EXPECT_EQ(got->display_name, expected->display_name) << text;
    EXPECT_EQ(got->submission, expected->submission) << text;
    EXPECT_EQ(got->rest, expected->rest) << text;
    EXPECT_EQ(got->late, expected->late) << text;
  }
}

TEST(ExportNameTest, Canvas) {
  // For "smithjohn_LATE_12345_67891_my_hw1-1.py" the mark is dropped in any letter case and sets
  // late, 12345 becomes the id, and 67891 must be there but is not kept. The rest keeps its own
  // underscores. The submission key "smithjohn_12345" leaves out mark and submission number, so
  // on-time and late files of one student share it.
  expect_parses(parse_canvas_name, {
      {"smithjohn_12345_67890_hw1.py", named("12345", "smithjohn", "smithjohn_12345", "hw1.py")},
      {"smithjohn_LATE_12345_67891_my_hw1-1.py", named("12345", "smithjohn", "smithjohn_12345", "my_hw1-1.py", true)},
      {"garcía_7_8_x.py", named("7", "garcía", "garcía_7", "x.py")},
      {"smithjohn_late_12345_67891_hw1.py", named("12345", "smithjohn", "smithjohn_12345", "hw1.py", true)},
      {"smithjohn_Late_12345_67891_hw1.py", named("12345", "smithjohn", "smithjohn_12345", "hw1.py", true)},
      // Anonymous grading: the anonymous id names the student.
      {"anon_A0027_30001_lab5.py", named("A0027", std::nullopt, "anon_A0027", "lab5.py")},
      {"LATE_anon_A0027_30002_lab5_v2.py", named("A0027", std::nullopt, "anon_A0027", "lab5_v2.py", true)},
      {"late_anon_b9_30003_x.py", named("b9", std::nullopt, "anon_b9", "x.py", true)},
      {"anon_A-27_30001_lab5.py", std::nullopt},   // anonymous id not letters and digits
      {"anon_A0027_lab5.py", std::nullopt},        // no submission id
      {"LATE_smithjohn_1_2_x.py", std::nullopt},   // the late mark first is anonymous only
      {"smithjohn_12345_hw1.py", std::nullopt},       // no submission id
      {"smithjohn_12a45_67890_hw1.py", std::nullopt},  // user id not decimal
      {"smithjohn_12345_67890_", std::nullopt},        // no file name
      {"_12345_67890_hw1.py", std::nullopt},           // no name
      {"alice_hw1.py", std::nullopt},
      {"s\xff_1_2_x.py", std::nullopt},
  });
}

TEST(ExportNameTest, Moodle) {
  // The id is the number right before "_assignsubmission_", so the name in front may itself hold
  // spaces or underscores. The word after it, "file" or "onlinetext", is dropped, and a folder
  // name that ends there has an empty rest.
  expect_parses(parse_moodle_name, {
      {"María José García_13_assignsubmission_file_",
       named("13", "María José García", "María José García_13", "")},
      {"Bob Jones_12_assignsubmission_file_hw1.py", named("12", "Bob Jones", "Bob Jones_12", "hw1.py")},
      {"Bob_Jones_12_assignsubmission_onlinetext_onlinetext.html",
       named("12", "Bob_Jones", "Bob_Jones_12", "onlinetext.html")},
      {"Bob Jones_x_assignsubmission_file_", std::nullopt},
      {"_12_assignsubmission_file_", std::nullopt},
      {"Bob Jones_12_assignsubmission_", std::nullopt},
      {"Bob Jones_12_hw1.py", std::nullopt},
  });
}

TEST(ExportNameTest, Blackboard) {
  // The assignment title may hold underscores, so only the part after the last one before
  // "_attempt_" is taken as the user: "Lab_2_m_garcia" gives "garcia", although the user may be
  // m_garcia. The time needs all six numbers. A name that ends right after it is accepted only as
  // .txt, with an empty rest.
  expect_parses(parse_blackboard_name, {
      {"Homework 1_jsmith_attempt_2024-01-15-10-30-00_hw1.py",
       named("jsmith", std::nullopt, "Homework 1_jsmith_attempt_2024-01-15-10-30-00", "hw1.py")},
      {"Homework 1_jsmith_attempt_2024-01-15-10-30-00.txt",
       named("jsmith", std::nullopt, "Homework 1_jsmith_attempt_2024-01-15-10-30-00", "")},
      {"Lab_2_m_garcia_attempt_2024-01-15-10-30-00_a_b.py",
       named("garcia", std::nullopt, "Lab_2_m_garcia_attempt_2024-01-15-10-30-00", "a_b.py")},
      {"Homework 1_jsmith_attempt_2024-01-15_hw1.py", std::nullopt},
      {"Homework 1_jsmith_attempt_2024-01-15-10-30-00.py", std::nullopt},
      {"Homework 1_attempt_2024-01-15-10-30-00_hw1.py", std::nullopt},
      {"jsmith_attempt_2024-01-15-10-30-00_hw1.py", std::nullopt},
  });
}

TEST(ExportNameTest, GradescopeFolder) {
  EXPECT_EQ(parse_gradescope_folder("submission_123"), "123");
  for (const char* name : {"submission_", "submission_12a", "Submission_1", "submission_metadata.yml"}) {
    EXPECT_EQ(parse_gradescope_folder(name), std::nullopt) << name;
  }
}

TEST(BlackboardReceiptTest, ReadsTheNameLine) {
  // The first Name line wins, and the user is what stands in its parentheses. Here that is the
  // full "m_garcia", which the file name alone cannot give. A missing or empty pair of parentheses
  // gives no receipt.
  const auto receipt = parse_blackboard_receipt(
      "Name: María García (m_garcia)\r\nAssignment: Homework 1 (x)\nName: Other (other)\n");
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->display_name, "María García");
  EXPECT_EQ(receipt->user, "m_garcia");
  for (const char* text : {"", "Assignment: x\n", "Name: John Smith\n", "Name: John Smith ()\n"}) {
    EXPECT_EQ(parse_blackboard_receipt(text), std::nullopt) << text;
  }
}

TEST(GradescopeMetadataTest, ReadsTheSubmittersOfEachSubmission) {
  // The text mixes the forms the reader must accept: keys with and without a leading colon, both
  // line endings, plain, single-quoted and double-quoted values. A :name: outside the submitters
  // list must not become a person.
  const GradescopeMetadata metadata = parse_gradescope_metadata(
      "---\n"
      ":submission_1:\n"
      "  :submitters:\n"
      "  - :name: Alice Smith\n"
      "    :sid: '1001'\n"
      "    :email: alice@example.edu\n"
      "  - :name: \"Bob \\\"BJ\\\" Jones\"\n"
      "    :sid: 'it''s'\n"
      "  :created_at: 2024-01-10 10:00:00.000000000 -08:00\n"
      "  :name: not a submitter\n"
      "submission_2:\r\n"
      "  submitters:\r\n"
      "  - name: María\r\n"
      "    sid:\r\n"
      "other_key:\n"
      "  :submitters:\n"
      "  - :name: Nobody\n");
  // Only the two submission_ keys count; other_key is skipped although it has a submitters list of
  // the same shape.
  ASSERT_EQ(metadata.size(), 2u);
  const auto& first = metadata.at("1");
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].name, "Alice Smith");
  EXPECT_EQ(first[0].sid, "1001");
  EXPECT_EQ(first[0].email, "alice@example.edu");
  EXPECT_EQ(first[1].name, "Bob \"BJ\" Jones");
  EXPECT_EQ(first[1].sid, "it's");
  const auto& second = metadata.at("2");
  // A submitter whose sid has no value is kept, with an empty string as the sid.
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].name, "María");
  EXPECT_EQ(second[0].sid, "");
}

}  // namespace
}  // namespace tf
