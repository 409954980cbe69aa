// Recorded flights: a recording of the demo flight replays to the same gauge pictures; a file cut
// or damaged anywhere plays up to the damage or is refused with a clear message; the replay's
// play, pause, speed and seek.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "control_api.h"
#include "launch.h"
#include "panel_config.h"
#include "recording.h"

namespace host {
namespace {

using nlohmann::json;

// Starts a host whose modules are only the Skelvan and Q4D gauges (the default set is off), with
// the given source and recording path. A failed start is reported through EXPECT, with the error
// text.
std::unique_ptr<Host> StartPanel(const std::string& root, const std::string& source,
                                 const std::string& record, std::string* warning = nullptr) {
    LaunchOptions options;
    options.root = root;
    options.modules = {SKELVAN_PATH, Q4D_PATH};
    options.default_modules = false;
    options.source = source;
    options.record = record;
    std::string error;
    auto h = StartHost(options, nullptr, &error, warning);
    EXPECT_TRUE(h) << error;
    return h;
}

// Renders the main panel window and returns its RGBA bytes, so two flights can be compared byte
// for byte.
std::vector<unsigned char> MainPanel(ControlApi& api) {
    render::Image image;
    std::string error;
    EXPECT_TRUE(api.pictures().RenderWindow(kMainPanelWindow, 1, image, &error)) << error;
    return image.rgba;
}

// Reads the file in binary mode, so the bytes come back untranslated. A missing file gives an
// empty string.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates and rewrites the file in binary mode, so the cut and damaged images below land on disk
// exactly as built.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Each test gets a fresh scratch folder, and Path turns a bare name into a file inside it.
class Recordings : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.Make("replay-test")); }
    std::string Path(const char* name) const { return folder_.path() + "/" + name; }
    // A recording of `updates` updates of a paused model with a token that counts the updates.
    std::string Counted(uint64_t updates) {
        // u runs from 0 to updates inclusive, so updates + 1 frames are written and each frame's
        // airspeed equals its index. Counted(180) gives frames 0 to 180.
        const std::string path = Path("counted.rec");
        TokenStore tokens;
        std::string error;
        auto recorder = FlightRecorder::Create(path, &error);
        EXPECT_TRUE(recorder) << error;
        for (uint64_t u = 0; u <= updates; ++u) {
            tokens.Set(kTokenAirspeed, static_cast<double>(u));
            recorder->Write(u, tokens);
        }
        return path;
    }
    ScratchFolder folder_;
};

TEST_F(Recordings, TheDemoFlightReplaysToTheSamePictures) {
    const std::string file = Path("demo.rec");
    const int checkpoints[] = {1, 90, 600, 1500};  // start-up, warm-up, take-off roll, climb
    std::vector<std::vector<unsigned char>> flown;
    {
        auto h = StartPanel(Path("flown"), "model", file);
        ControlApi api(*h);
        for (int u = 1; u <= checkpoints[3]; ++u) {
            h->Update();
            if (std::find(std::begin(checkpoints), std::end(checkpoints), u) !=
                std::end(checkpoints))
                flown.push_back(MainPanel(api));
        }
    }
    auto h = StartPanel(Path("replayed"), "replay:" + file, "");
    ControlApi api(*h);
    size_t shot = 0;
    for (int u = 1; u <= checkpoints[3]; ++u) {
        h->Update();
        // The checkpoints ascend, so shot walks them in order and matches each one exactly once.
        if (u == checkpoints[shot]) {
            EXPECT_TRUE(MainPanel(api) == flown[shot]) << "update " << u;
            ++shot;
        }
    }
    EXPECT_EQ(shot, flown.size());
    const json status = api.Handle({{"cmd", "status"}});
    EXPECT_EQ(status["source"]["kind"], "replay");
    // 1500 updates at 18 a second give a duration of 1500 / 18 ≈ 83.33 s.
    EXPECT_NEAR(status["source"]["duration"].get<double>(), 1500.0 / 18, 1e-9);
    // About 4 kB a second of flight: compact enough for hours.
    EXPECT_LT(std::filesystem::file_size(file), 1500u / 18 * 5000);
}

TEST_F(Recordings, AKilledRecorderLosesAtMostTheLastSecond) {
    const std::string path = Path("killed.rec");
    std::string error;
    auto recorder = FlightRecorder::Create(path, &error);
    ASSERT_TRUE(recorder) << error;
    TokenStore tokens;
    // Three whole blocks and five frames of a fourth are written, and the recorder stays open
    // while the file is loaded.
    for (uint64_t u = 0; u < 3 * FlightRecorder::kFramesPerBlock + 5; ++u) {
        tokens.Set(kTokenAirspeed, static_cast<double>(u));
        recorder->Write(u, tokens);
    }
    // The file as a kill would leave it now, the recorder never closed.
    Recording rec;
    std::string warning;
    ASSERT_TRUE(LoadRecording(path, &rec, &error, &warning)) << error;
    // Exactly the three whole blocks load, with no warning, so only the five frames of the
    // unfinished block are lost.
    EXPECT_EQ(rec.frame_count(), 3 * FlightRecorder::kFramesPerBlock);
    EXPECT_EQ(warning, "");
}

