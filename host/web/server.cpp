#include "server.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <random>

#include "assets.h"
#include "flightgear_link.h"
#include "host_json.h"
#include "http_framing.h"
#include "lan_access.h"
#include "memory_connection.h"
#include "picture_atlas.h"
#include "png_encoder.h"
#include "render.h"
#include "request_guard.h"
#include "stream_socket.h"
#include "udp_socket.h"

namespace web {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr auto kUpdatePeriod = std::chrono::nanoseconds(1'000'000'000 / host::kUpdatesPerSecond);
// The most updates one step command over HTTP takes: 10 s of flight.
constexpr int kLongestStep = 10 * host::kUpdatesPerSecond;
// A stream gets the status line's data at most this often; display lists go out every update.
constexpr auto kStatusPeriod = std::chrono::milliseconds(250);
// Pictures drawn at once for /render.png; more wait for none and are answered 503.
constexpr int kRendersAtOnce = 2;
// The header by which the stream's route grants an update stream to PanelServer::Answer. It never
// reaches the peer: the library's answer is replaced by the stream.
constexpr const char* kStreamGrant = "X-Panel-Stream-Granted";
// An update stream's answer: its end is the connection's, so it needs neither length nor chunks.
constexpr std::string_view kStreamHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";

// The status as the stream carries it: what the page shows or acts on, in the steps it shows, so
// that an event goes out only when something on the page would change. Counters that move every
// update (updates, host time, datagrams) stay with the status command.
json StreamStatus(json status) {
    for (const char* key : {"ok", "root", "updates", "host_time"}) status.erase(key);
    if (status.contains("sim_time") && status["sim_time"].is_number())
        status["sim_time"] = std::floor(status["sim_time"].get<double>());
    if (json& source = status["source"]; source.is_object()) {
        if (source.contains("packets")) source["heard"] = source["packets"].get<uint64_t>() > 0;
        for (const char* key : {"packets", "dropped", "foreign", "control_lines", "in_port"})
            source.erase(key);
        if (source.contains("packets_per_second"))
            source["packets_per_second"] = std::lround(source["packets_per_second"].get<double>());
        // A playing replay's clock in whole seconds; where it stopped, exactly (its end).
        if (source.contains("position") && source.value("playing", false))
            source["position"] = std::floor(source["position"].get<double>());
    }
    return status;
}

bool StreamGranted(std::string_view answer) {
    const size_t head_end = answer.find("\r\n\r\n");
    const std::string line = std::string("\r\n") + kStreamGrant + ": 1\r\n";
    return head_end != std::string_view::npos &&
           answer.substr(0, head_end + 2).find(line) != std::string_view::npos;
}

void Text(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_content(message + "\n", "text/plain; charset=utf-8");
}

// A whole decimal number within [lo, hi]; false for anything else.
bool ParseInteger(std::string_view s, int64_t lo, int64_t hi, int64_t* out) {
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool ParseNumber(const std::string& s, double* out) {
    if (s.empty() || s.size() > 32) return false;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// A bitmap's entry in its module's list. With a window also the box that holds the window and
// the twin (bitmaps that share one overlay and window): the page cuts consecutive sprites behind
// twins together and composites them only in that box, as the host's renderer does.
json BitmapEntry(const render::Bitmap& b) {
    json entry = {{"id", b.id},
                  {"width", b.width},
                  {"height", b.height},
                  {"keyed", b.keyed != nullptr},
                  {"opaque", b.opaque != nullptr},
                  {"window", b.window != nullptr},
                  {"overlay", b.overlay != nullptr}};
    if (b.window != nullptr) {
        entry["window_box"] = {b.window_x, b.window_y, b.window_width, b.window_height};
        entry["twin"] = b.overlay_twin;
        entry["all_or_nothing"] = b.all_or_nothing;
    }
    return entry;
}

// A bitmap's places in its module's atlas: ["sheet", x, y, width, height] by picture.
json AtlasEntry(const std::array<AtlasPlace, 4>& places) {
    static constexpr const char* kNames[] = {"keyed", "opaque", "window", "overlay"};
    json entry = json::object();
    for (size_t v = 0; v < places.size(); ++v)
        if (places[v].sheet >= 0)
            entry[kNames[v]] = {kNames[places[v].sheet], places[v].x, places[v].y, places[v].width,
                                places[v].height};
    return entry;
}

// The library's accepting thread hands each socket over at once.
struct HandOver : httplib::TaskQueue {
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

bool TakePicture(host::Host& h, host::ControlApi& api, const std::string& instance, uint32_t window,
                 double scale, host::PictureInputs& out, std::string* error) {
    if (instance.empty()) return api.pictures().TakeWindow(window, scale, out, error);
    const host::GaugeInstance* in = h.FindInstance(instance);
    if (in == nullptr) {
        *error = "no instance " + instance;
        return false;
    }
    return api.pictures().TakeInstance(*in, scale, out, error);
}

// A render command over /api: the answer is the control API's own, as JSON.
bool IsRenderCommand(const json& command) {
    if (!command.is_object()) return false;
    const auto cmd = command.find("cmd");
    return cmd != command.end() && cmd->is_string() && cmd->get<std::string>() == "render";
}

}  // namespace

// The HTTP library parses, routes and answers; the connections are ours: each accepted socket is
// handed to them, and a worker answers a whole request from memory.
class PanelServer::Http : public httplib::Server {
public:
    explicit Http(Connections& connections) : connections_(connections) {}
    // False when the request was not HTTP or not whole; the connection then closes.
    bool Answer(httplib::Stream& stream, bool& close) {
        return process_request(stream, false, close, nullptr);
    }
    // The library listens with a backlog of 5: a hundred viewers arriving at once need more.
    void LongerBacklog() {
        if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
    }

private:
    bool process_and_close_socket(socket_t sock) override {
        connections_.Adopt(sock);
        return true;
    }
    Connections& connections_;
};

PanelServer::PanelServer(std::unique_ptr<host::Host> host, ServeOptions options)
    : host_(std::move(host)),
      options_(std::move(options)),
      connections_(std::make_unique<Connections>(
          ConnectionLimits{.max_body = options_.max_body,
                           .max_connections = options_.max_connections,
                           .max_viewers = options_.max_streams,
                           .viewer_backlog = options_.stream_backlog,
                           .request_timeout = options_.request_timeout,
                           .write_timeout = options_.write_timeout},
          [this](Connections::Exchange& exchange) { Answer(exchange); })),
      server_(std::make_unique<Http>(*connections_)),
      host_thread_(kUpdatePeriod) {
    // FlightGear's datagrams pace the updates: each is drawn as it arrives.
    link_ = dynamic_cast<const host::FlightGearLink*>(&host_->source());
    if (link_ != nullptr) host_thread_.FollowData();
    guard_.loopback = IsLoopbackName(options_.bind);
    if (!guard_.loopback && !options_.token_waived)
        guard_.token = options_.token.empty() ? RandomToken() : options_.token;
    else if (!options_.token.empty())
        guard_.token = options_.token;
    // Appended, not "\"" + ...: GCC 12 at -O3 warns of an overlap in that operator+ (-Wrestrict).
    etag_ = "\"";
    etag_ += RandomToken().substr(0, 12);
    etag_ += '"';
    for (const auto& m : host_->modules()) module_names_.push_back(m->name());
    Routes();
}

PanelServer::~PanelServer() {
    Stop();
    if (host_runner_.joinable()) host_runner_.join();
    if (packet_watcher_.joinable()) packet_watcher_.join();
    if (sheet_maker_.joinable()) sheet_maker_.join();
}

bool PanelServer::Bind(std::string* error) {
    if (options_.port < 0 || options_.port > 65535) {
        *error = "port must be from 0 to 65535";
        return false;
    }
    if (options_.port == 0) {
        port_ = server_->bind_to_any_port(options_.bind);
        if (port_ <= 0) {
            *error = "cannot listen on " + options_.bind + ": " +
                     platform::WhyNotListening(options_.bind, 0);
            return false;
        }
    } else if (!server_->bind_to_port(options_.bind, options_.port)) {
        *error = "cannot listen on " + options_.bind + " port " + std::to_string(options_.port) +
                 ": " + platform::WhyNotListening(options_.bind, options_.port);
        return false;
    } else {
        port_ = options_.port;
    }
    server_->LongerBacklog();
    return true;
}

std::string PanelServer::Url() const {
    std::string name = options_.bind;
    if (name == "0.0.0.0" || name == "::" || name.empty()) name = platform::MachineName();
    if (name.find(':') != std::string::npos && platform::IsNumericAddress(name))
        name = "[" + name + "]";
    std::string url = "http://" + name + ":" + std::to_string(port_) + "/";
    if (!guard_.token.empty()) url += "?token=" + guard_.token;
    return url;
}

void PanelServer::Run() {
    if (host_thread_.stopped()) return;
    connections_->Start();
    host_runner_ = std::thread([this] { HostLoop(); });
    if (link_ != nullptr) packet_watcher_ = std::thread([this] { WatchPackets(); });
    sheet_maker_ = std::thread([this] { MakeSheets(); });
    server_->listen_after_bind();
    listening_done_ = true;
    Stop();
    host_runner_.join();
    if (packet_watcher_.joinable()) packet_watcher_.join();
    if (sheet_maker_.joinable()) sheet_maker_.join();
    connections_->Join();
}

// Wakes the host thread as a datagram arrives, then lets its update take it before looking again.
void PanelServer::WatchPackets() {
    while (!host_thread_.stopped()) {
        const uint64_t seen = host_thread_.updates();
        if (!link_->WaitForDatagram(100)) continue;
        host_thread_.Wake();
        host_thread_.WaitForUpdate(seen, Clock::now() + 4 * kUpdatePeriod);
    }
}

void PanelServer::Stop() {
    host_thread_.Stop();
    connections_->Stop();
    server_->stop();
}

bool PanelServer::OnHost(const std::function<void(host::Host&, host::ControlApi&)>& work) {
    if (in_memory_) {
        // As the host thread runs a batch of work: an exception ends the work, and what it
        // changed is published after it.
        try {
            work(*host_, *api_);
        } catch (...) {}
        Publish(true);
        return true;
    }
    return host_thread_.Run([&] { work(*host_, *api_); });
}

void PanelServer::HostLoop() {
    Publish(true);
    host_thread_.Loop(
        [this] {
            host_->Update();
            Publish(status_due_ || Clock::now() - status_made_ >= kStatusPeriod);
        },
        // A command may have changed the picture or the status: both go with the next update
        // (the next datagram's, when the updates follow FlightGear's).
        [this] { status_due_ = true; });
    // Pictures being drawn from the gauges' records end before the modules go.
    while (renders_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Gauges killed in order ("Flydat" saves the engine hours), modules unloaded, on this thread.
    host_->Shutdown();
    // A stop that came before the server was listening finds nothing to stop: repeat it.
    while (!listening_done_) {
        server_->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Encodes what changed once, for every stream. The status is made at most four times a second
// (and after a command): it is a whole control API answer. Only its fields that changed go out.
void PanelServer::Publish(bool status_due) {
    host::PanelPictures& pictures = api_->pictures();
    pictures.Refresh();
    json status;
    if (status_due) {
        status = StreamStatus(api_->Handle({{"cmd", "status"}}));
        status["rate"] = host_thread_.rate();
        status["failures"] = host_->failures().keys();
        status_made_ = Clock::now();
        status_due_ = false;
    }
    std::string text;
    encoder_.Encode(*host_, pictures, status_due ? &status : nullptr, text);
    // Queued for every viewer at once. A new viewer's first event is made on this thread too
    // (RouteEvents), so it misses no event and sees none twice.
    if (!text.empty())
        connections_->Broadcast(std::make_shared<const std::string>(std::move(text)));
}

void PanelServer::Answer(Connections::Exchange& exchange) {
    MemoryConnection stream(exchange.request, exchange.answer, exchange.remote_ip,
                            exchange.remote_port);
    bool close = false;
    if (!server_->Answer(stream, close)) close = true;
    exchange.close = close;
    if (StreamGranted(exchange.answer)) StartStream(exchange);
}

// The update stream outlives its request, so the HTTP library does not answer it: its route only
// grants it (it passed the guard), and the connection becomes a viewer here, with the exchange in
// hand.
void PanelServer::StartStream(Connections::Exchange& exchange) {
    exchange.answer.clear();
    const auto viewer = connections_->ClaimViewer(exchange);
    if (!viewer) {
        exchange.answer = CannedAnswer(503, "too many update streams open");
        exchange.close = true;
        return;
    }
    // The first event is made on the host thread between two updates' events: the viewer misses
    // none and sees none twice.
    const bool started = OnHost([&](host::Host&, host::ControlApi&) {
        std::string first(kStreamHead), all;
        encoder_.Snapshot(all);
        first += all;
        connections_->StartViewer(viewer, std::make_shared<const std::string>(std::move(first)));
    });
    if (!started) {
        connections_->CancelViewer(exchange);
        exchange.answer = CannedAnswer(503, "the panel is shutting down");
        exchange.close = true;
    }
}

void PanelServer::Routes() {
    api_ = std::make_unique<host::ControlApi>(*host_);
    httplib::Server& svr = *server_;
    svr.new_task_queue = [] { return new HandOver; };
    // The library's default adds SO_REUSEPORT, which lets a second server share the port and
    // split the requests between two simulations: the port must be this panel's alone. On Windows
    // SO_REUSEADDR itself would let another program bind the same port and take the requests:
    // there the port is held exclusively.
    svr.set_socket_options([](socket_t sock) {
#if defined(_WIN32)
        const BOOL yes = TRUE;
        setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
                   sizeof yes);
#else
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
    });
    svr.set_payload_max_length(options_.max_body);
    svr.set_keep_alive_max_count(100);
    svr.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                             {"X-Frame-Options", "DENY"},
                             {"Referrer-Policy", "no-referrer"}});
    GuardRequests();
    RouteAssets();
    RouteApi();
    RouteBitmaps();
    RouteRender();
    RouteQr();
    RouteEvents();
}

// What every request passes first: this machine's names on the loopback address, the same site,
// the access token; and plain-text answers for errors.
void PanelServer::GuardRequests() {
    httplib::Server& svr = *server_;
    svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        using R = httplib::Server::HandlerResponse;
        if (const std::optional<GuardRefusal> refusal = CheckRequest(req, guard_)) {
            Text(res, refusal->status, refusal->message);
            return R::Handled;
        }
        return R::Unhandled;
    });
    svr.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        switch (res.status) {
            case 404:
                Text(res, 404, "not found");
                break;
            case 413:
                Text(res, 413, "request too large");
                break;
            case 400:
                Text(res, 400, "bad request");
                break;
            default:
                Text(res, res.status, "error " + std::to_string(res.status));
                break;
        }
    });
    svr.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                 std::exception_ptr) { Text(res, 500, "internal error"); });
}

