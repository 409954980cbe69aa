#include "server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <future>
#include <random>

#include "assets.h"
#include "host_json.h"
#include "png_encoder.h"

namespace web {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr auto kUpdatePeriod =
    std::chrono::nanoseconds(1'000'000'000 / host::Host::kUpdatesPerSecond);
// A stream gets the status line's data at most this often; display lists go out every update.
constexpr auto kStatusPeriod = std::chrono::milliseconds(250);
// A stream that has nothing to say sends a comment this often, so that a dead peer is noticed.
constexpr auto kKeepAlive = std::chrono::seconds(10);

void Text(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_content(message + "\n", "text/plain; charset=utf-8");
}

std::string RandomToken() {
    std::random_device random;
    std::string token;
    char hex[9];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(random()));
        token += hex;
    }
    return token;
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

}  // namespace

bool IsLoopbackName(std::string_view name) {
    if (name == "localhost") return true;
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (name.size() >= INET6_ADDRSTRLEN) return false;
    const std::string text(name);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;  // 127.0.0.0/8
    in6_addr v6{};
    return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool IsAddress(std::string_view text) {
    if (text.size() >= INET6_ADDRSTRLEN) return false;
    const std::string s(text);
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, s.c_str(), address) == 1 ||
           inet_pton(AF_INET6, s.c_str(), address) == 1;
}

std::string HostNameOf(std::string_view value) {
    if (const size_t scheme = value.find("://"); scheme != std::string_view::npos)
        value.remove_prefix(scheme + 3);
    if (const size_t slash = value.find('/'); slash != std::string_view::npos)
        value = value.substr(0, slash);
    std::string_view name = value;
    if (!value.empty() && value.front() == '[') {
        const size_t close = value.find(']');
        name = close == std::string_view::npos ? value : value.substr(0, close + 1);
    } else if (const size_t colon = value.rfind(':'); colon != std::string_view::npos) {
        name = value.substr(0, colon);
    }
    std::string out(name);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string AuthorityOf(std::string_view value) {
    if (const size_t scheme = value.find("://"); scheme != std::string_view::npos)
        value.remove_prefix(scheme + 3);
    if (const size_t slash = value.find('/'); slash != std::string_view::npos)
        value = value.substr(0, slash);
    std::string out(value);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool SameSecret(std::string_view a, std::string_view b) {
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (size_t i = 0; i < a.size(); ++i)
        diff |=
            static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(i < b.size() ? b[i] : 0);
    return diff == 0;
}

// The events the host thread made, shared by every stream: the latest kBacklog of them, and the
// whole picture for a stream's first event, made when a stream asks for it.
struct PanelServer::Published {
    static constexpr uint64_t kBacklog = 36;  // two seconds of updates
    uint64_t sequence = 0;                    // the number of the latest event
    std::array<std::shared_ptr<const std::string>, kBacklog> events;  // event q at q % kBacklog
    std::shared_ptr<const std::string> snapshot;  // everything, as of event snapshot_sequence
    uint64_t snapshot_sequence = 0;
    bool snapshot_wanted = false;
    bool closed = false;
};

// What one stream has sent so far.
struct PanelServer::Stream {
    bool started = false;
    uint64_t sequence = 0;                                     // the last event sent
    std::vector<std::shared_ptr<const std::string>> outgoing;  // reused: no allocation per update
};

PanelServer::PanelServer(std::unique_ptr<host::Host> host, ServeOptions options)
    : host_(std::move(host)),
      options_(std::move(options)),
      server_(std::make_unique<httplib::Server>()),
      published_(std::make_unique<Published>()) {
    loopback_ = IsLoopbackName(options_.bind);
    if (!loopback_ && !options_.token_waived)
        token_ = options_.token.empty() ? RandomToken() : options_.token;
    else if (!options_.token.empty())
        token_ = options_.token;
    // Appended, not "\"" + ...: GCC 12 at -O3 warns of an overlap in that operator+ (-Wrestrict).
    etag_ = "\"";
    etag_ += RandomToken().substr(0, 12);
    etag_ += '"';
    Routes();
}

PanelServer::~PanelServer() {
    Stop();
    if (host_thread_.joinable()) host_thread_.join();
}

bool PanelServer::Bind(std::string* error) {
    if (options_.port < 0 || options_.port > 65535) {
        *error = "port must be from 0 to 65535";
        return false;
    }
    if (options_.port == 0) {
        port_ = server_->bind_to_any_port(options_.bind);
        if (port_ <= 0) {
            *error = "cannot listen on " + options_.bind;
            return false;
        }
    } else if (!server_->bind_to_port(options_.bind, options_.port)) {
        *error = "cannot listen on " + options_.bind + " port " + std::to_string(options_.port) +
                 " (in use, or not an address of this machine)";
        return false;
    } else {
        port_ = options_.port;
    }
    return true;
}

std::string PanelServer::Url() const {
    std::string name = options_.bind;
    if (name == "0.0.0.0" || name == "::" || name.empty()) {
        char host_name[256] = {};
        name = gethostname(host_name, sizeof host_name - 1) == 0 && host_name[0] != '\0'
                   ? host_name
                   : "localhost";
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, name.c_str(), &v6) == 1) name = "[" + name + "]";
    std::string url = "http://" + name + ":" + std::to_string(port_) + "/";
    if (!token_.empty()) url += "?token=" + token_;
    return url;
}

void PanelServer::Run() {
    {
        std::lock_guard lock(tasks_mutex_);
        if (stopping_) return;
    }
    host_thread_ = std::thread([this] { HostLoop(); });
    server_->listen_after_bind();
    listening_done_ = true;
    Stop();
    host_thread_.join();
}

void PanelServer::Stop() {
    {
        std::lock_guard lock(tasks_mutex_);
        stopping_ = true;
    }
    tasks_cv_.notify_all();
    {
        std::lock_guard lock(published_mutex_);
        published_->closed = true;
    }
    published_cv_.notify_all();
    server_->stop();
}

bool PanelServer::OnHost(const std::function<void(host::Host&, host::ControlApi&)>& work) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    {
        std::lock_guard lock(tasks_mutex_);
        if (!accepting_) return false;
        tasks_.push_back([&] {
            // Whatever happens, the waiting request thread is released and the host thread lives.
            try {
                work(*host_, *api_);
            } catch (...) {}
            done.set_value();
        });
    }
    tasks_cv_.notify_all();
    finished.wait();
    return true;
}

