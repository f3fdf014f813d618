// A class on the real letrdril-server for the devices' tests: the server
// started with a state folder of its own (the server tests' helpers), a
// teacher logged in, one class made, and the letters it has stored read
// from its CSV as the teacher gets it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "https_client.h"
#include "server_process.h"

namespace letrdril::testing {

inline constexpr const char* kPassword = "a long password";

struct RealClass {
  server::testing::TempDir state;
  std::unique_ptr<server::testing::ServerProcess> server;
  std::unique_ptr<server::testing::HttpsClient> teacher;
  std::string code;

  RealClass() {
    EXPECT_EQ(server::testing::AddTeacher(state.path(), "teacher", kPassword), 0);
    Start({});
    code = teacher->MakeClass("3B");
  }
  void Start(std::vector<std::string> options) {
    server = std::make_unique<server::testing::ServerProcess>(state.path(), std::move(options));
    teacher = std::make_unique<server::testing::HttpsClient>(server->url(), server->certificate());
    EXPECT_TRUE(teacher->LogIn("teacher", kPassword));
  }
  std::string link() const { return server->url() + "/c/" + code; }

  // The class's CSV, each row split into its cells (no cell here holds a
  // comma): run,player,started_utc,front_end,version,ended,letter,wrong,
  // put_aside,seconds,child,device,received_utc.
  std::vector<std::vector<std::string>> Rows() {
    std::vector<std::vector<std::string>> rows;
    std::istringstream csv(teacher->Get("/teacher/c/" + code + "/class.csv").body);
    std::string line;
    std::getline(csv, line);  // the header
    while (std::getline(csv, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::vector<std::string> cells;
      std::istringstream row(line);
      for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
      rows.push_back(std::move(cells));
    }
    return rows;
  }
  // How often each child's letter is in the class's CSV ("ANN/A" -> 1).
  std::map<std::string, int> Letters() {
    std::map<std::string, int> letters;
    for (const std::vector<std::string>& cells : Rows()) {
      if (cells.size() >= 13 && !cells[6].empty()) ++letters[cells[10] + "/" + cells[6]];
    }
    return letters;
  }
  bool WaitForLetters(std::size_t count) {
    for (int i = 0; i < 300; ++i) {
      if (Letters().size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
};

inline std::map<std::string, int> Expected(const std::string& child, int letters) {
  std::map<std::string, int> expected;
  for (int l = 0; l < letters; ++l) expected[child + "/" + std::string(1, char('A' + l))] = 1;
  return expected;
}

}  // namespace letrdril::testing
