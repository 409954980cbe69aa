// The FlightGear link over real loopback UDP sockets: packets applied at a host update, bad
// datagrams counted, lock-on and take-over, link loss and recovery, the control lines the panel
// sends; and recorded FlightGear output played into the link's port moving the panel's gauges.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "control_api.h"
#include "flightgear_link.h"
#include "launch.h"
#include "model_constants.h"
#include "recording.h"

namespace host {
namespace {

// A UDP socket on a free loopback port: FlightGear's side of the link in these tests.
class Udp {
public:
    Udp() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~Udp() { close(fd_); }
    uint16_t port() const { return port_; }
    void SendTo(uint16_t port, const std::string& datagram) const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // The next datagram within a second, or "" if none comes.
    std::string Receive(int timeout_ms = 1000) const {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) != 1) return "";
        char buffer[2048];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A line of the <output> section with chosen airspeed, rpm, master and magnetos.
std::string Line(double airspeed, double rpm = 2300, int master = 1, int magnetos = 3,
                 double throttle = 0.6) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "%.2f,2500.0,0.000,2.00,0.00,90.00,0.000,%.1f,1200.0,350.0,180.0,55.00,1,10.00,"
                  "30.00,0,122.800,118.100,1013.25,%d,%d,%d,%.3f,0.000,0.0000,0,0,0,"
                  "0,0.0,0.0,0.0,0.000,0.000\n",
                  airspeed, rpm, master, master, magnetos, throttle);
    return text;
}

// The <input> line's fields.
std::vector<double> Fields(const std::string& line) {
    std::vector<double> v;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, ',')) v.push_back(std::atof(field.c_str()));
    return v;
}

class Link : public ::testing::Test {
protected:
    void SetUp() override {
        FlightGearOptions options;
        options.in_port = 0;
        options.out_port = fg_in_.port();
        std::string error;
        link_ = FlightGearLink::Open(tokens_, options, &error, [this] { return now_; });
        ASSERT_TRUE(link_) << error;
    }
    // What FlightGear sends arrives before the host's next update in these tests.
    void Send(const std::string& datagram, const Udp& from) {
        from.SendTo(link_->in_port(), datagram);
        usleep(2000);
    }
    void Update() { link_->Advance(1.0 / 18); }

    double now_ = 100;
    TokenStore tokens_;
    Udp fg_out_;  // FlightGear's output socket
    Udp fg_in_;   // FlightGear's input port
    std::unique_ptr<FlightGearLink> link_;
};

TEST_F(Link, TheNewestPacketShowsAtTheNextUpdate) {
    Send(Line(80), fg_out_);
    Send(Line(81), fg_out_);
    EXPECT_EQ(tokens_.Get(kTokenAirspeed), 0) << "nothing before the update";
    Update();
    EXPECT_EQ(tokens_.Get(kTokenAirspeed), 81);
    EXPECT_NEAR(tokens_.Get(kTokenEngineSpeed), 2300 / 1.9, 1e-9);
    EXPECT_EQ(tokens_.GetBcd(kTokenComActive), 0x2280u);
    const SourceStatus s = link_->Status();
    EXPECT_STREQ(s.kind, "flightgear");
    EXPECT_TRUE(s.live);
    EXPECT_EQ(s.packets, 2u);
    EXPECT_EQ(s.dropped, 0u);
    EXPECT_EQ(s.packets_per_second, 2);
}

TEST_F(Link, BadDatagramsAreDroppedAndCounted) {
    Send(Line(80), fg_out_);
    Update();
    Send("80,1,2\n", fg_out_);
    Send(Line(90).replace(0, 5, "nan  "), fg_out_);
    Send(std::string(60000, 'x'), fg_out_);
    Send(std::string("\0\0\0", 3), fg_out_);
    Update();
    EXPECT_EQ(tokens_.Get(kTokenAirspeed), 80) << "no garbage reaches a gauge";
    EXPECT_EQ(link_->Status().dropped, 4u);
    EXPECT_EQ(link_->Status().packets, 1u);
}

