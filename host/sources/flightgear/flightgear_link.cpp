/*
 * Links the host to FlightGear over UDP. Open binds the listening socket and resolves where
 * control lines go; each Advance receives datagrams, locks onto one sender, writes the newest
 * packet into the token store and sends the panel's control changes back as lines of differences.
 * A change the pilot makes through Act is held as pending for its control, so that packets
 * reporting the old value do not undo it until FlightGear shows it or its time runs out. While the
 * link is silent, changes are kept and sent again once packets return. StepDerived keeps the tick
 * counter, engine time and fuel pressure that the packets do not carry.
 */
#include "flightgear_link.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "cockpit_controls.h"

namespace host {

namespace {

// How long a sent change holds the panel's value before FlightGear's report wins; a report within
// kPendingTolerance of the sent value counts as taken.
constexpr double kPendingSeconds = 0.5;
constexpr double kPendingTolerance = 2e-3;  // the protocol's formats print 2 to 4 decimals

// The default wall clock when Open is given none: seconds on the steady clock, so only differences
// matter.
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The whole text must be the number: "5500" passes, "55a" fails because parsing stops before the
// end, "70000" fails the range, and "0" passes only when zero_allowed.
bool ParsePort(std::string_view text, bool zero_allowed, uint16_t* port) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 65535 ||
        (value == 0 && !zero_allowed))
        return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

// "HOST:PORT", "[V6]:PORT"; host empty when only a port is given.
bool SplitEndpoint(std::string_view text, std::string* host, std::string_view* port) {
    // "[::1]:5500" gives host "::1" and port "5500"; a bracket without "]:" fails.
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find("]:");
        if (close == std::string_view::npos) return false;
        *host = std::string(text.substr(1, close - 1));
        *port = text.substr(close + 2);
        return true;
    }
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        host->clear();
        *port = text;
        return true;
    }
    *host = std::string(text.substr(0, colon));
    // "::1:5500" leaves "::1" as host, which still holds a colon and is refused.
    if (host->find(':') != std::string::npos) return false;  // a bare IPv6 address needs [ ]
    *port = text.substr(colon + 1);
    // ":5500" leaves an empty host and fails, so a port alone is written without the colon.
    return !host->empty();
}

}  // namespace

bool ParseFlightGearIn(std::string_view text, FlightGearOptions* options, std::string* error) {
    std::string host;
    std::string_view port;
    uint16_t number = 0;
    if (!SplitEndpoint(text, &host, &port) || !ParsePort(port, true, &number) ||
        (!host.empty() && host != "localhost" && !platform::IsNumericAddress(host))) {
        *error =
            "--fg-in takes [ADDR:]PORT (an IP address of this machine and a port from 0 to "
            "65535, e.g. 127.0.0.1:5500), found \"" +
            std::string(text) + "\"";
        return false;
    }
    if (!host.empty()) options->in_address = host == "localhost" ? "127.0.0.1" : host;
    options->in_port = number;
    return true;
}

// The output needs a host and a port of 1 or more; the host may be any name, looked up when Open
// runs.
bool ParseFlightGearOut(std::string_view text, FlightGearOptions* options, std::string* error) {
    std::string host;
    std::string_view port;
    uint16_t number = 0;
    if (!SplitEndpoint(text, &host, &port) || host.empty() || !ParsePort(port, false, &number)) {
        *error =
            "--fg-out takes HOST:PORT (a host name or address and a port from 1 to 65535, "
            "e.g. 127.0.0.1:5501), found \"" +
            std::string(text) + "\"";
        return false;
    }
    options->out_host = host;
    options->out_port = number;
    return true;
}

FlightGearLink::FlightGearLink(TokenStore& tokens, WallClock clock)
    : tokens_(tokens), panel_(tokens), clock_(clock ? std::move(clock) : SteadySeconds) {
    // One byte beyond the largest valid datagram, so that an oversize datagram shows up as longer
    // than the limit instead of fitting exactly.
    buffer_.resize(fg::kLargestDatagram + 1);
}

