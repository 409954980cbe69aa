// The FlightGear protocol: the shipped XML against the link's tables, the datagrams the link must
// refuse, and the conversions into the gauges' tokens and back.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "flightgear_protocol.h"
#include "tokens.h"

namespace host::fg {
namespace {

// Reads the whole file into one string. A file that cannot be opened gives an empty string, which
// the test below stops on with ASSERT_FALSE.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text of the tags of one <chunk>, kept exactly as written in the XML. A tag that the chunk
// lacks stays an empty string.
struct XmlChunk {
    std::string node, type, format, relative, min, max;
};

// The chunks of one section of the protocol file, in order.
std::vector<XmlChunk> Chunks(const std::string& xml, const std::string& section) {
    // The opener is searched with its trailing newline, so only an opening tag that ends its line
    // marks the start of the section.
    const size_t begin = xml.find("<" + section + ">\n");
    const size_t end = xml.find("</" + section + ">");
    EXPECT_NE(begin, std::string::npos);
    // The body runs from the opening tag up to, but not including, the closing tag, so chunks of
    // the other section are never picked up.
    const std::string body = xml.substr(begin, end - begin);
    // Gives the text between the first <tag> and </tag> in the chunk. A missing tag, or text
    // holding a '<', gives an empty string.
    auto field = [](const std::string& chunk, const char* tag) {
        std::smatch m;
        const std::regex re(std::string("<") + tag + ">([^<]*)</" + tag + ">");
        return std::regex_search(chunk, m, re) ? m[1].str() : std::string();
    };
    std::vector<XmlChunk> chunks;
    // The lazy *? ends each match at the nearest </chunk>, so each chunk comes out on its own.
    // [\s\S] lets a chunk span several lines, which '.' would not.
    const std::regex chunk_re("<chunk>([\\s\\S]*?)</chunk>");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), chunk_re);
         it != std::sregex_iterator(); ++it) {
        const std::string c = (*it)[1];
        chunks.push_back({field(c, "node"), field(c, "type"), field(c, "format"),
                          field(c, "relative"), field(c, "min"), field(c, "max")});
    }
    return chunks;
}

// Checks both sections' separators, then each chunk's node and type against the link's tables, row
// by row in the same order.
TEST(FlightGearProtocol, ShippedFileMatchesTheLinksTables) {
    const std::string xml = ReadText(SOURCE_DIR "/flightgear/Protocol/skelvan.xml");
    ASSERT_FALSE(xml.empty());
    for (const char* section : {"output", "input"}) {
        const size_t at = xml.find(std::string("<") + section + ">\n");
        // Only the first 300 characters after the opener are searched, so both separators must be
        // declared near the top of the section, before its chunks.
        const std::string head = xml.substr(at, 300);
        EXPECT_NE(head.find("<line_separator>newline</line_separator>"), std::string::npos);
        EXPECT_NE(head.find("<var_separator>,</var_separator>"), std::string::npos);
    }
    const auto out = Chunks(xml, "output");
    // An ASSERT rather than an EXPECT, because the loop below indexes kOutputChunks by the XML's
    // position i.
    ASSERT_EQ(out.size(), kOutputChunks.size());
    for (size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(out[i].node);
        EXPECT_EQ(out[i].node, kOutputChunks[i].node);
        EXPECT_EQ(out[i].type, kOutputChunks[i].type);
        // FlightGear's default format is %d, which prints garbage for a float.
        EXPECT_EQ(out[i].format.back(), out[i].type == "float" ? 'f' : 'd');
    }
    const auto in = Chunks(xml, "input");
    ASSERT_EQ(in.size(), InputFields().size());
    for (size_t i = 0; i < in.size(); ++i) {
        SCOPED_TRACE(in[i].node);
        EXPECT_EQ(in[i].node, InputFields()[i].chunk.node);
        EXPECT_EQ(in[i].type, InputFields()[i].chunk.type);
        // Every input chunk must be marked relative, which matches the change-only lines that
        // InputLine writes (tested at the end of this file).
        EXPECT_EQ(in[i].relative, "true");
        // A field counts as clipped only when its table max exceeds its min. An unclipped field
        // must have no <min> or <max> at all. A clipped one must show the integer part of each
        // limit, so a min of -1.0 must read "-1".
        const bool clipped = InputFields()[i].chunk.max > InputFields()[i].chunk.min;
        EXPECT_EQ(in[i].min, clipped ? std::to_string(int(InputFields()[i].chunk.min)) : "");
        EXPECT_EQ(in[i].max, clipped ? std::to_string(int(InputFields()[i].chunk.max)) : "");
        // A field read back must be the same node: a row out of place would hold the wrong
        // control while a change is pending.
        if (InputFields()[i].reported != kOutputCount) {
            EXPECT_STREQ(kOutputChunks[InputFields()[i].reported].node,
                         InputFields()[i].chunk.node);
        }
    }
}

