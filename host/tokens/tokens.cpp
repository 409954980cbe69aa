/*
 * Finds a token's table entry by number or by name with a linear scan; the first match wins.
 */
#include "tokens.h"

namespace host {

const TokenInfo* FindToken(uint32_t token) {
    for (const TokenInfo& info : kTokens)
        if (info.token == token) return &info;
    // No entry has this number: nullptr.
    return nullptr;
}

const TokenInfo* FindToken(std::string_view name) {
    for (const TokenInfo& info : kTokens)
        if (name == info.name) return &info;
    return nullptr;
}

}  // namespace host