// A flood that overflows the socket's buffer: what the system dropped is counted with the rest (as
// the next datagram taken brings the system's count), so that every datagram sent is either taken
// or counted.
TEST_F(Link, DatagramsTheSystemDroppedAreCounted) {
    constexpr uint64_t kSent = 20000;
    const std::string line = Line(80);
    for (uint64_t i = 0; i < kSent; ++i) fg_out_.SendTo(link_->in_port(), line);
    usleep(20000);
    for (int i = 0; i < 200; ++i) Update();  // the buffer drained
    // The system's count comes with the next datagram it takes: FlightGear's next packet.
    Send(line, fg_out_);
    Update();
    const SourceStatus s = link_->Status();
    EXPECT_GT(s.dropped, 0u) << "a flood this size overflows the buffer";
    EXPECT_EQ(s.packets + s.dropped, kSent + 1);
}

TEST_F(Link, LocksOnToTheFirstSenderUntilItFallsSilent) {
    Udp other;
    Send(Line(80), fg_out_);
    Update();
    Send(Line(50), other);
    Update();
    EXPECT_EQ(tokens_.Get(kTokenAirspeed), 80);
    EXPECT_EQ(link_->foreign_datagrams(), 1u);
    EXPECT_EQ(link_->Sender(), "127.0.0.1:" + std::to_string(fg_out_.port()));

    now_ += 0.9;
    Send(Line(51), other);
    Update();
    EXPECT_EQ(tokens_.Get(kTokenAirspeed), 80) << "0.9 s of silence is not yet a new FlightGear";

    now_ += 0.2;
    EXPECT_FALSE(link_->Status().live);
    Send(Line(52), other);
    Update();
    EXPECT_EQ(tokens_.Get(kTokenAirspeed), 52);
    EXPECT_EQ(link_->Sender(), "127.0.0.1:" + std::to_string(other.port()));
    EXPECT_TRUE(link_->Status().live);
}

TEST_F(Link, ALostLinkKeepsTheGaugesAndRecovers) {
    Send(Line(80), fg_out_);
    Update();
    ASSERT_TRUE(link_->Status().live);
    for (int i = 0; i < 18; ++i) {
        now_ += 1.0 / 18;
        Update();
    }
    now_ += 0.01;
    EXPECT_FALSE(link_->Status().live);
    EXPECT_EQ(link_->Status().packets_per_second, 0);
    EXPECT_EQ(tokens_.Get(kTokenAirspeed), 80);
    Send(Line(85), fg_out_);
    Update();
    EXPECT_TRUE(link_->Status().live);
    EXPECT_EQ(tokens_.Get(kTokenAirspeed), 85);
}

// The c172p has no fuel pressure and the link derives it from its engine; the Skelvan's own fuel
// system reports it, and the link shows that as it comes, an electric pump on the ground included.
TEST_F(Link, FuelPressureComesFromTheSkelvanOrFromTheEngine) {
    Send(Line(0, 2300), fg_out_);
    for (int i = 0; i < 36; ++i) Update();
    EXPECT_NEAR(tokens_.Get(kTokenFuelPressure), 0.324 * sim::kFuelPressurePerBar, 0.01 * 5200);

    std::string skelvan = Line(0, 0, 1, 0, 0);
    skelvan.replace(skelvan.rfind(",0,0.0,0.0,0.0,0.000,0.000"), 26,
                    ",1,15.0,15.0,15.0,0.000,0.310");
    Send(skelvan, fg_out_);
    Update();
    EXPECT_NEAR(tokens_.Get(kTokenFuelPressure), 0.31 * sim::kFuelPressurePerBar, 1e-9);
    EXPECT_NEAR(tokens_.Get(kTokenExhaustGas), sim::TemperatureToken(15), 1e-9);
}

