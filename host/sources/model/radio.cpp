/*
 * Converts a COM frequency between megahertz plus 25 kHz channel and the four BCD digits its
 * tokens hold, and applies the panel's swap and tuning events to the active and standby tokens. A
 * tuning event decodes the active token with DecodeCom, which forces any value into the band,
 * steps it with TuneCom and writes it back through EncodeCom; a swap moves the raw values without
 * decoding.
 */
#include "radio.h"

#include "model_constants.h"

namespace host::sim {

uint32_t EncodeCom(ComFrequency f) {
    const int tens = (f.mhz - 100) / 10;
    const int ones = (f.mhz - 100) % 10;
    // Channel 32 gives 800 / 10 = 80, so the digits are 8 and 0; channel 3 gives 7, shown as 07.
    const int hundredths = f.channel * 25 / 10;  // 25 kHz channels cut to 10 kHz digits
    // For 122.800 the digits are 2, 2, 8, 0, giving 0x2280.
    return static_cast<uint32_t>(tens << 12 | ones << 8 | (hundredths / 10) << 4 | hundredths % 10);
}

ComFrequency DecodeCom(uint32_t bcd) {
    const uint32_t digits[4] = {(bcd >> 12) & 0xF, (bcd >> 8) & 0xF, (bcd >> 4) & 0xF, bcd & 0xF};
    for (uint32_t d : digits)
        if (d > 9) return {};
    int mhz = 100 + static_cast<int>(digits[0] * 10 + digits[1]);
    if (mhz < kComLowestMhz) mhz = kComLowestMhz;
    if (mhz > kComHighestMhz) mhz = kComHighestMhz;
    const int hundredths = static_cast<int>(digits[2] * 10 + digits[3]);
    // Hundredths 07 give (14 + 4) / 5 = 3, the channel shown as 07; hundredths 08 give 4, channel
    // 4, shown as 10.
    int channel = (hundredths * 2 + 4) / 5;  // the channel whose cut digits are >= the value
    // Hundredths 98 or 99 would give channel 40, so they stay on the megahertz's last channel.
    if (channel >= kComChannelsPerMhz) channel = kComChannelsPerMhz - 1;
    return {mhz, channel};
}

ComFrequency TuneCom(ComFrequency f, uint32_t event) {
    constexpr int kMhzCount = kComHighestMhz - kComLowestMhz + 1;
    switch (event) {
        case kEventComWholeDown:
            // Adding kMhzCount - 1 instead of subtracting 1 keeps the operand non-negative, so 118
            // wraps to 136: (0 + 18) % 19 = 18.
            f.mhz = kComLowestMhz + (f.mhz - kComLowestMhz + kMhzCount - 1) % kMhzCount;
            break;
        case kEventComWholeUp:
            f.mhz = kComLowestMhz + (f.mhz - kComLowestMhz + 1) % kMhzCount;
            break;
        case kEventComFractionDown:
            f.channel = (f.channel + kComChannelsPerMhz - 1) % kComChannelsPerMhz;
            break;
        case kEventComFractionUp:
            f.channel = (f.channel + 1) % kComChannelsPerMhz;
            break;
        default:
            break;
    }
    return f;
}

bool ComEvent(TokenStore& tokens, uint32_t event) {
    switch (event) {
        case kEventComSwap: {
            // Swapped as read, wild values included: a swap loses nothing.
            const uint32_t active = tokens.GetBcd(kTokenComActive);
            tokens.SetBcd(kTokenComActive, tokens.GetBcd(kTokenComStandby));
            tokens.SetBcd(kTokenComStandby, active);
            return true;
        }
        case kEventComWholeDown:
        case kEventComWholeUp:
        case kEventComFractionDown:
        case kEventComFractionUp:
            tokens.SetBcd(kTokenComActive,
                          EncodeCom(TuneCom(DecodeCom(tokens.GetBcd(kTokenComActive)), event)));
            return true;
        default:
            return false;
    }
}

}  // namespace host::sim