TEST_F(Recordings, ACutOrDamagedFilePlaysUpToTheDamage) {
    // 5 × kFramesPerBlock − 1 updates give 5 × kFramesPerBlock frames, so the file is exactly five
    // whole blocks.
    const std::string whole = Bytes(Counted(5 * FlightRecorder::kFramesPerBlock - 1));
    Recording rec;
    std::string error, warning;
    ASSERT_TRUE(LoadRecording(Path("counted.rec"), &rec, &error, &warning));
    ASSERT_EQ(rec.frame_count(), 5 * FlightRecorder::kFramesPerBlock);
    // The header is the magic without its terminating NUL, then one byte, then three bytes for
    // each token in kTokens.
    const size_t header = sizeof kRecordingMagic - 1 + 1 + 3 * std::size(kTokens);
    const size_t block = (whole.size() - header) / 5;  // every block has the same size here

    // A cut at every byte: refused before the first whole block, else the whole blocks play.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const std::string path = Path("cut.rec");
        WriteBytes(path, whole.substr(0, cut));
        rec = Recording{};
        error.clear();
        warning.clear();
        const bool loaded = LoadRecording(path, &rec, &error, &warning);
        // The expected number of whole blocks. A cut at header + 2 × block + 7 leaves two blocks,
        // and the partial third is dropped.
        const size_t blocks = cut < header ? 0 : (cut - header) / block;
        ASSERT_EQ(loaded, blocks > 0) << "cut at " << cut << ": " << error;
        if (!loaded) {
            // A refused file's error must name the file's path.
            EXPECT_NE(error.find(path), std::string::npos);
            continue;
        }
        ASSERT_EQ(rec.frame_count(), blocks * FlightRecorder::kFramesPerBlock) << cut;
        // The last frame's fifth token, the airspeed, must equal that frame's index, which is how
        // Counted wrote it.
        EXPECT_EQ(rec.values[(rec.frame_count() - 1) * rec.tokens.size() + 4],
                  static_cast<double>(rec.frame_count() - 1))
            << "airspeed is the fifth token";
        // A warning appears exactly when the cut falls inside a block. Cuts before the header
        // never reach this line because of the continue above, so cut − header cannot wrap around.
        EXPECT_EQ(warning.empty(), (cut - header) % block == 0) << cut;
    }

    // A flipped byte in the third block: the first two play, and the warning says where.
    std::string damaged = whole;
    // Flips bit 0x10 of a byte 40 bytes into the third block. The load then stops at that block's
    // start, header + 2 × block, which is the offset the warning must name.
    damaged[header + 2 * block + 40] ^= 0x10;
    WriteBytes(Path("damaged.rec"), damaged);
    ASSERT_TRUE(LoadRecording(Path("damaged.rec"), &rec, &error, &warning));
    EXPECT_EQ(rec.frame_count(), 2 * FlightRecorder::kFramesPerBlock);
    EXPECT_NE(warning.find("damaged at byte " + std::to_string(header + 2 * block)),
              std::string::npos)
        << warning;

    // Each refused file and a piece of its expected message: an empty file or a CSV has no magic;
    // the magic followed by too few bytes has a damaged token list; a header alone, or a header
    // followed by a block of 0xff bytes, holds no frame.
    const struct {
        std::string bytes;
        const char* message;
    } refused[] = {
        {"", "is not a panelhost recording"},
        {"time,airspeed\n0,0\n", "is not a panelhost recording"},
        {std::string(kRecordingMagic) + '\0', "token list is damaged"},
        {std::string(kRecordingMagic) + "\x01\x00\x00\x00", "token list is damaged"},
        {whole.substr(0, header), "holds no complete frame"},
        {whole.substr(0, header) + std::string(block, '\xff'), "holds no complete frame (damaged"},
    };
    for (const auto& r : refused) {
        WriteBytes(Path("refused.rec"), r.bytes);
        EXPECT_FALSE(LoadRecording(Path("refused.rec"), &rec, &error, &warning));
        EXPECT_NE(error.find(r.message), std::string::npos) << error;
    }
    // A missing recording fails at start, before any host runs.
    std::string start_error;
    LaunchOptions options;
    options.root = Path("none");
    options.default_modules = false;
    options.source = "replay:" + Path("missing.rec");
    EXPECT_FALSE(StartHost(options, nullptr, &start_error));
    EXPECT_NE(start_error.find("cannot read the recording"), std::string::npos);
}