TEST_F(Link, ThePilotsControlsGoToFlightGearAsChanges) {
    Send(Line(80, 0, /*master=*/0, /*magnetos=*/0, /*throttle=*/0.2), fg_out_);
    Update();
    EXPECT_EQ(fg_in_.Receive(100), "") << "nothing is pushed on connecting";

    link_->Event(sim::kEventMasterToggle, 0);
    EXPECT_EQ(tokens_.Get(kTokenMaster), 1) << "the token moves at once";
    std::vector<double> f = Fields(fg_in_.Receive());
    ASSERT_EQ(f.size(), size_t{fg::kInputCount});
    EXPECT_EQ(f[fg::kInMasterBattery], 1);
    EXPECT_EQ(f[fg::kInMasterAlternator], 1);
    for (size_t i = fg::kInMagnetos; i < f.size(); ++i) EXPECT_EQ(f[i], 0) << i;

    // FlightGear's packet sent before it read the line does not flick the switch back.
    Send(Line(80, 0, 0, 0, 0.2), fg_out_);
    Update();
    EXPECT_EQ(tokens_.Get(kTokenMaster), 1);

    link_->Event(sim::kEventMagnetosLeft, 0);
    f = Fields(fg_in_.Receive());
    EXPECT_EQ(f[fg::kInMagnetos], 2);
    EXPECT_EQ(f[fg::kInMasterBattery], 0);
    link_->Event(sim::kEventMagnetosLeft, 0);
    EXPECT_EQ(fg_in_.Receive(100), "") << "a control that did not move is not sent";

    ASSERT_TRUE(link_->SetControl("throttle", 0.5));
    f = Fields(fg_in_.Receive());
    EXPECT_NEAR(f[fg::kInThrottle], 0.3, 1e-9) << "on top of FlightGear's 0.2";

    link_->Event(sim::kEventStarter, 0);
    EXPECT_EQ(Fields(fg_in_.Receive())[fg::kInStarter], 1);
    for (int i = 0; i < 8; ++i) Update();
    EXPECT_EQ(Fields(fg_in_.Receive())[fg::kInStarter], -1) << "released after 0.4 s";

    link_->SetFailure(6, true);
    EXPECT_EQ(Fields(fg_in_.Receive())[fg::kInAirspeedServiceable], -1);
    link_->SetFailure(6, false);
    EXPECT_EQ(Fields(fg_in_.Receive())[fg::kInAirspeedServiceable], 1);

    // FlightGear's own value wins once it comes back.
    Send(Line(80, 0, 0, 1, 0.2), fg_out_);
    for (int i = 0; i < 10; ++i) Update();
    EXPECT_EQ(tokens_.Get(kTokenMaster), 0);
    EXPECT_EQ(tokens_.Get(kTokenMagnetoLeft), 0);
    EXPECT_EQ(tokens_.Get(kTokenMagnetoRight), 1);
    EXPECT_NEAR(tokens_.Get(kTokenThrottle), 0.2, 1e-9);
}