// A good line of the <output> section, in the protocol's own formats: the c172p cruising.
const std::string kCruise =
    "95.50,3000.0,5.000,3.00,-10.00,181.00,0.100,2400.0,1300.0,380.0,190.0,60.00,1,12.50,40.00,0,"
    "121.500,118.025,1013.25,1,1,3,0.850,0.333,-0.1000,1,0,1,0,0.0,0.0,0.0,0.000,0.000\n";

// Replaces only the first occurrence of from. Every caller here picks text found in kCruise; for
// example, "95.50" is the first field, the airspeed.
std::string Replaced(std::string line, const std::string& from, const std::string& to) {
    line.replace(line.find(from), from.size(), to);
    return line;
}

// Each malformed datagram must be refused whole: ParsePacket returns false, and the packet keeps
// every value of the last good line.
TEST(FlightGearProtocol, BadDatagramsAreRefusedWhole) {
    Packet good{};
    ASSERT_TRUE(ParsePacket(kCruise, &good));
    // 95.50 parses to exactly 95.5, because 95.5 is exact in binary, so EXPECT_EQ can compare the
    // doubles directly.
    EXPECT_EQ(good[kAirspeedKt], 95.5);
    EXPECT_EQ(good[kFuelPump], 1);
    Packet also{};
    EXPECT_TRUE(ParsePacket(kCruise.substr(0, kCruise.size() - 1), &also)) << "no newline";
    EXPECT_TRUE(ParsePacket(Replaced(kCruise, "\n", "\r\n"), &also)) << "CR LF";

    // The explicit length 6 keeps the NUL inside the altitude field. Constructing from the pointer
    // alone would stop at the NUL and give "30".
    const std::string with_nul = Replaced(kCruise, "3000.0", std::string("30\0000.0", 6));
    // huge is kLargestDatagram digit bytes with no comma at all. huge + "1" goes one byte past the
    // largest datagram.
    const std::string huge(kLargestDatagram, '1');
    // The cases cover a wrong field count, an empty field, text and half-numbers, a leading space,
    // non-finite and out-of-range values, hex, an embedded NUL, extra lines, raw bytes and
    // oversized input.
    const std::string cases[] = {
        "",
        "\n",
        kCruise.substr(0, kCruise.rfind(',')) + "\n",  // a field short
        Replaced(kCruise, "\n", ",1\n"),               // a field over
        Replaced(kCruise, "95.50,", ","),              // an empty field
        Replaced(kCruise, "95.50", "fast"),
        Replaced(kCruise, "95.50", "95.50kt"),
        Replaced(kCruise, "95.50", "95.5.0"),
        Replaced(kCruise, "95.50", " 95.50"),
        Replaced(kCruise, "95.50", "nan"),
        Replaced(kCruise, "95.50", "-nan"),
        Replaced(kCruise, "95.50", "inf"),
        Replaced(kCruise, "95.50", "-infinity"),
        Replaced(kCruise, "95.50", "1e300"),
        Replaced(kCruise, "95.50", "2000000"),
        Replaced(kCruise, "95.50", "0x5f"),
        Replaced(kCruise, "95.50", "--95"),
        with_nul,
        Replaced(kCruise, "\n", "\n\n"),
        kCruise + kCruise,  // two lines in one datagram
        std::string("\xff\xfe\x00\x01\x80garbage", 12),
        huge,
        huge + "1",
    };
    for (const std::string& datagram : cases) {
        SCOPED_TRACE(datagram.substr(0, 80));
        // p starts as a copy of good, so the check below shows whether a refused parse wrote any
        // field before it failed.
        Packet p = good;
        EXPECT_FALSE(ParsePacket(datagram, &p));
        EXPECT_EQ(p, good) << "a refused datagram leaves the packet as it was";
    }
}