void PanelServer::HostLoop() {
    auto next = Clock::now();
    std::deque<Clock::time_point> recent;  // times of the updates in the last second
    Publish(true);
    for (;;) {
        std::deque<std::function<void()>> work;
        {
            std::unique_lock lock(tasks_mutex_);
            tasks_cv_.wait_until(lock, next, [&] { return stopping_ || !tasks_.empty(); });
            work.swap(tasks_);
            if (stopping_) accepting_ = false;  // what is queued still runs, nothing more comes
        }
        for (auto& task : work) task();
        if (!work.empty()) Publish(true);  // a command may have changed the picture or the status
        {
            std::lock_guard lock(tasks_mutex_);
            if (stopping_ && tasks_.empty()) break;
        }
        const auto now = Clock::now();
        if (now < next) continue;
        host_->Update();
        next += kUpdatePeriod;
        if (now - next > std::chrono::milliseconds(500))
            next = now + kUpdatePeriod;  // fell behind: no burst
        recent.push_back(now);
        while (!recent.empty() && now - recent.front() > std::chrono::seconds(1))
            recent.pop_front();
        rate_.store(static_cast<double>(recent.size()));
        Publish(now - status_made_ >= kStatusPeriod);
    }
    // Gauges killed in order ("Flydat" saves the engine hours), modules unloaded, on this thread.
    host_->Shutdown();
    // A stop that came before the server was listening finds nothing to stop: repeat it.
    while (!listening_done_) {
        server_->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Encodes what changed once, for every stream. The status is made at most four times a second
// (and after a command): it is a whole control API answer.
void PanelServer::Publish(bool status_due) {
    host::PanelPictures& pictures = api_->pictures();
    pictures.Refresh();
    json status;
    if (status_due) {
        status = api_->Handle({{"cmd", "status"}});
        status.erase("ok");
        status.erase("root");
        status["rate"] = rate_.load();
        status["failures"] = host_->failures().keys();
        status["throttle"] = host_->tokens().Get(host::kTokenThrottle);
        status["flaps"] = host_->tokens().Get(host::kTokenFlapHandle);
        status["trim"] = host_->tokens().Get(host::kTokenTrim);
        status["units"] = host_->tokens().Get(host::kTokenUnits);
        status_made_ = Clock::now();
    }
    std::string text;
    encoder_.Encode(*host_, pictures, status_due ? &status : nullptr, text);
    std::shared_ptr<const std::string> event;
    if (!text.empty()) event = std::make_shared<const std::string>(std::move(text));
    bool wanted;
    {
        std::lock_guard lock(published_mutex_);
        wanted = published_->snapshot_wanted;
    }
    std::shared_ptr<const std::string> snapshot;
    if (wanted) {
        std::string all;
        encoder_.Snapshot(all);
        snapshot = std::make_shared<const std::string>(std::move(all));
    }
    {
        std::lock_guard lock(published_mutex_);
        Published& p = *published_;
        if (event) {
            ++p.sequence;
            p.events[p.sequence % Published::kBacklog] = std::move(event);
        }
        if (snapshot) {
            p.snapshot = std::move(snapshot);
            p.snapshot_sequence = p.sequence;
            p.snapshot_wanted = false;
        }
    }
    published_cv_.notify_all();
}

// The events a stream is due, oldest first: the whole picture for a new stream or one that fell
// more than the backlog behind, else every event since its last. False while there is none yet
// (a new stream's snapshot is asked for). Called under the lock; only shared bytes are handed out.
bool PanelServer::NextEvents(Stream& s, std::vector<std::shared_ptr<const std::string>>& out) {
    Published& p = *published_;
    out.clear();
    if (!s.started || p.sequence - s.sequence > Published::kBacklog) {
        if (!p.snapshot || p.snapshot_sequence != p.sequence) {
            p.snapshot_wanted = true;
            return false;
        }
        out.push_back(p.snapshot);
        s.started = true;
        s.sequence = p.sequence;
        return true;
    }
    if (s.sequence == p.sequence) return false;
    for (uint64_t q = s.sequence + 1; q <= p.sequence; ++q)
        out.push_back(p.events[q % Published::kBacklog]);
    s.sequence = p.sequence;
    return true;
}

void PanelServer::Routes() {
    api_ = std::make_unique<host::ControlApi>(*host_);
    httplib::Server& svr = *server_;
    svr.new_task_queue = [] { return new httplib::ThreadPool(24); };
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
    RouteEvents();
}

// What every request passes first: this machine's names on the loopback address, the same site,
// the access token; and plain-text answers for errors.
void PanelServer::GuardRequests() {
    httplib::Server& svr = *server_;
    svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        using R = httplib::Server::HandlerResponse;
        const std::string host_name = HostNameOf(req.get_header_value("Host"));
        // On the loopback address only names of this machine are answered, so a web page whose
        // name resolves to 127.0.0.1 (DNS rebinding) cannot read the panel.
        if (loopback_ && !IsLoopbackName(host_name)) {
            Text(res, 403, "forbidden: the panel answers only to this machine's own names");
            return R::Handled;
        }
        // Another site's page may not drive the panel.
        if (req.has_header("Origin") && AuthorityOf(req.get_header_value("Origin")) !=
                                            AuthorityOf(req.get_header_value("Host"))) {
            Text(res, 403, "forbidden: request from another site");
            return R::Handled;
        }
        if (!token_.empty()) {
            const std::string given = req.has_header("X-Panel-Token")
                                          ? req.get_header_value("X-Panel-Token")
                                          : req.get_param_value("token");
            if (!SameSecret(given, token_)) {
                Text(res, 401,
                     "an access token is needed: open the address that panelhost printed");
                return R::Handled;
            }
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
        svr.Get(path, [a](const httplib::Request&, httplib::Response& res) {
            res.set_header("Cache-Control", "no-cache");
            res.set_header(
                "Content-Security-Policy",
                "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
                "connect-src 'self'; frame-ancestors 'none'");
            res.set_content(reinterpret_cast<const char*>(a.bytes), a.size, a.content_type);
        });
    }

    svr.Get("/favicon.ico",
            [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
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

void PanelServer::RouteBitmaps() {
    httplib::Server& svr = *server_;
    // A module's bitmaps: which exist, and each picture as PNG.
    svr.Get(R"(/bitmaps/([A-Za-z0-9_]{1,64})\.json)",
            [this](const httplib::Request& req, httplib::Response& res) {
                const std::string module = req.matches[1];
                json list;
                bool found = false;
                OnHost([&](host::Host& h, host::ControlApi& api) {
                    const host::LoadedModule* m = h.FindModule(module);
                    if (m == nullptr) return;
                    found = true;
                    list = json::array();
                    for (const render::Bitmap& b : api.pictures().Bitmaps(*m).All())
                        list.push_back(BitmapEntry(b));
                });
                if (!found) return Text(res, 404, "no module " + module);
                res.set_header("Cache-Control", "no-cache");
                res.set_content(host::JsonText(list), "application/json");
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

void PanelServer::RouteRender() {
    httplib::Server& svr = *server_;
    // A Cairo picture of a window or an instance, as the render command makes it.
    svr.Get("/render.png", [this](const httplib::Request& req, httplib::Response& res) {
        double scale = 1;
        if (req.has_param("scale") && (!ParseNumber(req.get_param_value("scale"), &scale) ||
                                       !(scale > 0 && scale <= render::kMaxScale)))
            return Text(res, 400, "scale must be a number above 0 and at most 16");
        int64_t window = host::kMainPanelWindow;
        if (req.has_param("window") &&
            !ParseInteger(req.get_param_value("window"), 0, UINT32_MAX, &window))
            return Text(res, 400, "window must be a window id");
        const std::string instance = req.get_param_value("instance");
        std::vector<unsigned char> png;
        std::string error;
        OnHost([&](host::Host& h, host::ControlApi& api) {
            render::Image image;
            bool drawn = false;
            if (!instance.empty()) {
                const host::GaugeInstance* in = h.FindInstance(instance);
                if (in == nullptr)
                    error = "no instance " + instance;
                else
                    drawn = api.pictures().RenderInstance(*in, scale, image, &error);
            } else {
                drawn = api.pictures().RenderWindow(static_cast<uint32_t>(window), scale, image,
                                                    &error);
            }
            if (drawn && !render::EncodePng(image, png)) error = "the picture could not be encoded";
        });
        if (png.empty()) return Text(res, 400, error.empty() ? "no picture" : error);
        res.set_header("Cache-Control", "no-store");
        res.set_content(reinterpret_cast<const char*>(png.data()), png.size(), "image/png");
    });
}

void PanelServer::RouteEvents() {
    httplib::Server& svr = *server_;
    // The update stream: the first event carries everything, later ones what changed.
    svr.Get("/events", [this](const httplib::Request&, httplib::Response& res) {
        if (streams_.fetch_add(1) >= options_.max_streams) {
            streams_.fetch_sub(1);
            return Text(res, 503, "too many update streams open");
        }
        auto stream = std::make_shared<Stream>();
        stream->outgoing.reserve(Published::kBacklog);
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, stream](size_t, httplib::DataSink& sink) {
                bool due = false;
                {
                    std::unique_lock lock(published_mutex_);
                    published_cv_.wait_for(lock, kKeepAlive, [&] {
                        return published_->closed || (due = NextEvents(*stream, stream->outgoing));
                    });
                    if (published_->closed) return false;
                }
                if (!due) {
                    static constexpr char kStillHere[] = ": still here\n\n";
                    return sink.write(kStillHere, sizeof kStillHere - 1);
                }
                for (const auto& event : stream->outgoing)
                    if (!sink.write(event->data(), event->size())) return false;
                return true;
            },
            [this](bool) { streams_.fetch_sub(1); });
    });
}

}  // namespace web