std::unique_ptr<FlightGearLink> FlightGearLink::Open(TokenStore& tokens,
                                                     const FlightGearOptions& options,
                                                     std::string* error, WallClock clock) {
    // Every failure below returns nullptr with error set, and the half-opened link is destroyed
    // with the unique_ptr.
    std::unique_ptr<FlightGearLink> link(new FlightGearLink(tokens, std::move(clock)));
    platform::UdpAddress in;
    if (!platform::ResolveUdpAddress(options.in_address, options.in_port,
                                     platform::UdpLookup::kLocalNumeric, &in, error))
        return nullptr;
    std::string why;
    if (!link->in_socket_.Bind(in, &why)) {
        *error = "cannot listen for FlightGear on UDP " + platform::UdpAddressText(in) + ": " +
                 why + " (another panelhost running? choose with --fg-in)";
        return nullptr;
    }
    // Read back after binding, so port 0 gives the port the system chose.
    link->in_port_ = link->in_socket_.LocalPort();
    if (!platform::ResolveUdpAddress(options.out_host, options.out_port,
                                     platform::UdpLookup::kAnyName, &link->out_address_, error))
        return nullptr;
    if (!link->out_socket_.OpenFor(link->out_address_, &why)) {
        *error = "cannot open a UDP socket: " + why;
        return nullptr;
    }
    return link;
}

std::string FlightGearLink::Sender() const {
    return locked_ ? platform::UdpAddressText(sender_) : "";
}

// Takes at most kMostDatagramsPerUpdate datagrams a call. Only the last valid packet is kept in
// packet_. While locked and the sender was heard within kSilenceSeconds, datagrams from others are
// counted foreign and dropped; after such silence any sender of a valid packet takes the lock.
void FlightGearLink::Receive(double now) {
    for (size_t i = 0; i < kMostDatagramsPerUpdate; ++i) {
        platform::UdpDatagram datagram;
        if (!in_socket_.Receive(buffer_, &datagram)) break;  // nothing more waits
        // Those the system dropped while the socket's buffer was full count as dropped too. The
        // count is cumulative and wraps at 32 bits.
        dropped_ += static_cast<uint32_t>(datagram.system_dropped - system_dropped_);
        // Remembered for the next difference; the uint32_t subtraction above stays right across
        // the wrap, from 4294967295 to 2 adding 3.
        system_dropped_ = datagram.system_dropped;
        const bool from_sender = locked_ && platform::SameUdpAddress(datagram.sender, sender_);
        if (locked_ && !from_sender && now - last_good_ < kSilenceSeconds) {
            ++foreign_;
            ++dropped_;
            continue;
        }
        fg::Packet packet;
        if (datagram.truncated || datagram.length > fg::kLargestDatagram ||
            !fg::ParsePacket(std::string_view(buffer_.data(), datagram.length), &packet)) {
            ++dropped_;
            continue;
        }
        // The lock is taken only on a packet that parsed, so malformed datagrams never capture the
        // link.
        if (!from_sender) {
            sender_ = datagram.sender;
            locked_ = true;
        }
        packet_ = packet;
        have_packet_ = fresh_packet_ = true;
        ++packets_;
        last_good_ = now;
        // Times of good packets; pruned below to the last second for Status.
        recent_.push_back(now);
    }
    while (!recent_.empty() && now - recent_.front() > 1.0) recent_.pop_front();
}

// Saves the token values of pending controls, applies the whole packet, then either clears a
// pending control whose reported value matches or puts the saved values back. Flaps pending at
// 0.5: a report of 0.499 clears it, a report of 0.0 restores 0.5.
void FlightGearLink::TakePacket(const fg::Packet& packet) {
    // Controls the pilot just moved keep the panel's values until FlightGear has taken them.
    const auto& fields = fg::InputFields();
    // Each input field has up to two tokens, 0 meaning none; BCD tokens go through GetBcd and
    // SetBcd so the value comes back in the same form.
    std::array<std::array<double, 2>, fg::kInputCount> held{};
    for (size_t i = 0; i < pending_.size(); ++i) {
        if (!pending_[i].Holds()) continue;
        for (size_t k = 0; k < 2; ++k) {
            const uint32_t token = fields[i].tokens[k];
            if (token != 0)
                held[i][k] = IsBcdToken(token) ? tokens_.GetBcd(token) : tokens_.Get(token);
        }
    }
    fg::ApplyPacket(packet, tokens_);
    const fg::Controls reported = fg::ControlsOf(packet);
    for (size_t i = 0; i < pending_.size(); ++i) {
        if (!pending_[i].Holds()) continue;
        if (std::fabs(reported[i] - pending_[i].value) <= kPendingTolerance) {
            pending_[i] = Pending{};  // FlightGear has it (a kept one needs no line)
            continue;
        }
        for (size_t k = 0; k < 2; ++k) {
            const uint32_t token = fields[i].tokens[k];
            if (token == 0) continue;
            if (IsBcdToken(token))
                tokens_.SetBcd(token, static_cast<uint32_t>(held[i][k]));
            else
                tokens_.Set(token, held[i][k]);
        }
    }
}