// A click while nobody listens (before the first packet, after a second of silence, or sent just
// before the link fell silent) is kept on the panel and sent when packets come, as the change from
// what FlightGear then reports: never undone, never sent twice. Failures go again too (a
// restarted FlightGear has its instruments serviceable).
TEST_F(Link, ControlsMovedWhileTheLinkIsLostAreKeptAndSentWhenItReturns) {
    const auto silence = [&] {
        for (int i = 0; i < 20; ++i) {
            now_ += 1.0 / 18;
            Update();
        }
        ASSERT_FALSE(link_->Status().live);
    };
    // Before the first packet.
    link_->Event(sim::kEventMasterToggle, 0);
    link_->SetFailure(6, true);
    fg_in_.Receive(100);  // the failure's own line
    EXPECT_EQ(fg_in_.Receive(100), "") << "nothing sent to nobody";
    for (int i = 0; i < 36; ++i) Update();
    EXPECT_EQ(tokens_.Get(kTokenMaster), 1) << "kept";
    EXPECT_EQ(link_->kept_controls(), 2);  // master-bat and master-alt
    Send(Line(80, 0, /*master=*/0, /*magnetos=*/1), fg_out_);
    Update();
    std::vector<double> f = Fields(fg_in_.Receive());
    ASSERT_EQ(f.size(), size_t{fg::kInputCount});
    EXPECT_EQ(f[fg::kInMasterBattery], 1);
    EXPECT_EQ(f[fg::kInMagnetos], 0);
    EXPECT_EQ(f[fg::kInAirspeedServiceable], -1);
    EXPECT_EQ(tokens_.Get(kTokenMaster), 1);
    EXPECT_EQ(link_->kept_controls(), 0);

    // Lost: a landing-light click and a magneto that goes and comes back (nothing to send).
    Send(Line(80, 0, 1, 1), fg_out_);
    Update();
    silence();
    link_->Event(sim::kEventLandingLight, 0);
    link_->Event(sim::kEventMagnetosLeft, 0);
    link_->Event(sim::kEventMagnetosRight, 0);
    for (int i = 0; i < 36; ++i) Update();
    EXPECT_EQ(tokens_.Get(kTokenLandingLight), 1) << "not undone while lost";
    EXPECT_EQ(tokens_.Get(kTokenMagnetoRight), 1);
    Send(Line(80, 0, 1, 1), fg_out_);
    Update();
    f = Fields(fg_in_.Receive());
    EXPECT_EQ(f[fg::kInLandingLights], 1);
    EXPECT_EQ(f[fg::kInMagnetos], 0);
    EXPECT_EQ(f[fg::kInMasterBattery], 0);
    EXPECT_EQ(tokens_.Get(kTokenLandingLight), 1) << "held until FlightGear reports it";

    // A line sent just before the silence: kept when its hold runs out, sent again as a change
    // from FlightGear's value then, which already has it: nothing doubles.
    std::string lights_on = Line(80, 0, 1, 1);
    lights_on.replace(lights_on.rfind(",0,0,0,0,0.0"), 12, ",0,1,0,0,0.0");
    Send(lights_on, fg_out_);
    Update();
    ASSERT_EQ(tokens_.Get(kTokenLandingLight), 1);
    now_ += 0.8;  // the packet is old, the link not lost yet
    ASSERT_TRUE(link_->SetControl("throttle", 0.8));
    EXPECT_NEAR(Fields(fg_in_.Receive())[fg::kInThrottle], 0.2, 1e-9);
    silence();
    EXPECT_NEAR(tokens_.Get(kTokenThrottle), 0.8, 1e-9);
    EXPECT_EQ(link_->kept_controls(), 1);
    std::string throttle_taken = lights_on;
    throttle_taken.replace(throttle_taken.find(",0.600,"), 7, ",0.800,");
    Send(throttle_taken, fg_out_);
    Update();
    f = Fields(fg_in_.Receive());
    EXPECT_EQ(f[fg::kInThrottle], 0) << "FlightGear has it already";
    EXPECT_EQ(f[fg::kInAirspeedServiceable], -1) << "the failure goes again";
    EXPECT_NEAR(tokens_.Get(kTokenThrottle), 0.8, 1e-9);

    // Kept between two updates, as the silence reached a second just before a packet came.
    now_ += 1.5;
    link_->Event(sim::kEventStrobe, 0);
    EXPECT_EQ(fg_in_.Receive(100), "");
    Send(throttle_taken, fg_out_);
    Update();
    f = Fields(fg_in_.Receive());
    ASSERT_EQ(f.size(), size_t{fg::kInputCount});
    EXPECT_EQ(f[fg::kInStrobe], 1);
    EXPECT_EQ(f[fg::kInAirspeedServiceable], 0)
        << "failures go again only after a silence the link saw";
}

// The link takes the controls that the panel shows on a token, in their ranges, and keeps the
// stick, rudder, brakes and fuel for FlightGear's own controls.
TEST_F(Link, TakesThePanelsControlsInTheirRanges) {
    Send(Line(80), fg_out_);
    Update();
    for (const auto& [name, value] : {std::pair{"pitch", 0.5},
                                      {"brakes", 1.0},
                                      {"fuel", 10.0},
                                      {"flaps", 1.5},
                                      {"flaps", 3.0},
                                      {"trim", -1.5}})
        EXPECT_FALSE(link_->SetControl(name, value)) << name << " " << value;
    ASSERT_TRUE(link_->SetControl("units", 2));
    EXPECT_EQ(tokens_.Get(kTokenUnits), 2);
    EXPECT_EQ(fg_in_.Receive(100), "") << "the units setting is the host's own";
    ASSERT_TRUE(link_->SetControl("flaps", 2));
    EXPECT_EQ(Fields(fg_in_.Receive())[fg::kInFlaps], 1);
}