TEST_F(Recordings, PlayPauseSpeedAndSeek) {
    Recording rec;
    std::string error, warning;
    ASSERT_TRUE(LoadRecording(Counted(180), &rec, &error, &warning));
    TokenStore tokens;
    ReplaySource replay(tokens, std::move(rec));
    // 181 frames at 18 a second give 180 / 18 = 10 s. The first frame is applied as soon as the
    // source is built.
    EXPECT_EQ(tokens.Get(kTokenAirspeed), 0) << "the first frame shows at once";
    EXPECT_EQ(replay.duration(), 10);
    // One update at speed 1 moves exactly one frame.
    const double update = 1.0 / 18;
    replay.Advance(update);
    EXPECT_EQ(tokens.Get(kTokenAirspeed), 1);

    replay.SetPlaying(false);
    replay.Advance(update);
    EXPECT_EQ(tokens.Get(kTokenAirspeed), 1) << "paused";
    replay.SetPlaying(true);

    // Speeds outside 0.25 to 8, and NaN, are refused.
    EXPECT_FALSE(replay.SetSpeed(0.2));
    EXPECT_FALSE(replay.SetSpeed(9));
    EXPECT_FALSE(replay.SetSpeed(std::nan("")));
    ASSERT_TRUE(replay.SetSpeed(8));
    // At speed 8 one update moves eight frames, from 1 to 9.
    replay.Advance(update);
    EXPECT_EQ(tokens.Get(kTokenAirspeed), 9);
    ASSERT_TRUE(replay.SetSpeed(0.25));
    // At 0.25 four updates move one frame, from 9 to 10.
    for (int i = 0; i < 4; ++i) replay.Advance(update);
    EXPECT_EQ(tokens.Get(kTokenAirspeed), 10);

    // Seeking takes seconds: 5 s × 18 = frame 90. A negative time clamps to frame 0, and a huge
    // one clamps to the last frame, 180.
    replay.Seek(5);
    EXPECT_EQ(tokens.Get(kTokenAirspeed), 90);
    replay.Seek(-3);
    EXPECT_EQ(tokens.Get(kTokenAirspeed), 0);
    replay.Seek(1e300);
    EXPECT_EQ(tokens.Get(kTokenAirspeed), 180);
    replay.Advance(update);
    EXPECT_FALSE(replay.playing()) << "the end stops the replay";
    // Play pressed at the end restarts from frame 0, and one update then shows frame 1.
    replay.SetPlaying(true);
    replay.SetSpeed(1);
    replay.Advance(update);
    EXPECT_EQ(tokens.Get(kTokenAirspeed), 1) << "play at the end starts again";
}

TEST_F(Recordings, TheReplayCommand) {
    Counted(90);
    auto h = StartPanel(Path("root"), "replay:" + Path("counted.rec"), "");
    ControlApi api(*h);
    // Speed, seek and pause in one command. The seek to 2 s lands on frame 36, whose airspeed is
    // 36.
    json a = api.Handle({{"cmd", "replay"}, {"speed", 2}, {"seek", 2}, {"playing", false}});
    ASSERT_TRUE(a["ok"]) << a.dump();
    EXPECT_EQ(a["source"]["speed"], 2);
    EXPECT_EQ(a["source"]["position"], 2);
    EXPECT_EQ(a["source"]["playing"], false);
    EXPECT_EQ(h->tokens().Get(kTokenAirspeed), 36);
    // 16 is above the largest speed, 8, so the command is refused with a message giving the range.
    a = api.Handle({{"cmd", "replay"}, {"speed", 16}});
    EXPECT_EQ(a["error"], "field \"speed\" must be a number from 0.25 to 8");

    // The built-in model's commands refuse, naming the source that runs, rather than act on a
    // model that nobody sees; a recorded flight takes no control.
    for (const json& command :
         {json{{"cmd", "sim"}, {"running", false}}, json{{"cmd", "demo"}, {"on", true}},
          json{{"cmd", "control"}, {"name", "flaps"}, {"delta", 1}}}) {
        a = api.Handle(command);
        EXPECT_FALSE(a["ok"]) << command.dump();
        EXPECT_NE(a["error"].get<std::string>().find("replay source"), std::string::npos)
            << a.dump();
    }
    a = api.Handle({{"cmd", "controls"}});
    EXPECT_EQ(a["source"], "replay");
    EXPECT_EQ(a["controls"], json::array()) << "a recorded flight takes no control";

    // A host running the built-in model refuses the replay command and names the option that
    // starts a replay.
    auto model = StartPanel(Path("model"), "model", "");
    ControlApi model_api(*model);
    a = model_api.Handle({{"cmd", "replay"}, {"playing", true}});
    EXPECT_FALSE(a["ok"]);
    EXPECT_NE(a["error"].get<std::string>().find("--source replay:FILE"), std::string::npos);
}