void PanelServer::RouteAssets() {
    httplib::Server& svr = *server_;
    // The page's own assets, and nothing else from any path.
    for (size_t i = 0; i < kAssetCount; ++i) {
        const Asset& a = kAssets[i];
        const std::string path = std::string(a.path) == "/index.html" ? "/" : a.path;
        const bool page = path == "/";
        svr.Get(path, [this, a, page](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Cache-Control", "no-cache");
            if (page) PreloadPictures(req, res);
            res.set_header(
                "Content-Security-Policy",
                "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
                "connect-src 'self'; frame-ancestors 'none'");
            res.set_content(reinterpret_cast<const char*>(a.bytes), a.size, a.content_type);
        });
    }

    svr.Get("/favicon.ico",
            [](const httplib::Request&, httplib::Response& res) { res.status = 204; });

    // The web app manifest, for "Add to Home Screen": the panel full screen and landscape, started
    // from the address with the token (the home screen's copy of the page keeps nothing else). It
    // carries the token, so it is served only to those who have it.
    svr.Get("/manifest.webmanifest", [this](const httplib::Request&, httplib::Response& res) {
        const json manifest = {
            {"name", "Skelvan panel"},
            {"short_name", "Skelvan"},
            {"description", "The live instrument panel of the Skelvan ultralight"},
            {"start_url", guard_.token.empty() ? "/" : "/?token=" + guard_.token},
            {"scope", "/"},
            {"display", "fullscreen"},
            {"orientation", "landscape"},
            {"background_color", "#1b1d1f"},
            {"theme_color", "#1b1d1f"},
            {"icons",
             json::array({{{"src", "/icon-192.png"}, {"sizes", "192x192"}, {"type", "image/png"}},
                          {{"src", "/icon-512.png"}, {"sizes", "512x512"}, {"type", "image/png"}},
                          {{"src", "/icon-512.png"},
                           {"sizes", "512x512"},
                           {"type", "image/png"},
                           {"purpose", "maskable"}}})}};
        res.set_header("Cache-Control", "no-store");
        res.set_content(manifest.dump(), "application/manifest+json");
    });
}

