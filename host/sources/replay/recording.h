// Recorded flights: the tokens that the running source delivered, one frame per host update, in a
// compact file that a kill at any moment leaves readable.
//
// The file: a header line "SKELVAN-RECORDING 1\n", the count of tokens and for each its number
// (16 bits) and whether it is BCD (8 bits); then blocks of about a second each, every block
// written with one write call: 'B', the payload's length and FNV-1a checksum (32 bits each, little
// endian), the payload. A payload is frames: the frame's host update (a varint, absolute for the
// block's first frame, else the step from the frame before), a 32-bit mask of the tokens that
// changed (every token in a block's first frame, so that each block stands alone), and each
// changed value (a double, or 32 bits for a BCD token). A block cut short or damaged ends the
// recording there: the frames before it play.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "flight_source.h"
#include "output_file.h"
#include "token_store.h"
#include "tokens.h"

namespace host {

inline constexpr char kRecordingMagic[] = "SKELVAN-RECORDING 1\n";

class FlightRecorder {
public:
    static constexpr uint64_t kFramesPerBlock = kUpdatesPerSecond;  // a second of host updates

    // Creates (or replaces) the file and writes its header; null with a message on failure.
    static std::unique_ptr<FlightRecorder> Create(const std::string& path, std::string* error);
    ~FlightRecorder();  // writes what is buffered
    FlightRecorder(const FlightRecorder&) = delete;
    FlightRecorder& operator=(const FlightRecorder&) = delete;

    // The tokens after host update `update` (0: the state at start).
    void Write(uint64_t update, const TokenStore& tokens);
    // Writes the buffered frames as a block now.
    void Flush();
    // The first write error, if any (the recording then stops growing).
    const std::string& error() const { return error_; }

private:
    FlightRecorder() = default;
    platform::OutputFile file_;
    std::vector<unsigned char> block_;
    uint64_t frames_ = 0;  // in the block being built
    uint64_t last_update_ = 0;
    std::vector<double> last_;  // values of the frame before
    std::string error_;
};

struct Recording {
    std::vector<uint32_t> tokens;
    std::vector<bool> bcd;
    std::vector<uint64_t> updates;  // host update of each frame, increasing
    std::vector<double> values;     // frames x tokens; BCD values as their integer
    size_t frame_count() const { return updates.size(); }
};

// Reads a recording. False with a message naming the file and what is wrong when nothing can be
// played; a recording damaged or cut short after some frames loads up to the damage and says
// where in *warning.
bool LoadRecording(const std::string& path, Recording* recording, std::string* error,
                   std::string* warning);

// A recorded flight played back as the flight source: at speed 1 each host update shows the next
// frame, so a recording made at the host's update rate replays to the same gauge pictures.
class ReplaySource final : public FlightSource {
public:
    static constexpr double kSlowest = 0.25;
    static constexpr double kFastest = 8;

    ReplaySource(TokenStore& tokens, Recording recording);

    void Advance(double seconds) override;
    // A recorded flight cannot be flown: the panel's events and controls change nothing in it
    // (failures still act on the gauges, through the host).
    void Event(uint32_t, uint32_t) override {}
    void SetFailure(uint32_t, bool) override {}
    bool SetControl(std::string_view name, double value) override;
    bool TakesControl(const ControlInfo&) const override { return false; }
    std::string FailureEffect(uint32_t) const override { return ""; }
    SourceStatus Status() const override;

    void SetPlaying(bool playing);
    bool playing() const { return playing_; }
    // False (nothing changes) outside kSlowest to kFastest.
    bool SetSpeed(double speed);
    double speed() const { return speed_; }
    // Seconds from the recording's start, held within it.
    void Seek(double seconds);
    double position() const;  // seconds from the start
    double duration() const;

private:
    void Show(size_t frame);
    size_t FrameAt(double update) const;

    TokenStore& tokens_;
    Recording recording_;
    double update_ = 0;  // position, in recorded host updates
    bool playing_ = true;
    double speed_ = 1;
    size_t shown_ = 0;
};

}  // namespace host
