// The system's own words for an error number, the same shape on both systems.
#pragma once

#include <string>

namespace platform {

// Linux: strerror's text for an errno value ("Address already in use"). Windows: FormatMessage's
// text for a GetLastError or WSAGetLastError value, with the number, which Windows' texts are
// looked up by ("Only one usage of each socket address ... is normally permitted (error 10048)").
std::string ErrorText(int code);

}  // namespace platform
