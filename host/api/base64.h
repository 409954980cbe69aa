// RFC 4648 base64, for PNG pictures in JSON answers.
#pragma once

#include <string>
#include <vector>

namespace host {

std::string Base64(const std::vector<unsigned char>& bytes);

}  // namespace host
