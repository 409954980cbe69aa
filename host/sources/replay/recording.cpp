/*
 * Writes and reads flight recordings: a header of magic text and the token list, then checksummed
 * blocks of delta-coded frames. FlightRecorder::Write adds one frame per call to block_, storing
 * only the tokens whose bits changed since the last frame, and Flush wraps the buffered frames in
 * a tag, length and FNV-1a checksum and writes them in one call. LoadRecording checks the header,
 * then decodes blocks until the end or the first bad one, keeping the frames before it and
 * reporting the damage as a warning. ReplaySource finds the frame for a fractional update position
 * and writes its values back to the token store.
 */
#include "recording.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>

#include "input_file.h"
#include "tokens.h"

namespace host {

namespace {

// One mask bit per entry of kTokens; the assert keeps every 1u << i in range.
constexpr size_t kTokenCount = std::size(kTokens);
static_assert(kTokenCount <= 32, "a frame's change mask has 32 bits");
// sizeof counts the literal's terminating zero, which the file does not store.
constexpr size_t kMagicLength = sizeof kRecordingMagic - 1;
// One tag byte, then a 4-byte length and a 4-byte checksum: 9 bytes.
constexpr size_t kBlockHeader = 9;  // 'B', length, checksum
// A block holds about a second; anything far larger is damage, not data.
constexpr uint32_t kLargestBlock = 1 << 20;

// 32-bit FNV-1a over the bytes; an empty range returns the offset basis.
uint32_t Fnv1a(const unsigned char* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

// Little-endian, low byte first, as Reader expects.
void PutU32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void PutU64(std::vector<unsigned char>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
// Seven bits per byte, low bits first, with the high bit set on every byte but the last: 300
// becomes 0xAC 0x02.
void PutVarint(std::vector<unsigned char>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<unsigned char>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<unsigned char>(v));
}

// A BCD token's raw 32-bit value is held in a double, which represents it exactly.
double ValueOf(const TokenStore& tokens, const TokenInfo& info) {
    return info.bcd ? static_cast<double>(tokens.GetBcd(info.token)) : tokens.Get(info.token);
}

// Reads little-endian fields from a byte range; every read checks the end.
struct Reader {
    const unsigned char* at;
    const unsigned char* end;
    bool U8(uint8_t* v) {
        if (end - at < 1) return false;
        *v = *at++;
        return true;
    }
    bool U16(uint16_t* v) {
        if (end - at < 2) return false;
        *v = static_cast<uint16_t>(at[0] | at[1] << 8);
        at += 2;
        return true;
    }
    bool U32(uint32_t* v) {
        if (end - at < 4) return false;
        *v = 0;
        for (int i = 0; i < 4; ++i) *v |= static_cast<uint32_t>(at[i]) << (8 * i);
        at += 4;
        return true;
    }
    bool U64(uint64_t* v) {
        if (end - at < 8) return false;
        *v = 0;
        for (int i = 0; i < 8; ++i) *v |= static_cast<uint64_t>(at[i]) << (8 * i);
        at += 8;
        return true;
    }
    // Ten bytes cover shifts 0 to 63; a varint still continuing after the tenth byte fails.
    bool Varint(uint64_t* v) {
        *v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t b = 0;
            if (!U8(&b)) return false;
            *v |= static_cast<uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) return true;
        }
        return false;
    }
};

// The frames of one block, appended to the recording; false (and nothing appended) if the block
// does not decode in full.
bool DecodeBlock(Reader r, Recording* rec) {
    // n is the number of tokens in the file's header, which may differ from this build's kTokens.
    const size_t n = rec->tokens.size();
    std::vector<uint64_t> updates;
    std::vector<double> values;
    // A token missing from a frame's mask keeps its value from the frame before; the first frame
    // must carry every token, so none is left at 0.
    std::vector<double> frame(n, 0.0);
    bool first = true;
    uint64_t update = 0;
    while (r.at < r.end) {
        uint64_t step = 0;
        uint32_t mask = 0;
        // The first frame's step is its absolute update number; later frames hold the difference
        // from the frame before.
        if (!r.Varint(&step) || !r.U32(&mask)) return false;
        if (first) {
            update = step;
            // n bits set, for example 0x1F for 5 tokens; 32 is handled separately because 1u << 32
            // is undefined.
            const uint32_t all = n == 32 ? ~0u : (1u << n) - 1;
            if (mask != all) return false;  // a block starts with every token
        } else {
            // A zero step would repeat an update, and the overflow check keeps the sum from
            // wrapping, so updates strictly increase within a block.
            if (step == 0 || update > UINT64_MAX - step) return false;
            update += step;
        }
        // Bits above the last token mean the block is damaged.
        if ((n < 32 && (mask >> n) != 0)) return false;
        for (size_t i = 0; i < n; ++i) {
            if ((mask >> i & 1u) == 0) continue;
            if (rec->bcd[i]) {
                uint32_t v = 0;
                if (!r.U32(&v)) return false;
                frame[i] = v;
            } else {
                uint64_t bits = 0;
                if (!r.U64(&bits)) return false;
                frame[i] = std::bit_cast<double>(bits);
            }
        }
        // A block must begin after the previous block ends, so updates stays strictly increasing
        // across blocks, which FrameAt's binary search needs.
        if (first && !rec->updates.empty() && update <= rec->updates.back()) return false;
        first = false;
        updates.push_back(update);
        // Values are flat, n per frame: frame k starts at index k * n.
        values.insert(values.end(), frame.begin(), frame.end());
    }
    // A block with no frames counts as damaged.
    if (updates.empty()) return false;
    // Appended only after the whole block decodes, so a bad block leaves the recording as it was.
    rec->updates.insert(rec->updates.end(), updates.begin(), updates.end());
    rec->values.insert(rec->values.end(), values.begin(), values.end());
    return true;
}

}  // namespace

