// The FlightGear link: a flight source fed by FlightGear's generic protocol over UDP
// (flightgear/Protocol/skelvan.xml), and the panel's controls sent back the same way.
//
// Datagrams are read at each host update and the newest good one is applied then, so the console
// and scenario files stay deterministic: what arrived before a `step` shows after it. The link
// locks on to the first sender of a good datagram and ignores others until that sender has been
// silent for a second (a restarted FlightGear sends from a new port). A second without a good
// datagram makes the link "lost": the gauges keep their last values until packets return. A live
// server runs its update as a datagram arrives (WaitForDatagram), so that a packet's values do not
// wait out a tick of their own.
//
// A control moved while the link is lost (or before the first packet) is kept: the panel shows it,
// and when packets come the link sends FlightGear the change from what it then reports, so the
// pilot's click is neither undone nor sent twice.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "flight_source.h"
#include "flightgear_protocol.h"
#include "model.h"
#include "token_store.h"
#include "udp_socket.h"

namespace host {

struct FlightGearOptions {
    std::string in_address = "127.0.0.1";  // where FlightGear's packets arrive
    uint16_t in_port = 5500;               // 0: any free port (FlightGearLink::in_port())
    std::string out_host = "127.0.0.1";    // where the panel's controls go
    uint16_t out_port = 5501;
};

// "[ADDR:]PORT" for --fg-in, "HOST:PORT" for --fg-out; false with a message naming what is wrong.
bool ParseFlightGearIn(std::string_view text, FlightGearOptions* options, std::string* error);
bool ParseFlightGearOut(std::string_view text, FlightGearOptions* options, std::string* error);

class FlightGearLink final : public FlightSource {
public:
    // Seconds of a monotonic wall clock; tests give their own.
    using WallClock = std::function<double()>;
    static constexpr double kSilenceSeconds = 1.0;  // lost link; another sender may take over
    static constexpr size_t kMostDatagramsPerUpdate = 4096;  // a flood cannot stall the host

    // Binds the input socket and resolves the output address; null with a message on failure.
    static std::unique_ptr<FlightGearLink> Open(TokenStore& tokens,
                                                const FlightGearOptions& options,
                                                std::string* error, WallClock clock = {});
    FlightGearLink(const FlightGearLink&) = delete;
    FlightGearLink& operator=(const FlightGearLink&) = delete;

    void Advance(double seconds) override;
    void Event(uint32_t event_id, uint32_t argument) override;
    void SetFailure(uint32_t key, bool active) override;
    // The controls that the panel shows on a token; the stick, rudder, brakes and fuel stay with
    // FlightGear's own controls.
    bool SetControl(std::string_view name, double value) override;
    bool TakesControl(const ControlInfo& control) const override;
    std::string FailureEffect(uint32_t key) const override;
    SourceStatus Status() const override;

    uint16_t in_port() const { return in_port_; }
    // From any thread: waits up to `timeout_ms` for a datagram to be waiting on the input socket,
    // without taking it (the next update does).
    bool WaitForDatagram(int timeout_ms) const { return in_socket_.WaitReadable(timeout_ms); }
    // The sender locked on to, "ADDR:PORT", or empty.
    std::string Sender() const;
    uint64_t foreign_datagrams() const { return foreign_; }
    uint64_t control_lines() const { return control_lines_; }
    // Controls moved while the link was lost, waiting to be sent when packets come.
    int kept_controls() const;

private:
    FlightGearLink(TokenStore& tokens, WallClock clock);
    // Reads what waits on the socket; the newest good datagram of the locked sender wins.
    void Receive(double now);
    void TakePacket(const fg::Packet& packet);
    // Changes the panel's controls with `change` and sends FlightGear what moved.
    void Act(const std::function<void()>& change);
    void Send(const fg::Controls& changes);
    // With a packet after silence: the kept controls go to FlightGear, and with `failures` the
    // failures switched on (a restarted FlightGear has its instruments serviceable).
    void SendKept(bool failures);
    bool Live(double now) const { return have_packet_ && now - last_good_ < kSilenceSeconds; }
    void StepDerived(double seconds);

    TokenStore& tokens_;
    sim::Model panel_;  // the model's control events, acting on the same tokens
    WallClock clock_;
    platform::UdpSocket in_socket_;
    platform::UdpSocket out_socket_;
    uint16_t in_port_ = 0;
    platform::UdpAddress out_address_;
    std::vector<char> buffer_;

    bool locked_ = false;
    platform::UdpAddress sender_;
    double last_good_ = -1e300;  // wall time of the last good datagram
    bool have_packet_ = false;
    bool fresh_packet_ = false;
    fg::Packet packet_{};
    std::deque<double> recent_;  // wall times of good datagrams in the last second
    uint64_t packets_ = 0;
    uint64_t dropped_ = 0;
    uint32_t system_dropped_ =
        0;  // the socket's count of datagrams the system dropped, as last seen
    uint64_t foreign_ = 0;
    uint64_t control_lines_ = 0;

    // A control just sent keeps the panel's value until FlightGear reports it (or for a moment),
    // so that a packet sent before FlightGear read the line does not flick the switch back. One
    // moved while the link is lost is kept until packets come, and sent then.
    struct Pending {
        double value = 0;
        double seconds = 0;  // host time left
        bool kept = false;   // not sent yet: waits for the link
        bool Holds() const { return kept || seconds > 0; }
    };
    std::array<Pending, fg::kInputCount> pending_{};
    std::array<bool, fg::kInputCount> failed_{};  // serviceable nodes the panel's failures clear
    bool was_live_ = false;
    double starter_hold_ = 0;  // host seconds the starter stays engaged after the last event
    double host_time_ = 0;
    double engine_elapsed_ = 0;
    double fuel_pressure_bar_ = 0;
    bool electrical_failed_ = false;
};

}  // namespace host