TEST(FlightGearProtocol, PacketsBecomeTheGaugesTokens) {
    Packet p{};
    ASSERT_TRUE(ParsePacket(kCruise, &p));
    TokenStore t;
    ApplyPacket(p, t);
    struct Case {
        uint32_t token;
        double expected;
    };
    // Worked conversions: a vertical speed of 5 becomes 5 × 0.3048 × 256 = 390.144; the three
    // temperatures gain 396, so 1300 reads 1696; a fuel value of 40 becomes 40 × 3.785411784 / 5 ≈
    // 30.28.
    const Case cases[] = {
        {kTokenAirspeed, 95.5},
        {kTokenAltitude, 3000},
        {kTokenVerticalSpeed, 5 * 0.3048 * 256},
        {kTokenPitch, -3},  // nose up reads negative
        {kTokenBank, -10},
        {kTokenHeading, 181},
        {kTokenEngineSpeed, 2400 / 1.9},
        {kTokenExhaustGas, 1300 + 396},
        {kTokenCylinderHead, 380 + 396},
        {kTokenOilTemperature, 190 + 396},
        {kTokenOilPressure, 60 * 0.0689475729 * 2080},
        {kTokenCharging, 12.5},
        {kTokenFuelWarning, 40 * 3.785411784 / 5},
        {kTokenStarter, 0},
        {kTokenKollsman, 1013.25},
        {kTokenMaster, 1},
        {kTokenMagnetoLeft, 1},
        {kTokenMagnetoRight, 1},
        {kTokenThrottle, 0.85},
        {kTokenFlapHandle, 8192},
        {kTokenTrim, 0.1},  // FlightGear's trim is positive nose down
        {kTokenStrobe, 1},
        {kTokenLandingLight, 0},
        {kTokenFuelPump, 1},
    };
    for (const Case& c : cases) EXPECT_NEAR(t.Get(c.token), c.expected, 1e-9) << c.token;
    // The leading 1 of the MHz is dropped, so 121.500 packs as the four BCD digits 2, 1, 5, 0.
    EXPECT_EQ(t.GetBcd(kTokenComActive), 0x2150u);
    EXPECT_EQ(t.GetBcd(kTokenComStandby), 0x1802u);  // 118.025 shows as 118.02

    // Metres when the units setting asks; the heading wraps; the ball moves against FlightGear's
    // side force; a discharging battery shows as no charge.
    t.Set(kTokenUnits, 2);
    // A heading of -10 must wrap to 350.
    p[kHeadingMagneticDeg] = -10;
    p[kSlipSkid] = -1;
    p[kAmps] = -3;
    // A magnetos value of 2 leaves only the left magneto token on.
    p[kMagnetos] = 2;
    ApplyPacket(p, t);
    // With the units token at 2, 3000 ft becomes 3000 × 0.3048 = 914.4 m.
    EXPECT_NEAR(t.Get(kTokenAltitude), 914.4, 1e-9);
    EXPECT_NEAR(t.Get(kTokenHeading), 350, 1e-9);
    EXPECT_GT(t.Get(kTokenSlipBall), 0);
    EXPECT_EQ(t.Get(kTokenCharging), 0);
    EXPECT_EQ(t.Get(kTokenMagnetoLeft), 1);
    EXPECT_EQ(t.Get(kTokenMagnetoRight), 0);
    p[kHeadingMagneticDeg] = 360;
    // A huge side force pins the ball at -127 rather than running past it, while a heading of
    // exactly 360 reads as 0.
    p[kSlipSkid] = 1e6;
    ApplyPacket(p, t);
    EXPECT_EQ(t.Get(kTokenHeading), 0);
    EXPECT_EQ(t.Get(kTokenSlipBall), -127);
}

