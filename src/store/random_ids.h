// Random ids from the kernel's generator: a run's UUID (version 4, lowercase
// 8-4-4-4-12 hex) and a device's id (22 characters of A-Z a-z 0-9 - _).
#pragma once

#include <string>

namespace letrdril {

std::string RandomUuid();
std::string RandomDeviceId();

}  // namespace letrdril