// The whole page asks first for each module's catalog and its main sheet of pictures (assets.js),
// once its scripts have run and the update stream has named the modules. Named in the page's own
// answer, they are asked for beside the scripts. A pop-out may show one module's gauges alone: it
// asks for its own.
void PanelServer::PreloadPictures(const httplib::Request& req, httplib::Response& res) const {
    if (req.has_param("instance") || req.has_param("window")) return;
    // As the page's fetches name them: its token, if its address has one, URI-encoded.
    std::string token;
    if (req.has_param("token")) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        for (const unsigned char c : req.get_param_value("token")) {
            if (std::isalnum(c) || std::strchr("-_.!~*'()", c) != nullptr) {
                token += static_cast<char>(c);
            } else {
                token += '%';
                token += kHex[c >> 4];
                token += kHex[c & 15];
            }
        }
        token = "?token=" + token;
    }
    std::string links;
    for (const std::string& m : module_names_) {
        for (const std::string& path : {"/bitmaps/" + m + ".json", "/atlas/" + m + "/keyed.png"}) {
            if (!links.empty()) links += ", ";
            links += "<" + path + token + ">; rel=preload; as=fetch; crossorigin";
        }
    }
    if (!links.empty()) res.set_header("Link", links);
}

// The control API: one command a request, run on the host thread.
void PanelServer::RouteApi() {
    httplib::Server& svr = *server_;
    svr.Post("/api", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string type = req.get_header_value("Content-Type");
        if (type.rfind("application/json", 0) != 0) {
            Text(res, 415, "the control API takes Content-Type: application/json");
            return;
        }
        std::string answer;
        bool ok = false;
        std::string error;
        const std::optional<json> parsed = host::ParseJson(req.body, &error);
        if (!parsed) {
            res.status = 400;
            res.set_content(host::JsonText({{"ok", false}, {"error", error}}), "application/json");
            return;
        }
        const json& command = *parsed;
        if (IsRenderCommand(command)) return ApiRender(command, res);
        // Every viewer's panel stands still while the host steps: a live panel takes steps of a
        // few seconds at most (the console and scenario files take more).
        if (command.is_object() && command.value("cmd", json()) == "step" &&
            command.contains("updates") && command["updates"].is_number() &&
            !(command["updates"].get<double>() <= kLongestStep)) {
            res.status = 400;
            res.set_content(
                host::JsonText({{"ok", false},
                                {"error",
                                 "field \"updates\": a live panel steps at "
                                 "most " +
                                     std::to_string(kLongestStep) + " updates at a time"}}),
                "application/json");
            return;
        }
        const bool ran = OnHost([&](host::Host&, host::ControlApi& api) {
            const json a = api.Handle(command);
            ok = a.value("ok", false);
            answer = a.dump(-1, ' ', false, json::error_handler_t::replace);
        });
        if (!ran) {
            Text(res, 503, "the panel is shutting down");
            return;
        }
        res.status = ok ? 200 : 400;
        res.set_header("Cache-Control", "no-store");
        res.set_content(answer, "application/json");
    });
    svr.Get("/api", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Allow", "POST");
        Text(res, 405, "the control API takes POST");
    });
}

