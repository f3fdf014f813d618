// The teacher's pages.
#include "server/teacher_pages.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "common/pc_palette.h"
#include "console/screen.h"
#include "letters/letter_table.h"
#include "progress/report_screen.h"
#include "server/html_text.h"
#include "server/screen_html.h"

namespace letrdril::server {
namespace {

// How much of the letter's colour each level mixes into white.
constexpr std::array<double, 5> kLevelMix = {0.10, 0.30, 0.50, 0.75, 1.00};

// The title is escaped here, so callers pass it raw. The body goes in as it stands, so whoever
// builds it must already have escaped each piece of outside text.
std::string Layout(const std::string& title, const std::string& body) {
  return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" +
         Escape(title) +
         " - letrdril</title><link rel=\"stylesheet\" href=\"/teacher/teacher.css\">"
         "<script src=\"/teacher/teacher.js\" defer></script></head>\n<body><main>\n" +
         body + "\n</main></body></html>\n";
}

// Goes into the logout form and the form that makes a class. The login form has none, as there is
// no session yet, and ConfirmPage receives its token among the fields.
std::string CsrfField(const SessionInfo& session) {
  return "<input type=\"hidden\" name=\"csrf\" value=\"" + Escape(session.csrf_token) + "\">";
}

std::string LogoutForm(const SessionInfo& session) {
  return "<form class=\"logout\" method=\"post\" action=\"/teacher/logout\">" + CsrfField(session) +
         "<span>" + Escape(session.teacher_name) +
         "</span> <button type=\"submit\">Log out</button></form>";
}

// "2026-12-24 05:12 UTC"
std::string ShownTime(std::int64_t utc) {
  // Relies on the stamp's fixed positions: ten characters of date, one separator that is skipped,
  // then five for hours and minutes. The seconds are dropped.
  const std::string stamp = UtcTimestamp(utc);
  return stamp.substr(0, 10) + " " + stamp.substr(11, 5) + " UTC";
}

// Letters are counted from 0, so 0 gives "A" and 2 gives "C".
std::string LetterName(int letter) {
  return std::string(1, static_cast<char>('A' + letter));
}

std::string OneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string HardestList(const std::vector<int>& hardest) {
  if (hardest.empty()) return "none yet";
  std::string list;
  // Keeps the order it is given: {4, 0} becomes "E, A".
  for (std::size_t i = 0; i < hardest.size(); ++i) list += (i ? ", " : "") + LetterName(hardest[i]);
  return list;
}

}  // namespace

// Each upper bound belongs to the next level: 0.5 gives 2, 1.5 gives 3 and 3 gives 4. The result
// is also the last digit of a cell's CSS class, so the number of levels must stay equal to the
// size of kLevelMix. An average of 0.04 is shown as 0.0 but still gets level 1, which keeps it
// apart from no misses at all.
int MissLevel(double average) {
  if (average <= 0) return 0;
  if (average < 0.5) return 1;
  if (average < 1.5) return 2;
  if (average < 3) return 3;
  return 4;
}

std::string LoginPage(const std::string& message) {
  std::string body = "<h1>letrdril: the teacher's page</h1>\n";
  if (!message.empty()) body += "<p class=\"message\" role=\"alert\">" + Escape(message) + "</p>\n";
  body +=
      "<form method=\"post\" action=\"/teacher/login\">"
      "<p><label for=\"name\">Name</label> <input id=\"name\" name=\"name\" "
      "autocomplete=\"username\" "
      "required autofocus></p>"
      "<p><label for=\"password\">Password</label> <input id=\"password\" name=\"password\" "
      "type=\"password\" autocomplete=\"current-password\" required></p>"
      "<p><button type=\"submit\">Log in</button></p></form>";
  return Layout("Log in", body);
}

std::string ClassesPage(const SessionInfo& session, const std::vector<ClassInfo>& classes) {
  std::string body = LogoutForm(session) + "<h1>Your classes</h1>\n";
  if (classes.empty()) {
    body += "<p>No class yet.</p>\n";
  } else {
    body += "<ul class=\"classes\">";
    for (const ClassInfo& info : classes) {
      body += "<li><a href=\"/teacher/c/" + info.code + "/\">" + Escape(info.name) + "</a></li>";
    }
    body += "</ul>\n";
  }
  body +=
      "<h2>Make a class</h2><form method=\"post\" action=\"/teacher/classes\">" +
      CsrfField(session) +
      "<p><label for=\"class-name\">The class's name</label> <input id=\"class-name\" "
      "name=\"name\" maxlength=\"100\" required> <button type=\"submit\">Make the class</button>"
      "</p></form>";
  return Layout("Your classes", body);
}

// The addresses of the QR code, the CSV, the child pages and the confirmations are relative, so
// this page must be served under a path that ends in a slash, as the links in ClassesPage do.
// Without the slash they would resolve one level too high.
std::string ClassPage(const SessionInfo& session, const ClassInfo& info, const std::string& link,
                      const ClassTable& table) {
  std::string body = LogoutForm(session) + "<p><a href=\"/teacher\">Your classes</a></p>\n<h1>" +
                     Escape(info.name) + "</h1>\n";
  body +=
      "<section class=\"join\"><h2>Joining</h2><p>Open this link on the children's devices: "
      "<a class=\"link\" href=\"" +
      Escape(link) + "\">" + Escape(link) +
      "</a></p><img class=\"qr\" src=\"qr.svg\" width=\"200\" height=\"200\" "
      "alt=\"The class link as a QR code\"></section>\n";
  body += "<section id=\"class-view\" aria-live=\"off\"><h2>The class</h2>";
  if (table.children.empty()) {
    body += "<p>No runs yet. They appear here as the children drill.</p>";
  } else {
    body += "<p>The class's hardest letters: <strong class=\"hardest\">" +
            HardestList(table.hardest) + "</strong></p>";
    body +=
        "<div class=\"scroll\"><table class=\"class-table\"><caption>Average misses per letter "
        "over each child's last " +
        std::to_string(kReportWindow) +
        " runs; a dash: not drilled</caption><thead><tr><th scope=\"col\">Child</th>"
        "<th scope=\"col\">Runs</th><th scope=\"col\">Last run</th>";
    // The header's columns must keep the order of the cells below: child, runs, last run, one per
    // letter, then Forget.
    for (int l = 0; l < kLetterCount; ++l) body += "<th scope=\"col\">" + LetterName(l) + "</th>";
    body += "<th scope=\"col\">Forget</th></tr></thead><tbody>";
    for (const ChildRow& child : table.children) {
      const std::string name = Utf8Name(child.report.name);
      // The name is needed in two forms: URL-encoded inside the links' query, and HTML-escaped
      // wherever it is shown or read out.
      const std::string query = "name=" + UrlEncode(name);
      body += "<tr><th scope=\"row\"><a href=\"child?" + query + "\">" + Escape(name) +
              "</a></th><td>" + std::to_string(child.report.runs) + "</td><td>" +
              ShownTime(child.last_received_utc) + ", " +
              std::string(RunEndName(child.report.last_end)) + "</td>";
      for (int l = 0; l < kLetterCount; ++l) {
        const auto& average = child.report.letters[l].average;
        // No average is not the same as an average of 0: a letter without one gets a dash and no
        // colour, while 0 is shown as 0.0 in the palest tint.
        if (!average) {
          body += "<td class=\"none\">-</td>";
        } else {
          // The class name joins letter and level and must match a rule made in TeacherCss: letter
          // 2 with an average of 1.2 gives "cC2" and the text 1.2.
          body += "<td class=\"c" + LetterName(l) + std::to_string(MissLevel(*average)) + "\">" +
                  OneDecimal(*average) + "</td>";
        }
      }
      // The links all read "Forget", so the label adds the child's name for those who hear them
      // out of the table.
      body += "<td><a href=\"forget?" + query + "\" aria-label=\"Forget " + Escape(name) +
              "\">Forget</a></td></tr>";
    }
    body += "</tbody></table></div>";
  }
  // Stands outside the branch above, so the CSV is offered for a class without runs too.
  body += "<p><a href=\"class.csv\" download>The class as CSV</a></p></section>\n";
  body +=
      "<section><h2>Deleting</h2><p><a href=\"delete\">Delete class</a> (asks first)</p>"
      "</section>";
  return Layout(info.name, body);
}

// Draws the report on a screen in memory with the console's own routine and turns that into HTML,
// so a change to the drill's report shows up here as well.
std::string ChildPage(const ClassInfo& info, const PlayerReport& report) {
  const std::string name = Utf8Name(report.name);
  Screen screen;
  DrawPlayerReport(screen, report);
  // "./" leads from the child's address back to the class page and drops the query with the name.
  std::string body = "<p><a href=\"./\">Back to " + Escape(info.name) + "</a></p>\n<h1>" +
                     Escape(name) + "</h1>\n";
  // The framed report without the key line below it: a page has no key to press.
  body +=
      ScreenHtml(screen, "The progress report of " + name + ", as the drill shows it", kKeyRow - 1);
  // The same figures as text, for screen readers and for copying.
  body +=
      "<table class=\"numbers\"><caption>Misses per letter</caption><thead><tr>"
      "<th scope=\"col\">Letter</th><th scope=\"col\">Average over the last runs</th>"
      "<th scope=\"col\">Last run</th></tr></thead><tbody>";
  // Every letter gets a row, drilled or not. The average and the last run are tested separately,
  // since each can be missing by itself.
  for (int l = 0; l < kLetterCount; ++l) {
    const LetterSummary& letter = report.letters[l];
    body += "<tr><th scope=\"row\">" + LetterName(l) + "</th><td>" +
            (letter.average ? OneDecimal(*letter.average) : "-") + "</td><td>" +
            (letter.last ? std::to_string(*letter.last) : "-") + "</td></tr>";
  }
  body += "</tbody></table><p>Runs: " + std::to_string(report.runs) +
          ". Hardest letters: " + HardestList(report.hardest) + ".</p>";
  return Layout(name, body);
}

// Nothing changes by opening this page: only the button posts, while Cancel is a plain link. All
// arguments are escaped here, the two addresses included, so callers pass them raw. The hidden
// fields come out in the map's order, sorted by name.
std::string ConfirmPage(const std::string& title, const std::string& question,
                        const std::string& action, const std::map<std::string, std::string>& fields,
                        const std::string& button, const std::string& back) {
  std::string body = "<h1>" + Escape(title) + "</h1><p>" + Escape(question) +
                     "</p><form method=\"post\" action=\"" + Escape(action) + "\">";
  for (const auto& [name, value] : fields) {
    body += "<input type=\"hidden\" name=\"" + Escape(name) + "\" value=\"" + Escape(value) + "\">";
  }
  body += "<p><button type=\"submit\" class=\"danger\">" + Escape(button) + "</button> <a href=\"" +
          Escape(back) + "\">Cancel</a></p></form>";
  return Layout(title, body);
}

std::string NotFoundPage() {
  return Layout("Not found", "<h1>Not found</h1><p><a href=\"/teacher\">Your classes</a></p>");
}

std::string TeacherCss() {
  std::string css =
      "body{font-family:system-ui,sans-serif;margin:0;background:#fff;color:#111;line-height:1.4}"
      "main{max-width:75rem;margin:0 auto;padding:1rem}"
      "a{color:#0645ad}a:focus,button:focus,input:focus{outline:3px solid #f90;outline-offset:2px}"
      "button,input{font:inherit;padding:.5rem .75rem;min-height:2.75rem}"
      "button{cursor:pointer}.danger{background:#a00;color:#fff;border:0}"
      ".logout{float:right}.message{color:#a00;font-weight:bold}"
      ".classes li{margin:.5rem 0;font-size:1.2rem}"
      ".join{display:flex;flex-wrap:wrap;gap:1rem;align-items:center}.join p{flex:1 1 20rem}"
      ".link{word-break:break-all;font-family:monospace;font-size:1.1rem}"
      ".qr{image-rendering:pixelated;border:1px solid #ccc}"
      ".scroll{overflow-x:auto}table{border-collapse:collapse}"
      "caption{text-align:left;padding:.25rem 0}"
      "th,td{border:1px solid #bbb;padding:.3rem .4rem;text-align:center;white-space:nowrap}"
      "tbody th{text-align:left}td.none{color:#777}"
      ".screen{font-family:monospace;line-height:1.1;display:inline-block;margin:0;"
      "font-size:min(1rem,1.7vw)}"
      ".numbers{margin-top:1rem}\n";
  // The screen's colours: the PC palette, foregrounds and backgrounds.
  char rule[96];
  // Sixteen foregrounds but only eight backgrounds, as in the PC's text mode, where a background
  // has three bits. Colour 4 thus gets both .f4 and .b4, colour 12 only .f12.
  for (int c = 0; c < 16; ++c) {
    const PaletteRgb& rgb = kPcPalette[static_cast<std::size_t>(c)];
    std::snprintf(rule, sizeof rule, ".f%d{color:#%02x%02x%02x}", c, rgb.r, rgb.g, rgb.b);
    css += rule;
    if (c < 8) {
      std::snprintf(rule, sizeof rule, ".b%d{background:#%02x%02x%02x}", c, rgb.r, rgb.g, rgb.b);
      css += rule;
    }
  }
  css += '\n';
  // Each letter's cells in its own colour, from a tint (no miss) to the
  // full colour (three or more); the text dark or light, whichever reads.
  for (int l = 0; l < kLetterCount; ++l) {
    // The remainder keeps the index inside the sixteen palette entries.
    const int colour = LetterTable()[static_cast<std::size_t>(l)].colour % 16;
    const PaletteRgb& rgb = kPcPalette[static_cast<std::size_t>(colour)];
    for (std::size_t level = 0; level < kLevelMix.size(); ++level) {
      const double mix = kLevelMix[level];
      // Moves a channel from white (255) towards the letter's colour: 170 at a mix of 0.75 gives
      // 63.75 + 127.5 = 191.25, so 191. At 1.00 the channel comes out unchanged.
      const auto blend = [mix](int channel) {
        return static_cast<int>(std::lround(255 * (1 - mix) + channel * mix));
      };
      const int r = blend(rgb.r), g = blend(rgb.g), b = blend(rgb.b);
      // Green counts most and blue least, roughly as the eye sees brightness; white gives 1. The
      // full colour (0, 170, 0) comes to about 0.48 and gets black text, (170, 0, 0) to about 0.14
      // and gets white.
      const double luminance = (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
      std::snprintf(rule, sizeof rule, ".c%c%zu{background:#%02x%02x%02x;color:%s}",
                    static_cast<char>('A' + l), level, r, g, b, luminance > 0.45 ? "#000" : "#fff");
      css += rule;
    }
  }
  return css + '\n';
}

}  // namespace letrdril::server