TEST(FlightGearOptions, EndpointsAreCheckedWithAClearMessage) {
    FlightGearOptions o;
    std::string error;
    EXPECT_TRUE(ParseFlightGearIn("6000", &o, &error));
    EXPECT_EQ(o.in_address, "127.0.0.1");
    EXPECT_EQ(o.in_port, 6000);
    EXPECT_TRUE(ParseFlightGearIn("0.0.0.0:6001", &o, &error));
    EXPECT_EQ(o.in_address, "0.0.0.0");
    EXPECT_TRUE(ParseFlightGearIn("[::1]:6002", &o, &error));
    EXPECT_EQ(o.in_address, "::1");
    EXPECT_TRUE(ParseFlightGearOut("flightgear.local:5501", &o, &error));
    EXPECT_EQ(o.out_host, "flightgear.local");
    for (const char* bad : {"", "x", "70000", "-1", "host:1", "1.2.3.4:", "::1:5"}) {
        EXPECT_FALSE(ParseFlightGearIn(bad, &o, &error)) << bad;
        EXPECT_NE(error.find("--fg-in"), std::string::npos);
    }
    for (const char* bad : {"", "5501", "host:0", "host:99999", ":5501", "host:port"})
        EXPECT_FALSE(ParseFlightGearOut(bad, &o, &error)) << bad;
}

// The whole panel on the link, through the control API: a click on the master before FlightGear's
// first packet stays on the panel, says so in the status, and reaches FlightGear with the packet;
// `controls` lists the link's own controls, not the model's stick.
TEST(LinkedPanel, AClickBeforeThePacketsIsKeptAndTheControlsAreTheLinks) {
    ScratchFolder root;
    ASSERT_TRUE(root.Make("fg-click"));
    LaunchOptions options;
    options.root = root.path();
    options.modules = {SKELVAN_PATH, Q4D_PATH};
    options.default_modules = false;
    options.source = "flightgear";
    options.flightgear.in_port = 0;
    Udp fg_in, fg_out;
    options.flightgear.out_port = fg_in.port();
    std::string error;
    auto h = StartHost(options, nullptr, &error);
    ASSERT_TRUE(h) << error;
    auto* link = dynamic_cast<FlightGearLink*>(&h->source());
    ASSERT_NE(link, nullptr);
    ControlApi api(*h);

    const nlohmann::json controls = api.Handle({{"cmd", "controls"}});
    nlohmann::json names = nlohmann::json::array();
    for (const auto& c : controls["controls"]) names.push_back(c["name"]);
    EXPECT_EQ(names, nlohmann::json({"throttle", "flaps", "trim", "units"}));

    h->Update();
    const double master = h->tokens().Get(kTokenMaster);
    ASSERT_TRUE(
        api.Handle({{"cmd", "click"}, {"instance", "Masterswitch"}, {"x", 50}, {"y", 50}})["ok"]);
    for (int i = 0; i < 36; ++i) h->Update();
    EXPECT_NE(h->tokens().Get(kTokenMaster), master);
    nlohmann::json source = api.Handle({{"cmd", "status"}})["source"];
    EXPECT_EQ(source["live"], false);
    EXPECT_EQ(source["kept_controls"], 2);
    EXPECT_EQ(fg_in.Receive(100), "");

    fg_out.SendTo(link->in_port(), Line(60, 0, /*master=*/0, /*magnetos=*/0));
    usleep(2000);
    h->Update();
    const std::vector<double> f = Fields(fg_in.Receive());
    ASSERT_EQ(f.size(), size_t{fg::kInputCount});
    EXPECT_EQ(f[fg::kInMasterBattery], master == 0 ? 1 : 0);
    EXPECT_EQ(api.Handle({{"cmd", "status"}})["source"]["kept_controls"], 0);
}

// --- Recorded FlightGear output into a whole panel
// ------------------------------------------------

struct RecordedLine {
    double seconds;
    std::string datagram;
};

std::vector<RecordedLine> ReadRecording(const std::string& path) {
    std::vector<RecordedLine> lines;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty() || text[0] == '#') continue;
        const size_t space = text.find(' ');
        lines.push_back({std::atof(text.substr(0, space).c_str()), text.substr(space + 1) + "\n"});
    }
    return lines;
}

std::vector<unsigned char> Picture(ControlApi& api, Host& h, const char* instance) {
    render::Image image;
    std::string error;
    EXPECT_TRUE(api.pictures().RenderInstance(*h.FindInstance(instance), 1, image, &error))
        << error;
    return image.rgba;
}

struct Flight {
    const char* file;
    double rpm_swing;       // the engine speed's range over the recording, rpm at least
    double airspeed_swing;  // knots at least
    const char* gauge;      // a gauge besides the airspeed indicator whose picture must change
    const char* name;
    // The exhaust gas at the end, °C, when the aircraft sends its own engine monitor's readings
    // (0: not checked; the c172p's is its piston's).
    double exhaust_gas_low = 0, exhaust_gas_high = 0;
};

