// The checks of a device's post of runs: one good post read field by field,
// then a table of posts and the reason each is refused for.
#include "server/runs_request.h"

#include <gtest/gtest.h>

#include <string>

namespace letrdril::server {
namespace {

// Holds the key and value without braces, so that Post and the table below can both set it inside
// an object of their own.
const std::string kDevice = "\"device\": \"device-0123456789ab\"";
// Letter 0 comes twice with different counts and times, so a test can tell which record was kept.
// RunWith relies on the layout: one space after each colon, and the letters as the last field.
const std::string kRun =
    "{\"run\": \"01234567-89ab-cdef-0123-456789abcdef\", \"name\": \"Ann ☺\", \"started\": "
    "1796083200,"
    " \"front_end\": \"page\", \"version\": \"1.0.0\", \"ended\": \"break\", \"letters\": ["
    "{\"letter\": 0, \"wrong\": 2, \"put_aside\": false, \"seconds\": 4.5},"
    "{\"letter\": 25, \"wrong\": 3, \"put_aside\": true, \"seconds\": null},"
    "{\"letter\": 0, \"wrong\": 9, \"put_aside\": false, \"seconds\": 1}]}";

// The text goes between the brackets unchecked, so it may be one run, several joined by commas, or
// something that is no run at all, such as 7.
std::string Post(const std::string& runs) {
  return "{" + kDevice + ", \"runs\": [" + runs + "]}";
}

// kRun with one field's value replaced.
std::string RunWith(const std::string& field, const std::string& value) {
  std::string run = kRun;
  // The 4 counts the key's two quotes, the colon and the space, so `at` is the first character of
  // the value. For "run" the key is found at 1, and 1 + 3 + 4 = 8 is the uuid's opening quote. The
  // field must be one that kRun has.
  const std::size_t at = run.find("\"" + field + "\": ") + field.size() + 4;
  // The letters come last: their array runs to the run's closing brace.
  const std::size_t end =
      run[at] == '[' ? run.size() - 1
                     : run.find_first_of(",}", run[at] == '"' ? run.find('"', at + 1) : at);
  // `end` is the comma or brace after the old value, which stays in place. A quoted value is
  // searched from its closing quote, so a comma inside it does not end it early. The new value
  // needs its own quotes if it is a string.
  return run.replace(at, end - at, value);
}

TEST(RunsPost, ReadsEveryFieldAndKeepsTheFirstOfARepeatedLetter) {
  const auto parsed = ParseRunsPost(Post(kRun));
  // std::get throws on the wrong alternative, so the test must stop here if the post was refused;
  // the message then shows the reason.
  ASSERT_TRUE(std::holds_alternative<RunsPost>(parsed)) << std::get<std::string>(parsed);
  const RunsPost& post = std::get<RunsPost>(parsed);
  EXPECT_EQ(post.device, "device-0123456789ab");
  ASSERT_EQ(post.runs.size(), 1u);
  const PostedRun& run = post.runs[0];
  EXPECT_EQ(run.uuid, "01234567-89ab-cdef-0123-456789abcdef");
  EXPECT_EQ(run.name, std::string("Ann \x01"));  // the face is code 1
  EXPECT_EQ(run.started_utc, 1796083200);
  EXPECT_EQ(run.end, RunEnd::kBreak);
  // Three records were sent, and the second one for letter 0, with 9 wrong, is dropped.
  ASSERT_EQ(run.letters.size(), 2u);
  EXPECT_EQ(run.letters[0], (LetterRecord{0, 2, false, 4.5}));
  EXPECT_EQ(run.letters[1], (LetterRecord{25, 3, true, std::nullopt}));
}

TEST(RunsPost, RefusesWhatIsNotAWellFormedPost) {
  std::string deep = kRun;
  // The brackets balance, so this is still valid JSON and only its depth can be refused: the post,
  // its array and the run make 3 levels, and these add 20.
  deep.insert(deep.size() - 1, ", \"extra\": " + std::string(20, '[') + std::string(20, ']'));
  std::string runs101;
  for (int i = 0; i < 101; ++i) runs101 += (i ? "," : "") + kRun;
  std::string letters27 = "[";
  // All 27 records are for letter 0, so the limit counts the records sent, not the different
  // letters left once repeats are dropped.
  for (int i = 0; i < 27; ++i)
    letters27 += std::string(i ? "," : "") +
                 "{\"letter\": 0, \"wrong\": 0, \"put_aside\": false, \"seconds\": 1}";
  letters27 += "]";
  // Most rows spoil one thing in a good post, often by a single step past a limit: 101 runs, 256
  // characters, letter 26. The started value 18446744073709551615 is 2^64 - 1, which does not fit
  // a signed 64-bit integer. The last row leaves "seconds" out, which is refused although null is
  // accepted.
  const struct {
    std::string body;
    std::string reason;  // a part of the reason given
  } kCases[] = {
      {"", "not JSON"},
      {"{\"device\": ", "not JSON"},
      {"[1, 2]", "not a JSON object"},
      {"{\"runs\": []}", "\"device\" is missing"},
      {"{\"device\": \"short\", \"runs\": []}", "not a device id"},
      {"{\"device\": \"has space in it 1234\", \"runs\": []}", "not a device id"},
      {"{" + kDevice + ", \"runs\": {}}", "not an array"},
      {Post(runs101), "more than 100 runs"},
      {Post(deep), "nested too deep"},
      {Post("7"), "run: not an object"},
      {Post(RunWith("run", "\"01234567-89AB-cdef-0123-456789abcdef\"")), "lowercase UUID"},
      {Post(RunWith("name", "\"" + std::string(256, 'a') + "\"")), "over 255 characters"},
      {Post(RunWith("name", "\"日本\"")), "cannot show"},
      {Post(RunWith("name", "5")), "not a string"},
      {Post(RunWith("started", "-1")), "out of range"},
      {Post(RunWith("started", "1.5")), "not an integer"},
      {Post(RunWith("started", "18446744073709551615")), "out of range"},
      {Post(RunWith("front_end", "\"phone\"")), "front_end"},
      {Post(RunWith("version", "\"" + std::string(33, '1') + "\"")), "over 32"},
      {Post(RunWith("ended", "\"crashed\"")), "not a known end"},
      {Post(RunWith("letters", letters27)), "more than 26 letters"},
      {Post(RunWith("letters",
                    "[{\"letter\": 26, \"wrong\": 0, \"put_aside\": false, \"seconds\": 1}]")),
       "out of range"},
      {Post(RunWith("letters",
                    "[{\"letter\": 1, \"wrong\": 10001, \"put_aside\": false, \"seconds\": 1}]")),
       "out of range"},
      {Post(
           RunWith("letters", "[{\"letter\": 1, \"wrong\": 0, \"put_aside\": 0, \"seconds\": 1}]")),
       "put_aside"},
      {Post(RunWith("letters",
                    "[{\"letter\": 1, \"wrong\": 0, \"put_aside\": false, \"seconds\": -0.5}]")),
       "out of range"},
      {Post(RunWith("letters", "[{\"letter\": 1, \"wrong\": 0, \"put_aside\": false}]")),
       "missing"},
  };
  for (const auto& c : kCases) {
    const auto parsed = ParseRunsPost(c.body);
    // Only the first 200 characters are printed, as the body with 101 runs is very long.
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.body.substr(0, 200);
    EXPECT_NE(std::get<std::string>(parsed).find(c.reason), std::string::npos)
        << std::get<std::string>(parsed) << " for " << c.body.substr(0, 200);
  }
}

TEST(RunsPost, AcceptsAFullPostAtTheLimits) {
  std::string runs;
  // The accepted side of two limits in the table above: 100 runs and names of 255 characters.
  // Every run has the same uuid, so the count of 100 below also shows that parsing keeps repeated
  // runs, unlike repeated letters.
  for (int i = 0; i < 100; ++i)
    runs += (i ? "," : "") + RunWith("name", "\"" + std::string(255, 'x') + "\"");
  const auto parsed = ParseRunsPost(Post(runs));
  ASSERT_TRUE(std::holds_alternative<RunsPost>(parsed)) << std::get<std::string>(parsed);
  EXPECT_EQ(std::get<RunsPost>(parsed).runs.size(), 100u);
}

TEST(RunsPost, NamesComeBackAsTheDrillsCodes) {
  // Each character becomes one byte, however long its UTF-8 form: 11 bytes go in and 6 codes come
  // out.
  EXPECT_EQ(Cp437FromUtf8Name("Zoë ⌂♥"), std::string("Zo\x89 \x7F\x03"));
  // An empty name converts to an empty string; nullopt is the answer for text that cannot be
  // converted.
  EXPECT_EQ(Cp437FromUtf8Name(""), std::string());
  EXPECT_EQ(Cp437FromUtf8Name("\xC3"), std::nullopt);  // cut short
  EXPECT_EQ(Cp437FromUtf8Name("€"), std::nullopt);     // no code for it
}

}  // namespace
}  // namespace letrdril::server
