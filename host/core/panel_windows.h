// The panel's two well-known windows. Apart from the configuration (panel_config.h) so that
// host.h, which every tier above includes, can give them without the configuration's parser.
#pragma once

#include <cstdint>

namespace host {

inline constexpr uint32_t kMainPanelWindow = 1;
inline constexpr uint32_t kFlightComputerWindow = 10101;

}  // namespace host
