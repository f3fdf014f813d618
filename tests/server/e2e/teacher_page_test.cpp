// The teacher's page of the real server: no session, a bad password
// (limited after a few tries), a forged CSRF token, forged and replayed
// cookies; a child's name that is markup shown as text; the class's table,
// a child's report and the CSV.
#include <gtest/gtest.h>

#include "https_client.h"
#include "server_process.h"

namespace letrdril::server::testing {
namespace {

// Each test starts a server with two teachers, ann and bob, and one class that belongs to ann.
// Ann's logged-in client is the reference: after refused requests it shows that the class is still
// there. Further clients, each with its own cookies, play strangers, a second session, another
// teacher or a child's device. Forms are posted as a browser would encode them, with the CSRF
// token fetched from the session that sends them, except where a wrong token is the point.
const std::string kForm = "application/x-www-form-urlencoded";

class TeacherPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(AddTeacher(state_.path(), "ann", "password1"), 0);
    ASSERT_EQ(AddTeacher(state_.path(), "bob", "password2"), 0);
    server_ = std::make_unique<ServerProcess>(state_.path());
    teacher_ = NewClient();
    ASSERT_TRUE(teacher_->LogIn("ann", "password1"));
    code_ = teacher_->MakeClass("3B");
    ASSERT_EQ(code_.size(), 10u);
  }
  // Every call gives a separate cookie store, so two clients logged in as the same teacher hold
  // two sessions.
  std::unique_ptr<HttpsClient> NewClient() {
    return std::make_unique<HttpsClient>(server_->url(), server_->certificate());
  }
  // Asks through ann's session, so true means both that the class exists and that her session
  // still works.
  bool ClassThere() { return teacher_->Get("/teacher/c/" + code_ + "/").status == 200; }

  TempDir state_;
  std::unique_ptr<ServerProcess> server_;
  std::unique_ptr<HttpsClient> teacher_;
  std::string code_;
};

TEST_F(TeacherPageTest, WithoutASessionThereIsOnlyTheLogin) {
  auto stranger = NewClient();
  const HttpAnswer login = stranger->Get("/teacher");
  EXPECT_EQ(login.status, 200);
  EXPECT_NE(login.body.find("type=\"password\""), std::string::npos);
  // The login page must not give away the name of a class.
  EXPECT_EQ(login.body.find("3B"), std::string::npos);
  EXPECT_EQ(stranger->Get("/teacher/c/" + code_ + "/").status, 303);
  EXPECT_EQ(stranger->Get("/teacher/c/" + code_ + "/class.csv").status, 303);
  // Without a session, reading a page redirects with 303, but a change is refused outright with
  // 403.
  EXPECT_EQ(stranger->Post("/teacher/c/" + code_ + "/delete", "csrf=x", kForm).status, 403);
  // A forged cookie is no session either.
  EXPECT_EQ(stranger->Get("/teacher/c/" + code_ + "/", {"Cookie: letrdril_session=forged"}).status,
            303);
  // Another teacher does not see the class at all.
  auto bob = NewClient();
  ASSERT_TRUE(bob->LogIn("bob", "password2"));
  EXPECT_EQ(bob->Get("/teacher/c/" + code_ + "/").status, 404);
  // Bob sends the valid token of his own session, so the 404 comes from the class not being his
  // and not from the CSRF check.
  EXPECT_EQ(bob->Post("/teacher/c/" + code_ + "/delete", "csrf=" + bob->Csrf(), kForm).status, 404);
  EXPECT_TRUE(ClassThere());
}