// The render command over /api is drawn as /render.png is: the host thread takes the picture's
// inputs, bounded as those of /render.png, and this thread draws, encodes and writes it. The
// answer is the control API's own.
void PanelServer::ApiRender(const json& command, httplib::Response& res) {
    host::RenderJob job;
    json answer;
    int status = 400;
    bool taken = false;
    const bool ran = OnHost([&](host::Host&, host::ControlApi& api) {
        answer = api.TakeRender(command, job);
        if (!answer.value("ok", false)) return;
        std::string error;
        taken = ClaimRender(job.picture, &status, &error);
        if (!taken) answer = {{"ok", false}, {"error", error}};
    });
    if (!ran) return Text(res, 503, "the panel is shutting down");
    if (taken) {
        const RenderSlot slot{renders_};
        answer = host::ControlApi::DrawRender(job);
    } else if (!answer.is_object() || answer.value("ok", false)) {
        answer = {{"ok", false}, {"error", "the picture could not be taken"}};
    }
    const bool ok = answer.value("ok", false);
    res.status = ok ? 200 : taken ? 400 : status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(answer.dump(-1, ' ', false, json::error_handler_t::replace),
                    "application/json");
}

namespace {
constexpr const char* kSheets[] = {"keyed", "opaque", "window", "overlay"};
}

