// The teacher's page as HTML, drawn on the server: the login, the list of
// classes, a class's table, a child's report and the confirmations. Plain
// forms and links, so it works by keyboard and without a script; every
// name goes in escaped (html_text.h). The style sheet is made here too,
// from the drill's palette and its letters' colours.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "server/class_report.h"
#include "server/server_store.h"

namespace letrdril::server {

std::string LoginPage(const std::string& message);
std::string ClassesPage(const SessionInfo& session, const std::vector<ClassInfo>& classes);
// `link`: the class link for the children's devices.
std::string ClassPage(const SessionInfo& session, const ClassInfo& info, const std::string& link,
                      const ClassTable& table);
std::string ChildPage(const ClassInfo& info, const PlayerReport& report);
// A question with one button that posts `fields` (the CSRF token among
// them) to `action`, and a way back.
std::string ConfirmPage(const std::string& title, const std::string& question,
                        const std::string& action, const std::map<std::string, std::string>& fields,
                        const std::string& button, const std::string& back);
std::string NotFoundPage();
std::string TeacherCss();

// The table cell's shade of its letter's colour: 0 (no miss) to 4.
int MissLevel(double average);

}  // namespace letrdril::server