// Sends each kept control as a difference from what FlightGear now reports and starts its pending
// time again; with failures true, a -1 also goes for every field marked failed.
void FlightGearLink::SendKept(bool failures) {
    const fg::Controls reported = fg::ControlsOf(packet_);
    fg::Controls changes{};
    bool any = false;
    for (size_t i = 0; i < pending_.size(); ++i) {
        if (failures && failed_[i]) {
            changes[i] = -1;  // a restarted FlightGear has its instruments serviceable again
            any = true;
        }
        Pending& p = pending_[i];
        if (!p.kept) continue;
        changes[i] = p.value - reported[i];
        // Rebuilt without kept, so the control is now an ordinary pending change.
        p = Pending{.value = p.value, .seconds = kPendingSeconds};
        any = any || changes[i] != 0;
    }
    if (any) Send(changes);
}

void FlightGearLink::Advance(double seconds) {
    // Written as a negation so that NaN, negative or over-an-hour steps all become 0.
    if (!(seconds >= 0 && seconds <= 3600)) seconds = 0;
    const double now = clock_();
    Receive(now);
    // Taken after Receive, so a packet that just came makes the link live for this update.
    const bool live = Live(now);
    if (fresh_packet_) {
        TakePacket(packet_);
        fresh_packet_ = false;
        // A control may also have been kept between two updates, as the silence reached a
        // second just before this packet came.
        if (!was_live_ || kept_controls() > 0) SendKept(!was_live_);
    }
    was_live_ = live;
    bool expired = false;
    // A pending change whose time runs out while live gives way to FlightGear; running out while
    // silent, it becomes kept instead.
    for (Pending& p : pending_) {
        if (p.kept || p.seconds <= 0) continue;
        if (p.seconds <= seconds) {
            // Sent, and the link went silent before FlightGear reported it: kept, sent again
            // when packets come (as a change from what FlightGear then reports).
            if (!live) p.kept = true;
            expired = expired || live;
        }
        p.seconds -= seconds;
    }
    // Applies the last packet again so the expired controls take FlightGear's values.
    if (expired && have_packet_) TakePacket(packet_);  // FlightGear's own value wins now
    if (starter_hold_ > 0) {
        starter_hold_ -= seconds;
        // The starter is released through Act so that the release is sent like any other panel
        // change.
        if (starter_hold_ <= 0) Act([&] { tokens_.Set(kTokenStarter, 0); });
    }
    StepDerived(seconds);
}

// The 1e-6 keeps a sum of steps that lands a hair below a whole tick from losing that tick. Engine
// time grows only while live and FlightGear reports the engine running.
void FlightGearLink::StepDerived(double seconds) {
    host_time_ += seconds;
    tokens_.Set(kTokenTickCounter, std::floor(host_time_ * kUpdatesPerSecond + 1e-6));
    const bool live = Live(clock_());
    const bool running = live && packet_[fg::kEngineRunning] >= 0.5;
    if (running) engine_elapsed_ += seconds;
    tokens_.Set(kTokenEngineElapsed, engine_elapsed_);
    if (!live) return;                 // the gauges keep what they showed
    if (fg::MonitorFitted(packet_)) {  // the aircraft's own fuel system
        fuel_pressure_bar_ = std::max(0.0, packet_[fg::kMonitorFuelPressureBar]);
        tokens_.Set(kTokenFuelPressure, fuel_pressure_bar_ * sim::kFuelPressurePerBar);
        return;
    }
    // FlightGear's c172p has no fuel pressure: the model's pumps (docs/simulation.md) from its rpm.
    double target = 0;
    if (packet_[fg::kFuelGallons] > 0) {
        const double rpm = std::max(0.0, packet_[fg::kRpm]);
        const double throttle = std::clamp(packet_[fg::kThrottle], 0.0, 1.0);
        // The c172p idles near 600 rpm where the model's engine idles at 1450.
        const double mechanical = running ? 0.30 * std::min(1.0, rpm / 600) + 0.04 * throttle : 0;
        const bool bus = tokens_.Get(kTokenMaster) >= 0.5 && !electrical_failed_;
        const double electric = bus && tokens_.Get(kTokenFuelPump) >= 0.5 ? 0.32 : 0;
        target = std::max(mechanical, electric);
    }
    // Moves a share seconds/0.5 of the way each step, capped at all of it: from 0 toward 0.32 in a
    // 0.1 s step reaches 0.064.
    fuel_pressure_bar_ += (target - fuel_pressure_bar_) * std::min(1.0, seconds / 0.5);
    tokens_.Set(kTokenFuelPressure, fuel_pressure_bar_ * sim::kFuelPressurePerBar);
}