// A sheet's PNG: made once (one at a time: a page asking for a sheet that is being made waits for
// it), then kept. Empty for a sheet with nothing on it; null when the host has stopped.
std::shared_ptr<const std::string> PanelServer::Sheet(const std::string& module,
                                                      const std::string& variant) {
    const std::string key = "atlas/" + module + "/" + variant;
    const auto cached = [&]() -> std::shared_ptr<const std::string> {
        std::lock_guard lock(png_mutex_);
        auto it = png_cache_.find(key);
        return it != png_cache_.end() ? it->second : nullptr;
    };
    if (auto png = cached()) return png;
    std::lock_guard making(sheet_mutex_);
    if (auto png = cached()) return png;
    const int sheet = static_cast<int>(std::find(std::begin(kSheets), std::end(kSheets), variant) -
                                       std::begin(kSheets));
    render::Image atlas;
    bool drawn = false, known = false;
    const bool ran = OnHost([&](host::Host& h, host::ControlApi& api) {
        if (const host::LoadedModule* m = h.FindModule(module)) {
            known = true;
            const render::ModuleBitmaps& bitmaps = api.pictures().Bitmaps(*m);
            drawn = DrawAtlas(bitmaps, PackAtlas(bitmaps), sheet, atlas);
        }
    });
    if (!ran) return nullptr;
    // Encoded here, not on the host thread: the updates go on meanwhile.
    std::string bytes;
    if (drawn && !EncodeSheetPng(atlas, bytes)) bytes.clear();
    auto png = std::make_shared<const std::string>(std::move(bytes));
    if (known) {  // a name that is no module is not kept
        std::lock_guard lock(png_mutex_);
        png_cache_.emplace(key, png);
    }
    return png;
}

