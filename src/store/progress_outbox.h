// The progress record's outbox: the runs made under a class that the class
// has not yet acknowledged in full (their start, each letter, their end),
// read from the record itself, so that what a device could not send is sent
// when it next can. Only what the class acknowledged is marked; what it
// refused for good is marked too, and stays in the record as every run does.
#pragma once

#include <string>
#include <vector>

#include "progress/history.h"
#include "store/progress_db.h"

namespace letrdril {

// A run as it is to be sent: its head, its end, and only its letters not
// yet acknowledged.
struct OutboxRun {
  std::string uuid;
  RunRecord run;  // run.letters: the letters still to be acknowledged
  bool operator==(const OutboxRun&) const = default;
};

// This record's device id, made (and kept) the first time it is asked for.
std::string OutboxDeviceId(ProgressDb& db);

// Up to `limit` runs made under `class_link` with something not yet
// acknowledged, oldest first.
std::vector<OutboxRun> DueRuns(ProgressDb& db, const std::string& class_link, int limit);

// The class links of the runs in the outbox, the one of the oldest run first.
std::vector<std::string> DueClasses(ProgressDb& db);

// The class stored `sent` (as it was read): their letters and ends are
// marked. What was added to a run since it was read stays due.
void AcknowledgeRuns(ProgressDb& db, const std::vector<OutboxRun>& sent);

// The class will never take `sent`: they leave the outbox.
void RefuseRuns(ProgressDb& db, const std::vector<OutboxRun>& sent);

}  // namespace letrdril