std::unique_ptr<FlightRecorder> FlightRecorder::Create(const std::string& path,
                                                       std::string* error) {
    std::unique_ptr<FlightRecorder> recorder(new FlightRecorder());
    std::string why;
    if (!recorder->file_.Create(path, &why)) {
        *error = "cannot write the recording " + path + ": " + why;
        return nullptr;
    }
    // Header: magic, token count, then three bytes per token (low byte, high byte, BCD flag), as
    // LoadRecording reads them.
    std::vector<unsigned char> header(kRecordingMagic, kRecordingMagic + kMagicLength);
    header.push_back(static_cast<unsigned char>(kTokenCount));
    for (const TokenInfo& info : kTokens) {
        header.push_back(static_cast<unsigned char>(info.token & 0xFF));
        header.push_back(static_cast<unsigned char>(info.token >> 8));
        header.push_back(info.bcd ? 1 : 0);
    }
    if (!recorder->file_.Write(header.data(), header.size(), &why)) {
        *error = "cannot write the recording " + path + ": " + why;
        return nullptr;
    }
    // The first frame carries every token whatever this holds, since Write sets all mask bits when
    // frames_ is 0.
    recorder->last_.assign(kTokenCount, 0.0);
    return recorder;
}

// Writes any frames still buffered in a final block.
FlightRecorder::~FlightRecorder() { Flush(); }

void FlightRecorder::Write(uint64_t update, const TokenStore& tokens) {
    // After a failed write the recorder stops; error_ keeps the reason.
    if (!error_.empty()) return;
    // A repeated or earlier update is dropped, because the reader rejects a zero step.
    if (frames_ > 0 && update <= last_update_) return;  // time only moves forward
    const bool first = frames_ == 0;
    uint32_t mask = 0;
    double values[kTokenCount];
    for (size_t i = 0; i < kTokenCount; ++i) {
        values[i] = ValueOf(tokens, kTokens[i]);
        // Bitwise, so that a NaN that stays NaN is no change and -0 differs from 0.
        if (first || std::bit_cast<uint64_t>(values[i]) != std::bit_cast<uint64_t>(last_[i]))
            mask |= 1u << i;
    }
    // frames_ is 0 at the start of every block, so each block opens with an absolute update and a
    // full mask, as DecodeBlock requires. Updates 100, 101 and 103 store 100, 1 and 2.
    PutVarint(block_, first ? update : update - last_update_);
    PutU32(block_, mask);
    for (size_t i = 0; i < kTokenCount; ++i) {
        if ((mask >> i & 1u) == 0) continue;
        if (kTokens[i].bcd)
            PutU32(block_, static_cast<uint32_t>(values[i]));
        else
            PutU64(block_, std::bit_cast<uint64_t>(values[i]));
        // Only changed entries need updating; unchanged ones are already bitwise equal.
        last_[i] = values[i];
    }
    last_update_ = update;
    // A block holds at most kFramesPerBlock frames.
    if (++frames_ >= kFramesPerBlock) Flush();
}