// Every module's sheets, made as the server starts: a page that opens then finds them ready.
void PanelServer::MakeSheets() {
    std::vector<std::string> modules;
    if (!OnHost([&](host::Host& h, host::ControlApi&) {
            for (const auto& m : h.modules()) modules.push_back(m->name());
        }))
        return;
    for (const std::string& module : modules)
        for (const char* variant : kSheets) {
            if (host_thread_.stopped() || !Sheet(module, variant)) return;
        }
}

void PanelServer::RouteBitmaps() {
    httplib::Server& svr = *server_;
    // A module's bitmaps: which exist, each picture's place in the module's atlas, and each
    // picture as PNG, alone or all of them in the atlas. They do not change while the host runs:
    // the one ETag of this run validates them all.
    svr.Get(R"(/bitmaps/([A-Za-z0-9_]{1,64})\.json)",
            [this](const httplib::Request& req, httplib::Response& res) {
                const std::string module = req.matches[1];
                if (req.get_header_value("If-None-Match") == etag_) {
                    res.status = 304;
                    return;
                }
                json list;
                bool found = false;
                OnHost([&](host::Host& h, host::ControlApi& api) {
                    const host::LoadedModule* m = h.FindModule(module);
                    if (m == nullptr) return;
                    found = true;
                    list = json::array();
                    const render::ModuleBitmaps& bitmaps = api.pictures().Bitmaps(*m);
                    const AtlasLayout atlas = PackAtlas(bitmaps);
                    for (size_t i = 0; i < bitmaps.All().size(); ++i) {
                        json entry = BitmapEntry(bitmaps.All()[i]);
                        if (!atlas.empty()) entry["atlas"] = AtlasEntry(atlas.places[i]);
                        list.push_back(std::move(entry));
                    }
                });
                if (!found) return Text(res, 404, "no module " + module);
                res.set_header("Cache-Control", "no-cache");
                res.set_header("ETag", etag_);
                res.set_content(host::JsonText(list), "application/json");
            });
    // A module's pictures of one variant in one PNG, at the places its catalog gives; 404 for a
    // sheet with nothing on it (or too much: the page then fetches the pictures one by one).
    svr.Get(R"(/atlas/([A-Za-z0-9_]{1,64})/(keyed|opaque|window|overlay)\.png)",
            [this](const httplib::Request& req, httplib::Response& res) {
                const std::string module = req.matches[1], variant = req.matches[2];
                if (req.get_header_value("If-None-Match") == etag_) {
                    res.status = 304;
                    return;
                }
                const std::shared_ptr<const std::string> png = Sheet(module, variant);
                if (!png || png->empty())
                    return Text(res, 404, "no " + variant + " atlas for " + module);
                res.set_header("Cache-Control", "no-cache");
                res.set_header("ETag", etag_);
                res.set_content(*png, "image/png");
            });
    svr.Get(R"(/bitmap/([A-Za-z0-9_]{1,64})/(-?[0-9]{1,11})/(keyed|opaque|window|overlay)\.png)",
            [this](const httplib::Request& req, httplib::Response& res) {
                const std::string module = req.matches[1], variant = req.matches[3];
                int64_t id = 0;
                if (!ParseInteger(req.matches[2].str(), INT32_MIN, INT32_MAX, &id))
                    return Text(res, 404, "no such bitmap");
                const std::string key = module + "/" + std::to_string(id) + "/" + variant;
                if (req.get_header_value("If-None-Match") == etag_) {
                    res.status = 304;
                    return;
                }
                std::shared_ptr<const std::string> png;
                {
                    std::lock_guard lock(png_mutex_);
                    if (auto it = png_cache_.find(key); it != png_cache_.end()) png = it->second;
                }
                if (!png) {
                    const render::BitmapVariant v =
                        variant == "keyed"    ? render::BitmapVariant::kKeyed
                        : variant == "opaque" ? render::BitmapVariant::kOpaque
                        : variant == "window" ? render::BitmapVariant::kWindow
                                              : render::BitmapVariant::kOverlay;
                    std::vector<unsigned char> bytes;
                    bool encoded = false;
                    OnHost([&](host::Host& h, host::ControlApi& api) {
                        if (const host::LoadedModule* m = h.FindModule(module))
                            encoded = api.pictures().Bitmaps(*m).EncodePng(static_cast<int32_t>(id),
                                                                           v, bytes);
                    });
                    if (!encoded) return Text(res, 404, "no such bitmap");
                    png = std::make_shared<const std::string>(bytes.begin(), bytes.end());
                    std::lock_guard lock(png_mutex_);
                    png_cache_.emplace(key, png);
                }
                res.set_header("Cache-Control", "no-cache");
                res.set_header("ETag", etag_);
                res.set_content(*png, "image/png");
            });
}