// The files a user names at start: what is not a regular file is refused at once (a FIFO would
// wait at its open for another program, with the stop signals blocked), and the recording being
// replayed is never emptied to record into.
TEST_F(Recordings, NamedFilesThatAreNoRecordingAreRefusedAtOnce) {
    namespace fs = std::filesystem;
    // Counted(36) writes 37 frames. Its bytes are kept to prove below that no start touched the
    // file.
    const std::string recording = Counted(36);
    const std::string before = Bytes(recording);
    // mkfifo creates the FIFO; the folder and the link below are the other files that are not
    // recordings.
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    fs::create_directory(Path("folder"));
    // The link points at the replayed recording, so the check must compare the files behind the
    // paths, not the path text.
    fs::create_symlink(recording, Path("link.rec"));
    struct Case {
        const char* what;
        std::string source, record, config;
        const char* error;
    } cases[] = {
        {"a FIFO to replay", "replay:" + Path("fifo"), "", "", "not a regular file"},
        {"a folder to replay", "replay:" + Path("folder"), "", "", "is a folder"},
        {"a device to replay", "replay:/dev/zero", "", "", "not a regular file"},
        {"a FIFO to record into", "model", Path("fifo"), "", "not a regular file"},
        {"a FIFO as the panel", "model", "", Path("fifo"), "not a regular file"},
        {"a folder as the panel", "model", "", Path("folder"), "is a folder"},
        {"recording over the replay", "replay:" + recording, recording, "",
         "is the recording being replayed"},
        {"...through a link", "replay:" + recording, Path("link.rec"), "",
         "is the recording being replayed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LaunchOptions options;
        options.root = Path("root");
        options.modules = {SKELVAN_PATH, Q4D_PATH};
        options.default_modules = false;
        options.source = c.source;
        options.record = c.record;
        options.config_path = c.config;
        std::string error;
        EXPECT_FALSE(StartHost(options, nullptr, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // Every start above failed without truncating or writing the recording.
    EXPECT_EQ(Bytes(recording), before) << "the replayed recording is whole";
}

// A recording that cannot go on (the file may grow no more) says so in the status, at once.
TEST_F(Recordings, ARecordingThatStopsSaysSo) {
    // The host records into full.rec while the model runs, and the status reports the recording as
    // on.
    auto h = StartPanel(Path("root"), "model", Path("full.rec"));
    ControlApi api(*h);
    EXPECT_EQ(api.Handle({{"cmd", "status"}})["source"]["recording"], true);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit tiny = saved;
    // The file-size limit is set to the file's current size, so the next write that grows the file
    // fails.
    tiny.rlim_cur = static_cast<rlim_t>(std::filesystem::file_size(Path("full.rec")));
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of the signal
    // ending the test process.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 40; ++i) h->Update();
    const std::string said = testing::internal::GetCapturedStderr();
    // The limit and the signal handling are restored right after the updates, before the checks.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    const json source = api.Handle({{"cmd", "status"}})["source"];
    EXPECT_EQ(source["recording"], false);
    EXPECT_NE(source.value("recording_error", "").find("the recording stopped"), std::string::npos)
        << source;
    EXPECT_NE(said.find("the recording stopped"), std::string::npos) << said;
}

// Watching a recorded flight adds nothing to the aircraft's engine hours, however often.
TEST_F(Recordings, ReplaysLeaveTheEngineHoursAsTheyWere) {
    const std::string path = Path("hour.rec");
    {
        TokenStore tokens;
        std::string error;
        auto recorder = FlightRecorder::Create(path, &error);
        ASSERT_TRUE(recorder) << error;
        for (uint64_t u = 0; u <= 36; ++u) {  // the engine clock of a flight one hour in
            tokens.Set(kTokenEngineElapsed, 3600.0 + static_cast<double>(u));
            tokens.Set(kTokenEngineSpeed, 2500);
            recorder->Write(u, tokens);
        }
    }
    const std::string root = Path("root");
    std::filesystem::create_directories(root + "/aircraft");
    // The hours file gets known contents, and after three replays it must still be byte for byte
    // the same.
    WriteBytes(root + "/aircraft/skelvan.uur", "0123 ");
    for (int replay = 0; replay < 3; ++replay) {
        auto h = StartPanel(root, "replay:" + path, "");
        for (int u = 0; u < 40; ++u) h->Update();
        // During a replay the engine-elapsed token reads 0, even though the recording holds 3600 s
        // and more.
        EXPECT_EQ(h->tokens().Get(kTokenEngineElapsed), 0);
    }  // each host killed its gauges at the end, saving the hours
    EXPECT_EQ(Bytes(root + "/aircraft/skelvan.uur"), "0123 ");
}

}  // namespace
}  // namespace host
