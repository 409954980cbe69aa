// The text box of a liquid-crystal window, as the Flydat monitor and the radio have them: dark ink
// in Courier New, centred on one line, on the window's own colour so that the box's background
// blends into the painted window.
#pragma once

#include <cstdint>

#include "gauge.h"

// Black that the colour key does not make see-through.
inline constexpr uint32_t kLcdInk = 0x010101;

constexpr StringElement LcdTextBox(MouseBox at, GaugeHeader* owner, const FailureRecord* failures,
                                   uint32_t token, uint32_t window_colour, uint32_t char_count,
                                   ValueCallback callback) {
    return StringElement{
        .header = {.kind = kString,
                   .bitmap_id = -1,
                   .x = at.x,
                   .y = at.y,
                   .owner = owner,
                   .failures = failures,
                   .image_flags = kImageRedraw},
        .variables = {Var(token), Var(0), Var(0)},
        .text = nullptr,
        .box_width = static_cast<uint32_t>(at.width),
        .box_height = static_cast<uint32_t>(at.height),
        .fore_color = kLcdInk,
        .back_color = window_colour,
        .highlight_color = kLcdInk,
        .font_face = "Courier New",
        .font_weight = 400,
        .charset = 1,
        .format_flags = kTextCenter | kTextVCenter | kTextSingleLine,
        .char_count = char_count,
        .callback = callback,
    };
}