void FlightRecorder::Flush() {
    // With nothing buffered no block is written, since the reader rejects an empty block.
    if (frames_ == 0 || !error_.empty()) return;
    std::vector<unsigned char> out;
    out.reserve(kBlockHeader + block_.size());
    out.push_back('B');
    PutU32(out, static_cast<uint32_t>(block_.size()));
    PutU32(out, Fnv1a(block_.data(), block_.size()));
    out.insert(out.end(), block_.begin(), block_.end());
    // One write: a kill leaves either the whole block or a tail that the reader drops.
    std::string why;
    if (!file_.Write(out.data(), out.size(), &why)) error_ = "the recording stopped: " + why;
    // Cleared even after a failure; later calls then return at the error_ check.
    block_.clear();
    frames_ = 0;
}

namespace {

// At about 2.3 kB a second, 256 MiB is over a day of flight.
constexpr size_t kLargestRecording = size_t{256} << 20;
// Frames kept of one recording: 12 hours at 18 updates a second.
constexpr size_t kLongestRecording = size_t{12} * 3600 * 18;

}  // namespace

bool LoadRecording(const std::string& path, Recording* rec, std::string* error,
                   std::string* warning) {
    // Read whole, but only a regular file (a FIFO would wait for a writer, /dev/zero never ends)
    // and only as large as a long flight's recording.
    std::string file, why;
    if (!platform::ReadRegularFile(path, kLargestRecording, &file, &why)) {
        *error = "cannot read the recording " + path + ": " + why;
        return false;
    }
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(file.data()),
                                               file.size());
    Reader r{bytes.data(), bytes.data() + bytes.size()};
    // The text check comes first, so a file of another kind gets this message rather than a damage
    // report.
    if (bytes.size() < kMagicLength || std::memcmp(bytes.data(), kRecordingMagic, kMagicLength)) {
        *error =
            path + " is not a panelhost recording (it does not start with \"SKELVAN-RECORDING 1\")";
        return false;
    }
    r.at += kMagicLength;
    uint8_t count = 0;
    // Zero tokens would mean empty frames, and more than 32 would not fit the 32-bit change mask.
    if (!r.U8(&count) || count == 0 || count > 32) {
        *error = path + ": the token list is damaged (" + std::to_string(count) + " tokens)";
        return false;
    }
    *rec = Recording{};
    for (uint8_t i = 0; i < count; ++i) {
        uint16_t token = 0;
        uint8_t bcd = 0;
        // Rejects token 0, tokens at or above kTokenLimit, a flag other than 0 or 1, and tokens
        // listed twice.
        if (!r.U16(&token) || !r.U8(&bcd) || token == 0 || token >= kTokenLimit || bcd > 1 ||
            std::find(rec->tokens.begin(), rec->tokens.end(), token) != rec->tokens.end()) {
            *error = path + ": the token list is damaged (entry " + std::to_string(i) + ")";
            return false;
        }
        rec->tokens.push_back(token);
        rec->bcd.push_back(bcd == 1);
    }
    std::string damage;
    while (r.at < r.end) {
        // The block header's offset, used in the damage messages.
        const size_t offset = static_cast<size_t>(r.at - bytes.data());
        uint8_t tag = 0;
        uint32_t length = 0;
        uint32_t checksum = 0;
        if (!r.U8(&tag) || !r.U32(&length) || !r.U32(&checksum)) {
            damage = "cut short at byte " + std::to_string(offset);
            break;
        }
        if (tag != 'B' || length > kLargestBlock) {
            damage = "damaged at byte " + std::to_string(offset);
            break;
        }
        // The length is checked against the bytes left before the block's Reader is built over
        // them.
        if (static_cast<size_t>(r.end - r.at) < length) {
            damage = "cut short at byte " + std::to_string(offset);
            break;
        }
        const Reader block{r.at, r.at + length};
        // The checksum covers the payload only, as in Flush.
        if (Fnv1a(r.at, length) != checksum || !DecodeBlock(block, rec)) {
            damage = "damaged at byte " + std::to_string(offset);
            break;
        }
        r.at += length;
        // Frames of a few bytes each decode to a few hundred: a crafted file of megabytes must not
        // take gigabytes.
        if (rec->updates.size() > kLongestRecording) {
            rec->updates.resize(kLongestRecording);
            rec->values.resize(kLongestRecording * rec->tokens.size());
            damage = "longer than 12 hours";
            break;
        }
    }
    // Without a single decoded frame the file is an error, with the damage reason if there was
    // one.
    if (rec->updates.empty()) {
        *error = path + " holds no complete frame" + (damage.empty() ? "" : " (" + damage + ")");
        return false;
    }
    if (!damage.empty()) {
        // The playable time runs from the first to the last kept update, divided by
        // kUpdatesPerSecond.
        char seconds[32];
        std::snprintf(
            seconds, sizeof seconds, "%.1f",
            static_cast<double>(rec->updates.back() - rec->updates.front()) / kUpdatesPerSecond);
        *warning = path + " is " + damage + ": it plays its first " + seconds + " s";
    }
    return true;
}