TEST_F(TeacherPageTest, ABadPasswordFailsAndAfterAFewTriesEvenTheRightOneWaits) {
  auto guesser = NewClient();
  // Five wrong guesses are each answered with 401. The sixth try below has the right password and
  // still gets 429, so the limit is checked ahead of a successful login.
  for (int i = 0; i < 5; ++i) {
    const HttpAnswer answer =
        guesser->Post("/teacher/login", "name=bob&password=guess" + std::to_string(i), kForm);
    EXPECT_EQ(answer.status, 401);
    EXPECT_NE(answer.body.find("Login failed."), std::string::npos);
    EXPECT_EQ(answer.headers.count("set-cookie"), 0u);
  }
  // An unknown name fails with the same words.
  const HttpAnswer unknown = NewClient()->Post("/teacher/login", "name=nobody&password=x", kForm);
  // Still 401 and not 429: the failures counted for bob do not hold up another name, though both
  // clients connect from the same machine.
  EXPECT_EQ(unknown.status, 401);
  const HttpAnswer limited = guesser->Post("/teacher/login", "name=bob&password=password2", kForm);
  EXPECT_EQ(limited.status, 429);
  EXPECT_NE(limited.body.find("Login failed."), std::string::npos);
  // Whole seconds, at least 1, so the client is told of a real wait. A missing header makes at()
  // throw, which fails the test too.
  EXPECT_GE(std::stoi(limited.headers.at("retry-after")), 1);
  EXPECT_EQ(limited.headers.count("set-cookie"), 0u);
}

TEST_F(TeacherPageTest, ChangesNeedTheSessionsCsrfTokenAndTheSameOrigin) {
  const std::string path = "/teacher/c/" + code_ + "/delete";
  EXPECT_EQ(teacher_->Post(path, "", kForm).status, 403);
  EXPECT_EQ(teacher_->Post(path, "csrf=forged-token", kForm).status, 403);
  // A second session of the same teacher: its token is refused in the first one, so a token
  // belongs to a session and not to an account.
  auto other = NewClient();
  ASSERT_TRUE(other->LogIn("ann", "password1"));
  EXPECT_EQ(teacher_->Post(path, "csrf=" + other->Csrf(), kForm).status, 403);  // another session's
  const std::string csrf = teacher_->Csrf();
  // The token is right here and only the Origin is foreign, so this 403 comes from the origin
  // check alone.
  EXPECT_EQ(teacher_->Post(path, "csrf=" + csrf, kForm, {"Origin: https://evil.test"}).status, 403);
  EXPECT_TRUE(ClassThere());
  // A device has posted to it (the server knows the class); once deleted,
  // its posts are refused all the same.
  EXPECT_EQ(teacher_->PostRuns(code_, PostJson("device-0123456789ab", {})).status, 200);
  // The same token as in the refused request above: a refusal does not use it up.
  EXPECT_EQ(teacher_->Post(path, "csrf=" + csrf, kForm).status, 303);
  EXPECT_FALSE(ClassThere());
  EXPECT_EQ(teacher_->PostRuns(code_, PostJson("device-0123456789ab", {})).status, 404);
}

TEST_F(TeacherPageTest, ACookieIsSecureAndEndsWithItsSession) {
  auto second = NewClient();
  // Posts the form directly instead of calling LogIn, which returns only a bool, because the test
  // needs the Set-Cookie header.
  const HttpAnswer login = second->Post("/teacher/login", "name=ann&password=password1", kForm);
  ASSERT_EQ(login.status, 303);
  const std::string cookie = login.headers.at("set-cookie");
  // Secure keeps the cookie to https, HttpOnly hides it from scripts, SameSite=Strict keeps it out
  // of requests from other sites, and the path limits it to the teacher's pages.
  for (const char* part : {"Secure", "HttpOnly", "SameSite=Strict", "Max-Age=", "Path=/teacher"}) {
    EXPECT_NE(cookie.find(part), std::string::npos) << cookie;
  }
  // Taken before the logout, while the client still holds the cookie of a live session.
  const std::string token = second->SessionCookie();
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(second->Post("/teacher/logout", "csrf=" + second->Csrf(), kForm).status, 303);
  // Replayed after the logout: no session.
  auto replay = NewClient();
  EXPECT_EQ(replay->Get("/teacher/c/" + code_ + "/", {"Cookie: letrdril_session=" + token}).status,
            303);
  EXPECT_TRUE(ClassThere());  // the first session goes on
}