// The Skelvan's own engine monitor replaces the piston values FlightGear writes from JSBSim's
// four-stroke model; the engine speed keeps the monitor's unit (1/1.9 rpm) for both aircraft.
TEST(FlightGearProtocol, TheSkelvansEngineMonitorReplacesThePistonValues) {
    Packet p{};
    // Rewrites the last six fields: the monitor flag becomes 1, followed by the monitor's exhaust,
    // cylinder-head and oil temperatures, its oil pressure and a last value.
    ASSERT_TRUE(ParsePacket(
        Replaced(kCruise, ",0,0.0,0.0,0.0,0.000,0.000\n", ",1,600.0,120.0,85.0,3.300,0.320\n"),
        &p));
    // The rpm is set after parsing, to show that the engine speed is still divided by 1.9 when the
    // monitor is on: 5200 / 1.9 ≈ 2736.84.
    p[kRpm] = 5200;
    TokenStore t;
    ApplyPacket(p, t);
    EXPECT_NEAR(t.Get(kTokenEngineSpeed), 5200 / 1.9, 1e-9);
    // The monitor's temperatures go through × 9/5 + 428, so 600 reads 1508, unlike the + 396 used
    // for the piston values.
    EXPECT_NEAR(t.Get(kTokenExhaustGas), 600 * 9.0 / 5 + 428, 1e-9);
    EXPECT_NEAR(t.Get(kTokenCylinderHead), 120 * 9.0 / 5 + 428, 1e-9);
    EXPECT_NEAR(t.Get(kTokenOilTemperature), 85 * 9.0 / 5 + 428, 1e-9);
    // The monitor's oil pressure is scaled straight by 2080, 3.3 → 6864, without the psi factor
    // used for the piston value.
    EXPECT_NEAR(t.Get(kTokenOilPressure), 3.3 * 2080, 1e-9);

    p[kMonitorOilPressureBar] = -0.5;  // a sender's undershoot is no pressure, not a negative one
    ApplyPacket(p, t);
    EXPECT_EQ(t.Get(kTokenOilPressure), 0);
}

TEST(FlightGearProtocol, ComFrequenciesGoToTheNearestChannelAndBack) {
    const struct {
        double mhz;
        uint32_t bcd;
        double back;
    } cases[] = {
        {118.000, 0x1800, 118.000}, {118.025, 0x1802, 118.025}, {118.030, 0x1802, 118.025},
        {121.500, 0x2150, 121.500}, {136.975, 0x3697, 136.975}, {122.8, 0x2280, 122.8},
        {100.0, 0x1800, 118.0},     {150.0, 0x3600, 136.0},
    };
    // Each row checks both directions. 118.030 goes to the nearest channel, 0x1802, and reads back
    // as 118.025. 100.0 and 150.0 lie outside the band and clamp to 0x1800 (118.000) and 0x3600
    // (136.000).
    for (const auto& c : cases) {
        EXPECT_EQ(BcdOfMhz(c.mhz), c.bcd) << c.mhz;
        EXPECT_NEAR(MhzOfBcd(c.bcd), c.back, 1e-9) << c.mhz;
    }
}

TEST(FlightGearProtocol, InputLinesCarryOnlyTheChanges) {
    Controls changes{};
    // An all-zero change set still writes all 20 fields: integer fields as "0", and float fields
    // with four decimals as "0.0000".
    EXPECT_EQ(InputLine(changes),
              "0,0,0,0,0.0000,0.0000,0.0000,0,0,0,0.0000,0.0000,0.0000,0,0,0,0,0,0,0\n");
    // A change can be negative. The magnetos print as the integer -2, the throttle as 0.0500 and
    // the frequency as -0.0250.
    changes[kInMagnetos] = -2;
    changes[kInThrottle] = 0.05;
    changes[kInComSelectedMhz] = -0.025;
    EXPECT_EQ(InputLine(changes),
              "0,0,-2,0,0.0500,0.0000,0.0000,0,0,0,0.0000,-0.0250,0.0000,0,0,0,0,0,0,0\n");
}

}  // namespace
}  // namespace host::fg