// The recording needs at least one frame for front(), which LoadRecording guarantees whenever it
// succeeds.
ReplaySource::ReplaySource(TokenStore& tokens, Recording recording)
    : tokens_(tokens), recording_(std::move(recording)) {
    // update_ is a fractional position measured in update numbers.
    update_ = static_cast<double>(recording_.updates.front());
    Show(0);
}

void ReplaySource::Show(size_t frame) {
    shown_ = frame;
    const size_t n = recording_.tokens.size();
    const double* v = &recording_.values[frame * n];
    for (size_t i = 0; i < n; ++i) {
        // Watching a recording is no engine time of this aircraft: the engine clock stays at 0, so
        // the hours box shows the logbook as it stands and the kill at the end saves it unchanged.
        if (recording_.tokens[i] == kTokenEngineElapsed) {
            tokens_.Set(kTokenEngineElapsed, 0);
        } else if (recording_.bcd[i]) {
            tokens_.SetBcd(recording_.tokens[i], static_cast<uint32_t>(v[i]));
        } else {
            tokens_.Set(recording_.tokens[i], v[i]);
        }
    }
}

// With updates {10, 11, 13}, position 12.0 finds 13 at index 2 and returns frame 1; a position
// before 10 returns frame 0.
size_t ReplaySource::FrameAt(double update) const {
    const auto& u = recording_.updates;
    // The last frame at or before the position (a hair of slack for the sums of an update's time).
    const auto it = std::upper_bound(u.begin(), u.end(), update + 1e-6, [](double x, uint64_t t) {
        return x < static_cast<double>(t);
    });
    return it == u.begin() ? 0 : static_cast<size_t>(it - u.begin()) - 1;
}

void ReplaySource::Advance(double seconds) {
    // A negative, NaN or over-an-hour time counts as 0, so the frame is shown again without
    // moving.
    if (!(seconds >= 0 && seconds <= 3600)) seconds = 0;
    if (playing_) {
        // speed_ scales how many updates pass per real second.
        update_ += seconds * kUpdatesPerSecond * speed_;
        const double last = static_cast<double>(recording_.updates.back());
        if (update_ >= last) {
            update_ = last;
            playing_ = false;  // the end: stays on the last frame
        }
    }
    // This runs while paused too, so each call writes the current frame's values back to the
    // tokens.
    Show(FrameAt(update_));
}

bool ReplaySource::SetControl(std::string_view name, double value) {
    (void)name;
    (void)value;
    // A replay takes no controls: every name gives false.
    return false;
}

SourceStatus ReplaySource::Status() const {
    // Reports the shown frame's number, counted from 1, as packets.
    return SourceStatus{.kind = "replay",
                        .live = true,
                        .packets = shown_ + 1,
                        .dropped = 0,
                        .packets_per_second = playing_ ? kUpdatesPerSecond * speed_ : 0};
}

void ReplaySource::SetPlaying(bool playing) {
    // Play at the end starts again from the beginning.
    if (playing && !playing_ && update_ >= static_cast<double>(recording_.updates.back()))
        update_ = static_cast<double>(recording_.updates.front());
    playing_ = playing;
}

bool ReplaySource::SetSpeed(double speed) {
    // The negated comparison also rejects NaN.
    if (!(speed >= kSlowest && speed <= kFastest)) return false;
    speed_ = speed;
    return true;
}

void ReplaySource::Seek(double seconds) {
    const double first = static_cast<double>(recording_.updates.front());
    const double last = static_cast<double>(recording_.updates.back());
    // Seconds count from the first frame; NaN goes to the start, and the result is clamped to the
    // recording.
    const double target = std::isnan(seconds) ? first : first + seconds * kUpdatesPerSecond;
    update_ = std::clamp(target, first, last);
    Show(FrameAt(update_));
}

// Fractional seconds since the first frame, so it moves smoothly between frames.
double ReplaySource::position() const {
    return (update_ - static_cast<double>(recording_.updates.front())) / kUpdatesPerSecond;
}

double ReplaySource::duration() const {
    return static_cast<double>(recording_.updates.back() - recording_.updates.front()) /
           kUpdatesPerSecond;
}

}  // namespace host