// Compares the control targets before and after the change; only controls that moved are pending
// or sent.
void FlightGearLink::Act(const std::function<void()>& change) {
    const fg::Controls before = fg::ControlTargets(tokens_);
    change();
    const fg::Controls after = fg::ControlTargets(tokens_);
    if (!Live(clock_())) {
        // Nobody listens: the panel keeps the change, sent when packets come.
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i]) pending_[i] = Pending{.value = after[i], .kept = true};
        return;
    }
    const fg::Controls reported = fg::ControlsOf(packet_);
    fg::Controls changes{};
    bool any = false;
    for (size_t i = 0; i < after.size(); ++i) {
        if (after[i] == before[i]) continue;
        // What FlightGear has or has been asked for: the change goes on top of that.
        const double base = pending_[i].seconds > 0 ? pending_[i].value : reported[i];
        changes[i] = after[i] - base;
        pending_[i] = Pending{.value = after[i], .seconds = kPendingSeconds};
        any = any || changes[i] != 0;
    }
    if (any) Send(changes);
}

void FlightGearLink::Send(const fg::Controls& changes) {
    const std::string line = fg::InputLine(changes);
    // A lost line is like a lost packet: FlightGear's next report shows the state as it is.
    if (out_socket_.SendTo(out_address_, line)) ++control_lines_;
}

void FlightGearLink::Event(uint32_t event_id, uint32_t) {
    // The event's argument is not used; the starter hold starts only when the panel takes the
    // starter event, and Advance releases it once the hold runs out.
    Act([&] {
        if (sim::PanelEvent(panel_, event_id) && event_id == sim::kEventStarter)
            starter_hold_ = sim::kStarterHoldSeconds;
    });
}

// The electrical failure acts here only on the fuel pump in StepDerived. A serviceable failure is
// sent at once, live or not, and failed_ remembers it for sending again after a silence.
void FlightGearLink::SetFailure(uint32_t key, bool active) {
    if (key == sim::kFailureElectrical) electrical_failed_ = active;
    for (const fg::ServiceableFailure& s : fg::kServiceableFailures) {
        if (s.key != key) continue;
        failed_[s.field] = active;
        fg::Controls changes{};
        changes[s.field] = active ? -1 : 1;  // clipped to 0 or 1 by the chunk's min and max
        Send(changes);
    }
}

// Names FlightGear's node for serviceable failures; any other key does nothing in the source
// itself.
std::string FlightGearLink::FailureEffect(uint32_t key) const {
    for (const fg::ServiceableFailure& s : fg::kServiceableFailures)
        if (s.key == key)
            return std::string("FlightGear's ") + fg::InputFields()[s.field].chunk.node +
                   " goes to 0";
    return "";
}

int FlightGearLink::kept_controls() const {
    return static_cast<int>(
        std::count_if(pending_.begin(), pending_.end(), [](const Pending& p) { return p.kept; }));
}

bool FlightGearLink::TakesControl(const ControlInfo& control) const { return control.token != 0; }

bool FlightGearLink::SetControl(std::string_view name, double value) {
    const ControlInfo* control = FindControl(name);
    if (control == nullptr || !TakesControl(*control) || !ControlAccepts(*control, value))
        return false;
    if (control->token == kTokenUnits) {
        // Applied directly without Act, so nothing is sent.
        tokens_.Set(kTokenUnits, value);  // the host's own setting: FlightGear has none
        return true;
    }
    Act([&] { sim::ApplyControl(panel_, name, value, nullptr); });
    return true;
}

SourceStatus FlightGearLink::Status() const {
    const double now = clock_();
    SourceStatus s{
        .kind = "flightgear", .live = Live(now), .packets = packets_, .dropped = dropped_};
    s.packets_per_second = static_cast<double>(
        std::count_if(recent_.begin(), recent_.end(), [&](double t) { return now - t <= 1.0; }));
    return s;
}

}  // namespace host