TEST_F(TeacherPageTest, ShowsChildrensNamesAsTextInTheTableTheReportAndTheCsv) {
  // One child's name is an HTML tag with a script handler; the other, posted below, begins with
  // "=", which spreadsheets read as a formula.
  const std::string markup = "<img src=x onerror=alert(1)>";
  auto device = NewClient();
  ASSERT_EQ(device
                ->PostRuns(code_, PostJson("device-0123456789ab",
                                           {RunJson("aaaaaaaa-0000-0000-0000-000000000001", markup,
                                                    "finished", {{0, 3}, {1, 0}}),
                                            RunJson("aaaaaaaa-0000-0000-0000-000000000002",
                                                    "=HYPERLINK(\"x\")", "break", {{2, 1}})}))
                .status,
            200);
  const HttpAnswer table = teacher_->Get("/teacher/c/" + code_ + "/");
  ASSERT_EQ(table.status, 200);
  // Both halves are needed: the raw tag must be absent and its escaped form present, or a page
  // that left the name out would pass.
  EXPECT_EQ(table.body.find("<img src=x"), std::string::npos);
  EXPECT_NE(table.body.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
  EXPECT_NE(table.body.find("<table"), std::string::npos);
  // Letter 0 is A. The child's single finished run has three wrong tries on it, so the cell shows
  // 3.0.
  EXPECT_NE(table.body.find("class=\"cA4\">3.0</td>"), std::string::npos);  // A, three misses
  EXPECT_NE(table.body.find("/c/" + code_ + "/"), std::string::npos);       // the class link
  EXPECT_EQ(table.headers.at("content-security-policy").find("unsafe"), std::string::npos);

  // The query is the markup name percent-encoded: %3C is "<", %20 a space, %3D "=" and %3E ">".
  const HttpAnswer report =
      teacher_->Get("/teacher/c/" + code_ + "/child?name=%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E");
  ASSERT_EQ(report.status, 200);
  EXPECT_EQ(report.body.find("<img src=x"), std::string::npos);
  EXPECT_NE(report.body.find("<pre class=\"screen\""), std::string::npos);

  const HttpAnswer csv = teacher_->Get("/teacher/c/" + code_ + "/class.csv");
  ASSERT_EQ(csv.status, 200);
  EXPECT_NE(csv.headers.at("content-disposition").find("letrdril-3B-"), std::string::npos);
  // The apostrophe in front makes a spreadsheet take the name as text. CSV doubles quotes inside a
  // quoted field, so =HYPERLINK("x") becomes "'=HYPERLINK(""x"")".
  EXPECT_NE(csv.body.find("\"'=HYPERLINK(\"\"x\"\")\""), std::string::npos) << csv.body;
  EXPECT_EQ(teacher_->Get("/teacher/c/" + code_ + "/qr.svg").headers.at("content-type"),
            "image/svg+xml");

  // Forget, confirmed by its form: the child's runs go.
  const HttpAnswer confirm =
      teacher_->Get("/teacher/c/" + code_ + "/forget?name=%3DHYPERLINK(%22x%22)");
  // The GET only asks; the name's quotes arrive escaped as &quot;. The runs are removed by the
  // POST that follows, which carries the token and the same encoded name.
  EXPECT_NE(confirm.body.find("Forget =HYPERLINK(&quot;x&quot;)?"), std::string::npos);
  EXPECT_EQ(teacher_
                ->Post("/teacher/c/" + code_ + "/forget",
                       "csrf=" + teacher_->Csrf() + "&name=%3DHYPERLINK(%22x%22)", kForm)
                .status,
            303);
  // The CSV held this name before, so its absence now shows that the child's runs are gone.
  EXPECT_EQ(teacher_->Get("/teacher/c/" + code_ + "/class.csv").body.find("HYPERLINK"),
            std::string::npos);
}

}  // namespace
}  // namespace letrdril::server::testing
