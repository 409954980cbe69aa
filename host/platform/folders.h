// Where the host runs from and where it may put a run's files.
#pragma once

#include <string>

namespace platform {

// The full path of the running executable; empty when the system does not say.
std::string ExecutablePath();

// Makes a new folder, named prefix-XXXXXX with six random characters, in the system's temporary
// folder, readable by this user alone where the system has such rights. Its path, or empty when
// none could be made.
std::string MakeTemporaryFolder(const std::string& prefix);

}  // namespace platform
