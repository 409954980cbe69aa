// Where the host runs from and where it may put a run's files.
#pragma once

#include <string>

namespace platform {

// The full path of the running executable; empty when the system does not say.
std::string ExecutablePath();

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share (the home
// folder from $HOME, else from the user database); %LOCALAPPDATA% on Windows. Empty when none can
// be told.
std::string UserDataFolder();

// Makes a new folder, named prefix-XXXXXX with six random characters, in the system's temporary
// folder, readable by this user alone where the system has such rights. Its path, or empty when
// none could be made.
std::string MakeTemporaryFolder(const std::string& prefix);

}  // namespace platform