// On the host thread, after a picture's inputs are taken: whether it may be drawn now. A picture
// beyond the pixel cap is refused (413), and so is one while others are drawn (503).
bool PanelServer::ClaimRender(const host::PictureInputs& picture, int* status, std::string* error) {
    if (picture.pixels > options_.max_render_pixels) {
        *error = "the picture would be " + std::to_string(picture.width) + " x " +
                 std::to_string(picture.height) + " pixels; at most " +
                 std::to_string(options_.max_render_pixels / 1000000) +
                 " megapixels: ask for a smaller scale";
        *status = 413;
        return false;
    }
    if (renders_.load() >= kRendersAtOnce) {
        *error = "other pictures are being drawn: try again";
        *status = 503;
        return false;
    }
    ++renders_;  // on the host thread: the shutdown waits for it
    return true;
}

void PanelServer::RouteRender() {
    httplib::Server& svr = *server_;
    // A Cairo picture of a window or an instance, as the render command makes it. The host thread
    // only copies the states; the drawing is this thread's, so the host keeps its rate.
    svr.Get("/render.png", [this](const httplib::Request& req, httplib::Response& res) {
        if (!render::DrawsPictures())
            return Text(res, 501,
                        "/render.png is not in this build (no Cairo); the page draws the panel "
                        "itself");
        double scale = 1;
        if (req.has_param("scale") && (!ParseNumber(req.get_param_value("scale"), &scale) ||
                                       !(scale > 0 && scale <= render::kMaxScale)))
            return Text(res, 400, "scale must be a number above 0 and at most 16");
        int64_t window = host::kMainPanelWindow;
        if (req.has_param("window") &&
            !ParseInteger(req.get_param_value("window"), 0, UINT32_MAX, &window))
            return Text(res, 400, "window must be a window id");
        const std::string instance = req.get_param_value("instance");
        host::PictureInputs inputs;
        std::string error;
        int status = 400;
        bool taken = false;
        OnHost([&](host::Host& h, host::ControlApi& api) {
            taken = TakePicture(h, api, instance, static_cast<uint32_t>(window), scale, inputs,
                                &error) &&
                    ClaimRender(inputs, &status, &error);
        });
        if (!taken) return Text(res, status, error.empty() ? "no picture" : error);
        std::vector<unsigned char> png;
        {
            const RenderSlot slot{renders_};
            render::Image image;
            if (host::DrawPicture(inputs, image, &error) && !render::EncodePng(image, png))
                error = "the picture could not be encoded";
        }
        if (png.empty()) return Text(res, 400, error.empty() ? "no picture" : error);
        res.set_header("Cache-Control", "no-store");
        res.set_content(reinterpret_cast<const char*>(png.data()), png.size(), "image/png");
    });
}

