/*
 * Turns a system error number into readable text: on Windows the system message with the number
 * appended, elsewhere the text strerror gives.
 */
#include "error_text.h"

#if defined(_WIN32)
#include "windows_api.h"
#else
#include <cstring>
#endif

namespace platform {

#if defined(_WIN32)

std::string ErrorText(int code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 && text != nullptr ? std::string(text, length) : "";
    LocalFree(text);
    // Drops the trailing spaces, line ends and period of system messages; if every character is
    // one of these, npos + 1 wraps to zero and the whole message is erased.
    message.erase(message.find_last_not_of(" \r\n.") + 1);
    if (message.empty()) message = "unknown reason";
    return message + " (error " + std::to_string(code) + ")";
}

#else

std::string ErrorText(int code) { return std::strerror(code); }

#endif

}  // namespace platform