class RecordedFlight : public ::testing::TestWithParam<Flight> {};

TEST_P(RecordedFlight, MovesTheGauges) {
    const Flight& flight = GetParam();
    const auto lines =
        ReadRecording(std::string(SOURCE_DIR "/tests/data/flightgear/") + flight.file);
    ASSERT_GT(lines.size(), 200u);
    ScratchFolder root;
    ASSERT_TRUE(root.Make("fg-flight"));
    LaunchOptions options;
    options.root = root.path();
    options.modules = {SKELVAN_PATH, Q4D_PATH};
    options.default_modules = false;
    options.source = "flightgear";
    options.flightgear.in_port = 0;
    Udp fg_in;
    options.flightgear.out_port = fg_in.port();
    std::string error;
    auto h = StartHost(options, nullptr, &error);
    ASSERT_TRUE(h) << error;
    auto* link = dynamic_cast<FlightGearLink*>(&h->source());
    ASSERT_NE(link, nullptr);
    ControlApi api(*h);
    Udp fg_out;

    // Each host update takes the lines that FlightGear sent in its 1/18 s.
    std::vector<std::vector<unsigned char>> airspeed, flydat;
    double lowest_rpm = 1e9, highest_rpm = 0, lowest_speed = 1e9, highest_speed = 0;
    size_t next = 0;
    for (int update = 0; next < lines.size(); ++update) {
        const double until = (update + 1) / 18.0;
        for (; next < lines.size() && lines[next].seconds < until; ++next)
            fg_out.SendTo(link->in_port(), lines[next].datagram);
        usleep(500);
        h->Update();
        lowest_rpm = std::min(lowest_rpm, h->tokens().Get(kTokenEngineSpeed) * 1.9);
        highest_rpm = std::max(highest_rpm, h->tokens().Get(kTokenEngineSpeed) * 1.9);
        lowest_speed = std::min(lowest_speed, h->tokens().Get(kTokenAirspeed));
        highest_speed = std::max(highest_speed, h->tokens().Get(kTokenAirspeed));
        if (update % 36 == 0) {  // every 2 s
            airspeed.push_back(Picture(api, *h, "Airspeed"));
            flydat.push_back(Picture(api, *h, flight.gauge));
        }
    }
    const nlohmann::json status = api.Handle({{"cmd", "status"}});
    EXPECT_EQ(status["source"]["kind"], "flightgear");
    EXPECT_EQ(status["source"]["packets"], lines.size());
    EXPECT_EQ(status["source"]["dropped"], 0);
    EXPECT_GT(highest_rpm - lowest_rpm, flight.rpm_swing);
    EXPECT_GE(highest_speed - lowest_speed, flight.airspeed_swing);
    ASSERT_GE(airspeed.size(), 3u);
    size_t airspeed_changes = 0, flydat_changes = 0;
    for (size_t i = 1; i < airspeed.size(); ++i) {
        airspeed_changes += airspeed[i] != airspeed[i - 1];
        flydat_changes += flydat[i] != flydat[i - 1];
    }
    if (flight.airspeed_swing > 0) {
        EXPECT_GT(airspeed_changes, 0u);
    }
    EXPECT_GT(flydat_changes, 0u);
    EXPECT_EQ(fg_in.Receive(50), "") << "the panel pushed nothing nobody asked for";
    if (flight.exhaust_gas_high > 0) {
        const double egt = (h->tokens().Get(kTokenExhaustGas) - 428) * 5 / 9;
        EXPECT_GT(egt, flight.exhaust_gas_low);
        EXPECT_LT(egt, flight.exhaust_gas_high);
    }
}

INSTANTIATE_TEST_SUITE_P(
    FlightGear, RecordedFlight,
    ::testing::Values(Flight{"c172p-ground-start.txt", 400, 0, "Masterswitch", "GroundStart"},
                      Flight{"c172p-air-start.txt", 1500, 10, "Flydat", "AirStart"},
                      Flight{"skelvan-ground-start.txt", 3000, 0, "Flydat", "SkelvanGroundStart",
                             380, 620}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace host