void PanelServer::RouteQr() {
    httplib::Server& svr = *server_;
    // An address as a QR code, for the page's Screens menu (behind the token like the pictures).
    svr.Get("/qr.svg", [](const httplib::Request& req, httplib::Response& res) {
        const std::string text = req.get_param_value("text");
        if (text.empty() || text.size() > 1024)
            return Text(res, 400, "text must be 1 to 1024 bytes");
        const std::string svg = QrSvg(text);
        if (svg.empty()) return Text(res, 400, "the text does not fit a QR code");
        res.set_header("Cache-Control", "no-store");
        res.set_content(svg, "image/svg+xml");
    });
}

void PanelServer::RouteEvents() {
    httplib::Server& svr = *server_;
    // The update stream: the first event carries everything, later ones what changed.
    // Granted here, started by StartStream. A HEAD asks for the head alone: no stream, no place.
    svr.Get("/events", [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        if (req.method == "HEAD") return res.set_content("", "text/event-stream");
        res.set_header(kStreamGrant, "1");
    });
}

// ---- Requests without a socket
// -------------------------------------------------------------------

std::string PanelServer::AnswerBytes(std::string_view bytes) {
    if (!in_memory_) {
        in_memory_ = true;
        Publish(true);  // as HostLoop starts
    }
    // One of the host thread's periods: an update and what it changed, for the streams.
    host_->Update();
    Publish(Clock::now() - status_made_ >= kStatusPeriod);
    std::string written;
    MemoryConnection connection(bytes, written);
    // As many requests as a kept-alive connection takes. A granted stream is answered with its
    // head alone: the fuzzer is no viewer.
    for (int n = 0; n < 100 && !connection.drained(); ++n) {
        bool close = false;
        if (!server_->Answer(connection, close) || close) break;
    }
    return written;
}

}  // namespace web
