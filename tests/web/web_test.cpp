// The live panel's HTTP server on a loopback port: what it refuses, the access token, the update
// stream, a clean stop; and the control API's render and display commands.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <stb/stb_image.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "control_api.h"
#include "lan_access.h"
#include "launch.h"
#include "picture_atlas.h"
#include "render_fixture.h"
#include "server.h"
#include "simulation.h"
#include "update_encoder.h"

namespace web {
namespace {

using nlohmann::json;

// Waits until `done` holds, looking every few milliseconds; false after five seconds without.
bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "web-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return "";
    return pattern;
}

// A raw loopback connection to the server, for what a well-behaved client would never send.
int Connect(int port, int receive_buffer = 0) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    if (receive_buffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// The status of the answer to raw request bytes (0 when none came), the connection closed after.
int RawStatus(int port, const std::string& request) {
    const int fd = Connect(port);
    if (fd < 0) return 0;
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    SendAll(fd, request);  // may stop short when the server refuses early
    std::string answer;
    char buffer[512];
    ssize_t n;
    while (answer.find("\r\n") == std::string::npos && (n = recv(fd, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<size_t>(n));
    close(fd);
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return 0;
    return std::stoi(answer.substr(9, 3));
}

std::unique_ptr<host::Host> StartPanel(const std::string& root) {
    host::LaunchOptions options;
    options.root = root;
    std::string error;
    options.modules = {SKELVAN_PATH, Q4D_PATH};
    options.default_modules = false;
    auto h = host::StartHost(options, nullptr, &error);
    EXPECT_TRUE(h) << error;
    return h;
}

// A served panel on a free loopback port, stopped at the end of the test.
class ServedPanel : public ::testing::Test {
protected:
    void Serve(ServeOptions options = {}) {
        root_ = TempFolder();
        options.port = 0;
        server_ = std::make_unique<PanelServer>(StartPanel(root_), options);
        std::string error;
        ASSERT_TRUE(server_->Bind(&error)) << error;
        thread_ = std::thread([this] { server_->Run(); });
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    }
    void TearDown() override {
        if (server_) server_->Stop();
        if (thread_.joinable()) thread_.join();
        server_.reset();
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    json Api(const std::string& body, int expected_status = 200) {
        auto r = client_->Post("/api", body, "application/json");
        EXPECT_TRUE(r) << httplib::to_string(r.error());
        if (!r) return nullptr;
        EXPECT_EQ(r->status, expected_status) << body << " -> " << r->body;
        return json::parse(r->body, nullptr, false);
    }
    uint64_t Updates() { return Api(R"({"cmd":"status"})")["updates"].get<uint64_t>(); }

    std::string root_;
    std::unique_ptr<PanelServer> server_;
    std::thread thread_;
    std::unique_ptr<httplib::Client> client_;
};

TEST(WebNames, LoopbackNamesAndHostHeaders) {
    const std::pair<const char*, bool> loopback[] = {{"127.0.0.1", true},
                                                     {"127.1.2.3", true},
                                                     {"localhost", true},
                                                     {"::1", true},
                                                     {"[::1]", true},
                                                     {"127.0.0.256", false},
                                                     {"127.0.0", false},
                                                     {"127.0.0.1.evil.example", false},
                                                     {"0.0.0.0", false},
                                                     {"192.168.1.10", false},
                                                     {"localhost.evil.example", false},
                                                     {"", false},
                                                     {"127..0.1", false}};
    for (const auto& [name, expected] : loopback) EXPECT_EQ(IsLoopbackName(name), expected) << name;

    const std::pair<const char*, const char*> hosts[] = {
        {"127.0.0.1:8080", "127.0.0.1"},
        {"LocalHost:80", "localhost"},
        {"[::1]:8080", "[::1]"},
        {"http://127.0.0.1:8080", "127.0.0.1"},
        {"http://evil.example/x:1", "evil.example"},
        {"panel", "panel"},
        {"", ""}};
    for (const auto& [value, name] : hosts) EXPECT_EQ(HostNameOf(value), name) << value;
    EXPECT_EQ(AuthorityOf("http://LocalHost:8080/x"), AuthorityOf("localhost:8080"));
    EXPECT_NE(AuthorityOf("http://127.0.0.1:8081"), AuthorityOf("127.0.0.1:8080"));

    EXPECT_TRUE(SameSecret("abc", "abc"));
    EXPECT_FALSE(SameSecret("abc", "abd"));
    EXPECT_FALSE(SameSecret("abc", "ab"));
    EXPECT_FALSE(SameSecret("", "a"));
}

TEST(WebToken, AskedForBeyondTheLoopbackAddressUnlessWaived) {
    const std::string root = TempFolder();
    {
        ServeOptions options;
        options.bind = "192.0.2.1";  // never bound: only the options count
        PanelServer open(StartPanel(root), options);
        EXPECT_EQ(open.token().size(), 32u);
        EXPECT_NE(open.Url().find("?token=" + open.token()), std::string::npos);
    }
    {
        ServeOptions options;
        options.bind = "0.0.0.0";
        options.token_waived = true;
        PanelServer waived(StartPanel(root), options);
        EXPECT_TRUE(waived.token().empty());
    }
    {
        PanelServer local(StartPanel(root), {});
        EXPECT_TRUE(local.token().empty());
        EXPECT_EQ(local.Url().find("token"), std::string::npos);
    }
    std::filesystem::remove_all(root);
}

TEST_F(ServedPanel, RefusesBadRequestsAndTheSimulationGoesOn) {
    Serve();
    const uint64_t before = Updates();
    struct Case {
        const char* method;
        const char* path;
        std::string body;
        const char* type;
        int status;
    };
    const Case cases[] = {
        {"POST", "/api", "{\"cmd\":", "application/json", 400},
        {"POST", "/api", "[1]", "application/json", 400},
        {"POST", "/api", R"({"cmd":"step","updates":-1})", "application/json", 400},
        {"POST", "/api", R"({"cmd":"no such"})", "application/json", 400},
        {"POST", "/api", R"({"cmd":"status"})", "text/plain", 415},
        {"POST", "/api", std::string(100 * 1024, ' '), "application/json", 413},
        {"GET", "/api", "", "", 405},
        {"GET", "/nothing", "", "", 404},
        {"GET", "/../../etc/passwd", "", "", 404},
        {"GET", "/%2e%2e/%2e%2e/etc/passwd", "", "", 404},
        {"GET", "/bitmap/Skelvan/../../x.png", "", "", 404},
        {"GET", "/bitmap/Skelvan/99999999999/keyed.png", "", "", 404},
        {"GET", "/bitmap/Skelvan/12345/keyed.png", "", "", 404},
        {"GET", "/bitmap/Nothing/4096/keyed.png", "", "", 404},
        {"GET", "/bitmaps/Nothing.json", "", "", 404},
        {"GET", "/render.png?scale=0", "", "", 400},
        {"GET", "/render.png?scale=inf", "", "", 400},
        {"GET", "/render.png?window=4294967296", "", "", 400},
        {"GET", "/render.png?window=5", "", "", 400},
        {"GET", "/render.png?instance=Nothing", "", "", 400},
        {"GET", "/qr.svg", "", "", 400},
    };
    for (const Case& c : cases) {
        httplib::Result r = std::string(c.method) == "POST" ? client_->Post(c.path, c.body, c.type)
                                                            : client_->Get(c.path);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, c.status)
            << c.method << " " << c.path << " " << c.body.substr(0, 40) << ": " << r->body;
    }
    // Not HTTP at all, and a header beyond the library's bound.
    for (const std::string& raw :
         {std::string("GARBAGE\r\n\r\n"),
          "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: " + std::string(20000, 'a') + "\r\n\r\n"}) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(server_->port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(send(fd, raw.data(), raw.size(), MSG_NOSIGNAL), static_cast<ssize_t>(raw.size()));
        char answer[64] = {};
        const ssize_t n = recv(fd, answer, sizeof answer - 1, 0);
        close(fd);
        ASSERT_GT(n, 12) << raw.substr(0, 20);
        EXPECT_EQ(std::string(answer, 9), "HTTP/1.1 ") << raw.substr(0, 20);
        EXPECT_EQ(answer[9], '4') << answer;
    }
    // Still running, still answering.
    EXPECT_TRUE(WaitUntil([&] { return Updates() >= before + 5; }));
    auto page = client_->Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("/app.js"), std::string::npos);
}

TEST_F(ServedPanel, ServesThePageItsPicturesAndTheApi) {
    Serve();
    for (const char* path : {"/", "/app.js", "/style.css"}) {
        auto r = client_->Get(path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << path;
        EXPECT_FALSE(r->body.empty()) << path;
    }
    EXPECT_EQ(Api(R"({"cmd":"sim","running":false})")["running"], false);

    auto catalog = client_->Get("/bitmaps/Skelvan.json");
    ASSERT_TRUE(catalog);
    const json list = json::parse(catalog->body);
    ASSERT_FALSE(list.empty());
    // The attitude indicator's three copies of its bezel are one window: the page cuts the
    // pictures behind them together, and a change behind them dirties only the window's box.
    std::map<int, json> by_id;
    for (const json& b : list) by_id[b["id"].get<int>()] = b;
    for (int companion : {4353, 4609, 4865}) {
        ASSERT_TRUE(by_id.count(companion)) << companion;
        const json& b = by_id[companion];
        ASSERT_TRUE(b.contains("twin")) << companion;
        EXPECT_EQ(b["twin"], by_id[4353]["twin"]) << companion;
        EXPECT_EQ(b["window_box"], by_id[4353]["window_box"]) << companion;
        const auto box = b["window_box"].get<std::vector<int>>();
        ASSERT_EQ(box.size(), 4u);
        EXPECT_GT(box[2], 0);
        EXPECT_LT(box[0] + box[2], b["width"].get<int>());
    }
    EXPECT_FALSE(by_id[4352].contains("window_box"));  // the horizon card itself has no window
    const int id = list[0]["id"];
    auto png = client_->Get("/bitmap/Skelvan/" + std::to_string(id) + "/keyed.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->status, 200);
    EXPECT_EQ(png->body.substr(1, 3), "PNG");
    // Unchanged pictures are not sent twice.
    auto again = client_->Get("/bitmap/Skelvan/" + std::to_string(id) + "/keyed.png",
                              {{"If-None-Match", png->get_header_value("ETag")}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);

    // A hidden window has no picture; shown, it has.
    auto hidden = client_->Get("/render.png?window=10101&scale=0.5");
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->status, 400);
    EXPECT_NE(hidden->body.find("window 10101 is hidden"), std::string::npos) << hidden->body;
    Api(R"({"cmd":"window","id":10101,"shown":true})");
    auto picture = client_->Get("/render.png?window=10101&scale=0.5");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
}

// A PNG's pixels as straight RGBA (empty if it does not decode).
render::Image DecodePng(const std::string& png) {
    render::Image out;
    int channels = 0;
    stbi_uc* px =
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                              static_cast<int>(png.size()), &out.width, &out.height, &channels, 4);
    if (px == nullptr) return {};
    out.rgba.assign(px, px + size_t(out.width) * size_t(out.height) * 4);
    stbi_image_free(px);
    return out;
}

// Each module's pictures come in an atlas, a sheet a variant, and every picture's rectangle in it
// holds exactly the picture that its own address gives: a picture packed over another, or at the
// wrong place, shows.
TEST_F(ServedPanel, EachModulesPicturesComeInAnAtlasCutAsTheyComeAlone) {
    Serve();
    std::string etag;
    for (const std::string module : {"Skelvan", "Q4d"}) {
        auto catalog = client_->Get("/bitmaps/" + module + ".json");
        ASSERT_TRUE(catalog);
        ASSERT_EQ(catalog->status, 200);
        etag = catalog->get_header_value("ETag");
        std::map<std::string, render::Image> sheets;
        int pictures = 0;
        for (const json& b : json::parse(catalog->body)) {
            ASSERT_TRUE(b.contains("atlas")) << b.dump();
            for (const char* variant : {"keyed", "opaque", "window", "overlay"}) {
                ASSERT_EQ(b[variant].get<bool>(), b["atlas"].contains(variant)) << b.dump();
                if (!b["atlas"].contains(variant)) continue;
                const json& place = b["atlas"][variant];
                ASSERT_EQ(place.size(), 5u);
                const std::string sheet = place[0];
                const int x = place[1], y = place[2], w = place[3], h = place[4];
                EXPECT_EQ(w, b["width"]);
                EXPECT_EQ(h, b["height"]);
                if (!sheets.count(sheet)) {
                    auto png = client_->Get("/atlas/" + module + "/" + sheet + ".png");
                    ASSERT_TRUE(png);
                    ASSERT_EQ(png->status, 200) << png->body;
                    EXPECT_EQ(png->get_header_value("Content-Type"), "image/png");
                    sheets[sheet] = DecodePng(png->body);
                }
                const render::Image& whole = sheets[sheet];
                ASSERT_LE(x + w, whole.width);
                ASSERT_LE(y + h, whole.height);
                auto alone =
                    client_->Get("/bitmap/" + module + "/" + std::to_string(b["id"].get<int>()) +
                                 "/" + variant + ".png");
                ASSERT_TRUE(alone);
                const render::Image picture = DecodePng(alone->body);
                ASSERT_EQ(picture.width, w);
                bool same = picture.height == h;
                for (int r = 0; same && r < h; ++r)
                    same =
                        std::equal(picture.rgba.begin() + ptrdiff_t(r) * w * 4,
                                   picture.rgba.begin() + ptrdiff_t(r + 1) * w * 4,
                                   whole.rgba.begin() + (ptrdiff_t(y + r) * whole.width + x) * 4);
                EXPECT_TRUE(same) << module << " " << b["id"] << " " << variant;
                ++pictures;
            }
        }
        EXPECT_GT(pictures, 0) << module;
        EXPECT_TRUE(sheets.count("keyed")) << module;
    }
    // Unchanged, neither a sheet nor a catalog is sent again.
    for (const char* path : {"/atlas/Skelvan/keyed.png", "/bitmaps/Q4d.json"}) {
        auto again = client_->Get(path, {{"If-None-Match", etag}});
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 304) << path;
    }
    for (const char* path : {"/atlas/Nothing/keyed.png", "/atlas/Skelvan/other.png"}) {
        auto none = client_->Get(path);
        ASSERT_TRUE(none);
        EXPECT_EQ(none->status, 404) << path;
    }
}

// Pictures that share one surface (an opaque picture that is the keyed one, twins' windows and
// overlays) share one place; a module whose pictures would make too large a sheet gets none.
TEST(PictureAtlas, SharesPlacesAndRefusesTooLargeAModule) {
    using namespace render_test;
    const auto with_window = [](int x, int y) { return x < 2 && y < 2 ? kWindow : kBlue; };
    render::ModuleBitmaps bitmaps;
    const std::vector<std::vector<uint8_t>> bmps = {
        MakeBmp(6, 4, 24, Solid(kBlue)), MakeBmp(5, 5, 24, with_window),
        MakeBmp(5, 5, 24, with_window), MakeBmp(3, 2, 24, Solid(kPureBlack))};
    for (size_t i = 0; i < bmps.size(); ++i)
        ASSERT_TRUE(bitmaps.Add(int32_t(i + 1), bmps[i].data(), bmps[i].size(), nullptr));
    const AtlasLayout layout = PackAtlas(bitmaps);
    ASSERT_EQ(layout.places.size(), 4u);
    const auto same = [](const AtlasPlace& a, const AtlasPlace& b) {
        return a.sheet == b.sheet && a.x == b.x && a.y == b.y && a.width == b.width &&
               a.height == b.height;
    };
    EXPECT_TRUE(same(layout.places[0][0], layout.places[0][1]));  // keyed is opaque
    EXPECT_EQ(layout.places[0][1].sheet, 0);
    EXPECT_TRUE(same(layout.places[1][2], layout.places[2][2]));  // the twins' window
    EXPECT_TRUE(same(layout.places[1][3], layout.places[2][3]));  // and overlay
    EXPECT_EQ(layout.places[3][1].sheet, 1);                      // black: an opaque of its own
    EXPECT_EQ(layout.places[0][2].sheet, -1);                     // no window
    render::Image sheet;
    for (int s = 0; s < 4; ++s) {
        ASSERT_TRUE(DrawAtlas(bitmaps, layout, s, sheet)) << s;
        EXPECT_EQ(sheet.width, layout.sheets[s][0]);
    }

    // Past the most pixels of one sheet, the page fetches the pictures one by one.
    render::ModuleBitmaps large;
    const std::vector<uint8_t> big = MakeBmp(2400, 2400, 24, Solid(kBlue));
    for (int32_t id = 1; id <= 3; ++id) ASSERT_TRUE(large.Add(id, big.data(), big.size(), nullptr));
    const AtlasLayout none = PackAtlas(large);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(DrawAtlas(large, none, 0, sheet));
}

TEST_F(ServedPanel, RefusesOtherSitesAndOtherNames) {
    Serve();
    // DNS rebinding: a page on another name that resolves to 127.0.0.1.
    auto rebound = client_->Get("/", {{"Host", "evil.example:8080"}});
    ASSERT_TRUE(rebound);
    EXPECT_EQ(rebound->status, 403);
    // Another site's page posting a command: another name, another local server's port, a
    // sandboxed frame.
    for (const char* origin : {"http://evil.example", "http://127.0.0.1:1", "null"}) {
        auto posted = client_->Post("/api", {{"Origin", origin}},
                                    R"({"cmd":"sim","running":false})", "application/json");
        ASSERT_TRUE(posted);
        EXPECT_EQ(posted->status, 403) << origin;
    }
    EXPECT_EQ(Api(R"({"cmd":"status"})")["running"], true);
    // Without an Origin (an <img> or <script> of another page), the browser says who asks.
    struct Case {
        const char* path;
        httplib::Headers headers;
        int status;
    };
    const Case fetched[] = {
        {"/render.png", {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Dest", "image"}}, 403},
        {"/app.js", {{"Sec-Fetch-Site", "same-site"}, {"Sec-Fetch-Dest", "script"}}, 403},
        {"/events", {{"Sec-Fetch-Site", "cross-site"}}, 403},
        {"/", {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "no-cors"}}, 403},
        {"/render.png?scale=0.25", {{"Sec-Fetch-Site", "same-origin"}}, 200},
        {"/", {{"Sec-Fetch-Site", "none"}, {"Sec-Fetch-Mode", "navigate"}}, 200},
        // A link from elsewhere still opens the page itself.
        {"/",
         {{"Sec-Fetch-Site", "cross-site"},
          {"Sec-Fetch-Mode", "navigate"},
          {"Sec-Fetch-Dest", "document"}},
         200},
    };
    for (const Case& c : fetched) {
        auto r = client_->Get(c.path, c.headers);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, c.status) << c.path << " " << c.headers.begin()->second;
    }
    // The page itself posts with its own origin.
    httplib::Headers own = {{"Origin", "http://127.0.0.1:" + std::to_string(server_->port())}};
    auto ok = client_->Post("/api", own, R"({"cmd":"status"})", "application/json");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
}

std::vector<json> ReadStream(int port, const std::function<bool(const std::vector<json>&)>& enough,
                             const std::string& token = "");

TEST_F(ServedPanel, AnAccessTokenGuardsEveryPath) {
    ServeOptions options;
    options.token = "s3cret-token";
    Serve(options);
    // The page's own files hold nothing of the flight: a browser asks for them without the query
    // of the address it opened. Everything that shows or acts on the flight needs the token.
    struct Case {
        const char* path;
        int without, wrong, with;
    };
    const Case cases[] = {
        {"/", 200, 200, 200},
        {"/app.js", 200, 200, 200},
        {"/style.css", 200, 200, 200},
        {"/icon-192.png", 200, 200, 200},
        {"/index.html", 401, 401, 404},  // the page is at "/" only
        {"/events", 401, 401, 200},
        {"/bitmaps/Skelvan.json", 401, 401, 200},
        {"/bitmap/Skelvan/4096/opaque.png", 401, 401, 200},
        {"/render.png?scale=0.1", 401, 401, 200},
        {"/qr.svg?text=http%3A%2F%2F192.0.2.7%3A8080%2F%3Finstance%3DQ4D", 401, 401, 200},
        {"/manifest.webmanifest", 401, 401, 200},
        {"/app.js/x", 401, 401, 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string sep = std::strchr(c.path, '?') ? "&" : "?";
        for (auto [token, status] : {std::pair{"", c.without}, std::pair{"s3cret-tokeN", c.wrong},
                                     std::pair{"s3cret-token", c.with}}) {
            const std::string path = *token ? c.path + sep + "token=" + token : std::string(c.path);
            if (std::string(c.path) == "/events" && status == 200) {
                EXPECT_FALSE(
                    ReadStream(
                        server_->port(), [](const auto& e) { return !e.empty(); }, "s3cret-token")
                        .empty());
                continue;
            }
            auto r = client_->Get(path);
            ASSERT_TRUE(r) << path;
            EXPECT_EQ(r->status, status) << path;
        }
    }
    for (auto [token, status] :
         {std::pair{"", 401}, std::pair{"s3cret-tokeN", 401}, std::pair{"s3cret-token", 200}}) {
        auto by_header = client_->Post("/api", {{"X-Panel-Token", token}}, R"({"cmd":"status"})",
                                       "application/json");
        ASSERT_TRUE(by_header);
        EXPECT_EQ(by_header->status, status) << token;
    }

    // The whole page's answer names its first pictures as the page will ask for them, with the
    // token of its address URI-encoded (never as given); a pop-out asks for its own.
    struct Preload {
        const char* path;
        const char* link;  // a part of the Link header; "" for none
    };
    for (const Preload& p :
         {Preload{"/?token=s3cret-token",
                  "</atlas/Skelvan/keyed.png?token=s3cret-token>; rel=preload; as=fetch; "
                  "crossorigin"},
          Preload{"/?token=s3cret-token", "</bitmaps/Q4d.json?token=s3cret-token>"},
          Preload{"/?instance=Airspeed&token=s3cret-token", ""},
          Preload{"/?window=1&token=s3cret-token", ""}}) {
        auto r = client_->Get(p.path);
        ASSERT_TRUE(r) << p.path;
        const std::string link = r->get_header_value("Link");
        if (*p.link == 0)
            EXPECT_EQ(link, "") << p.path;
        else
            EXPECT_NE(link.find(p.link), std::string::npos) << p.path << ": " << link;
    }
    {  // read raw: the HTTP library's client decodes what a header carries
        const int fd = Connect(server_->port());
        ASSERT_GE(fd, 0);
        timeval timeout{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        SendAll(fd, "GET /?token=a%20b%3C%3E%2C%0D%0A HTTP/1.1\r\nHost: 127.0.0.1:" +
                        std::to_string(server_->port()) + "\r\nConnection: close\r\n\r\n");
        std::string head;
        char buffer[4096];
        for (ssize_t n; head.find("\r\n\r\n") == std::string::npos &&
                        (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
            head.append(buffer, static_cast<size_t>(n));
        close(fd);
        EXPECT_NE(head.find("</bitmaps/Q4d.json?token=a%20b%3C%3E%2C%0D%0A>; rel=preload"),
                  std::string::npos)
            << head;
    }

    // "Add to Home Screen" starts the page at the address with the token.
    auto manifest = client_->Get("/manifest.webmanifest?token=s3cret-token");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->get_header_value("Content-Type"), "application/manifest+json");
    const json m = json::parse(manifest->body);
    EXPECT_EQ(m["start_url"], "/?token=s3cret-token");
    EXPECT_EQ(m["display"], "fullscreen");
    EXPECT_EQ(m["orientation"], "landscape");
    for (const json& icon : m["icons"]) {
        auto r = client_->Get(icon["src"].get<std::string>());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << icon;
        EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
    }
}

// Reads the update stream until `enough` says so (or a few seconds pass); returns the events' JSON.
std::vector<json> ReadStream(int port, const std::function<bool(const std::vector<json>&)>& enough,
                             const std::string& token) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(5, 0);
    std::vector<json> events;
    std::string buffer;
    const auto start = std::chrono::steady_clock::now();
    c.Get(token.empty() ? std::string("/events") : "/events?token=" + token,
          [&](const char* data, size_t length) {
              buffer.append(data, length);
              for (size_t end; (end = buffer.find("\n\n")) != std::string::npos;) {
                  const std::string event = buffer.substr(0, end);
                  buffer.erase(0, end + 2);
                  if (event.rfind("data: ", 0) == 0) events.push_back(json::parse(event.substr(6)));
              }
              return !enough(events) &&
                     std::chrono::steady_clock::now() - start < std::chrono::seconds(5);
          });
    return events;
}

TEST_F(ServedPanel, StreamStartsWithEverythingThenSendsWhatChanged) {
    Serve();
    Api(R"({"cmd":"sim","running":false})");
    // Paused, needles still turn to their targets for a few updates: wait until a whole host update
    // passes without any list changing.
    auto revisions = [&] {
        json now = Api(R"({"cmd":"display"})")["instances"];
        for (json& in : now) in = in["revision"];
        return now;
    };
    ASSERT_TRUE(WaitUntil([&] {
        const uint64_t updates = Updates();
        const json before = revisions();
        return WaitUntil([&] { return Updates() >= updates + 2; }) && revisions() == before;
    }));
    const std::vector<json> first =
        ReadStream(server_->port(), [](const auto& e) { return !e.empty(); });
    ASSERT_FALSE(first.empty());
    const json& all = first[0];
    ASSERT_TRUE(all.contains("meta") && all.contains("lists") && all.contains("status"));
    EXPECT_EQ(all["meta"]["instances"].size(), 21u);
    EXPECT_EQ(all["lists"].size(), 21u);  // the hidden flight computer's list is empty
    for (const json& l : all["lists"])
        EXPECT_EQ(l["commands"].empty(), l["id"] == "Q4D") << l["id"];

    // Paused, only the master switch's click changes a list. The click comes once the stream has
    // sent its first event.
    std::atomic<bool> streaming{false};
    std::thread clicker([&] {
        if (!WaitUntil([&] { return streaming.load(); })) return;
        httplib::Client c("127.0.0.1", server_->port());
        c.Post("/api", R"({"cmd":"click","instance":"Masterswitch","x":50,"y":50})",
               "application/json");
    });
    const std::vector<json> later = ReadStream(server_->port(), [&](const auto& e) {
        if (!e.empty()) streaming = true;
        return e.size() > 1 && (e.back().contains("lists") || e.back().contains("d"));
    });
    clicker.join();
    ASSERT_GT(later.size(), 1u);
    // The switch's icon is another picture of an unchanged list: a delta, not the whole list.
    std::vector<std::string> changed;
    for (size_t i = 1; i < later.size(); ++i) {
        for (const json& l : later[i].value("lists", json::array())) changed.push_back(l["id"]);
        for (const json& d : later[i].value("d", json::array())) {
            changed.push_back(later[0]["meta"]["instances"][d[0].get<size_t>()]["id"]);
            EXPECT_TRUE(d[2].is_array()) << d;
        }
    }
    EXPECT_EQ(changed, std::vector<std::string>{"Masterswitch"});
    // Nothing else is sent while nothing shown changes: no counters, no time that does not move,
    // no event of a command's own.
    for (size_t i = 1; i < later.size(); ++i) {
        json status = later[i].value("status", json::object());
        status.erase("rate");  // a loaded machine may miss an update now and then
        if (status.empty()) continue;
        EXPECT_TRUE(later[i].contains("d") || later[i].contains("lists")) << later[i].dump();
        EXPECT_FALSE(status.contains("sim_time") || status.contains("updates")) << status.dump();
    }
}

TEST_F(ServedPanel, StopEndsStreamsAndShutsTheHostDownOnItsThread) {
    Serve();
    std::filesystem::create_directories(root_ + "/aircraft");
    Api(R"({"cmd":"write_file","path":"aircraft/skelvan.uur","content":"0042 "})");
    Api(R"({"cmd":"kill","instance":"Flydat"})");
    Api(R"({"cmd":"install","instance":"Flydat"})");  // reads 4.2 hours
    Api(R"({"cmd":"remove_file","path":"aircraft/skelvan.uur"})");
    // The monitor takes the hours in with its updates: a few must pass before the stop.
    const uint64_t installed = Updates();
    EXPECT_TRUE(WaitUntil([&] { return Updates() >= installed + 3; }));
    std::atomic<bool> streaming{false};
    std::thread reader([&] {
        ReadStream(server_->port(), [&](const auto& e) {
            if (!e.empty()) streaming = true;
            return false;
        });
    });
    EXPECT_TRUE(WaitUntil([&] { return streaming.load(); }));
    server_->Stop();
    thread_.join();
    reader.join();  // the stream ended with the server
    std::ifstream hours(root_ + "/aircraft/skelvan.uur");
    std::string text((std::istreambuf_iterator<char>(hours)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "0042 ");
    EXPECT_FALSE(server_->OnHost([](host::Host&, host::ControlApi&) {}));
}

// Requests that the HTTP library alone would take leniently, framed strictly before any thread
// answers them; a small chunked body is still taken.
TEST_F(ServedPanel, FramesRequestsStrictly) {
    Serve();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server_->port()) + "\r\n";
    const std::string post = "POST /api HTTP/1.1\r\n" + host + "Content-Type: application/json\r\n";
    auto chunked = [&](size_t size) {
        std::string body = R"({"cmd":"status"})" + std::string(size - 16, ' ');
        std::string out = post + "Transfer-Encoding: chunked\r\n\r\n";
        for (size_t at = 0; at < body.size(); at += 4096) {
            const std::string part = body.substr(at, 4096);
            char line[16];
            std::snprintf(line, sizeof line, "%zx\r\n", part.size());
            out += line + part + "\r\n";
        }
        return out + "0\r\n\r\n";
    };
    std::string many_headers;
    for (int i = 0; i < 2000; ++i) many_headers += "X-Header-" + std::to_string(i) + ": v\r\n";
    const std::pair<std::string, int> cases[] = {
        {"GET / HTTP/1.1\r\n" + host + "\r\n", 200},
        {"GET / HTTP/1.1\r\n" + host + "NoColonHere\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\n" + host + many_headers + "\r\n", 431},
        {"GET / HTTP/1.1\r\n" + host + " folded: line\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\n" + host + "X-Bare: lf\nX-Next: v\r\n\r\n", 400},
        {"GET / HTTP/2.0\r\n" + host + "\r\n", 505},
        {chunked(1000), 200},
        {chunked(100 * 1024), 413},
        {post + "Content-Length: 200000\r\n\r\n", 413},
        {post + "Transfer-Encoding: gzip\r\n\r\n", 501},
        {post + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n", 400},
        {post + "Content-Length: 16\r\nContent-Length: 17\r\n\r\n" + R"({"cmd":"status"})", 400},
        {post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {post + "Content-Length: 16\r\nExpect: 100-continue\r\n\r\n" + R"({"cmd":"status"})", 200},
    };
    for (const auto& [request, status] : cases)
        EXPECT_EQ(RawStatus(server_->port(), request), status) << request.substr(0, 120);
}

// A request that stops half-way is answered 408 once its time is up, and holds no thread
// meanwhile: the control API answers.
TEST_F(ServedPanel, HalfSentRequestsTimeOut) {
    ServeOptions options;
    options.request_timeout = std::chrono::milliseconds(300);
    Serve(options);
    const int fd = Connect(server_->port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(
        SendAll(fd, "POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n\r\n{"));
    EXPECT_EQ(Api(R"({"cmd":"status"})")["ok"], true);
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char answer[64] = {};
    ASSERT_GT(recv(fd, answer, sizeof answer - 1, 0), 12);
    close(fd);
    EXPECT_EQ(std::string(answer, 12), "HTTP/1.1 408");
}

TEST_F(ServedPanel, ThePortIsThisPanelsAlone) {
    Serve();
    ServeOptions options;
    options.port = server_->port();
    const std::string root = TempFolder();
    {
        PanelServer second(StartPanel(root), options);
        std::string error;
        EXPECT_FALSE(second.Bind(&error));
        EXPECT_NE(error.find("in use"), std::string::npos) << error;
    }
    std::filesystem::remove_all(root);
}

// Pictures are bounded by their size in pixels, not by their scale alone.
TEST_F(ServedPanel, RefusesPicturesTooLargeForMemory) {
    ServeOptions options;
    options.max_render_pixels = 1000 * 1000;
    Serve(options);
    const std::pair<const char*, int> cases[] = {
        {"/render.png?window=1&scale=16", 413},
        {"/render.png?scale=1", 413},  // 1860 x 1110
        {"/render.png?scale=0.5", 200},
        {"/render.png?instance=Attitude&scale=3", 200},  // 900 x 870
        {"/render.png?instance=Attitude&scale=4", 413},
    };
    for (const auto& [path, status] : cases) {
        auto r = client_->Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, status) << path << ": " << r->body;
    }
}

// The render command over /api is bounded as /render.png is, and answers what the console does.
TEST_F(ServedPanel, RenderCommandOverTheApiIsBoundedAndAnswersAsTheConsole) {
    ServeOptions options;
    options.max_render_pixels = 1000 * 1000;
    Serve(options);
    struct Case {
        const char* command;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {R"({"cmd":"render","window":1,"scale":16})", 413, "at most 1 megapixels"},
        {R"({"cmd":"render","scale":1})", 413, "1860 x 1110 pixels"},
        {R"({"cmd":"render","instance":"Attitude","scale":4})", 413, "1200 x 1160 pixels"},
        {R"({"cmd":"render","scale":17})", 400, "field \"scale\""},
        {R"({"cmd":"render","window":12})", 400, "no window 12"},
        {R"({"cmd":"render","instance":"Q4D"})", 400, "not installed"},
        {R"({"cmd":"render","scale":0.25,"path":"../outside.png"})", 400,
         "inside the simulation's folder"},
    };
    for (const Case& c : cases) {
        const json a = Api(c.command, c.status);
        ASSERT_TRUE(a.is_object()) << c.command;
        EXPECT_EQ(a["ok"], false) << c.command;
        EXPECT_NE(a.value("error", "").find(c.message), std::string::npos)
            << c.command << ": " << a;
    }

    // The same command through the console's path, on the host thread, of the same paused state.
    Api(R"({"cmd":"sim","running":false})");
    const auto console = [&](const std::string& command) {
        json a;
        EXPECT_TRUE(server_->OnHost(
            [&](host::Host&, host::ControlApi& api) { a = api.Handle(json::parse(command)); }));
        return a;
    };
    for (const char* command : {R"({"cmd":"render","instance":"Attitude","scale":0.5})",
                                R"({"cmd":"render","window":1,"scale":0.25})"}) {
        const json served = Api(command);
        EXPECT_EQ(served["ok"], true) << served;
        EXPECT_EQ(served, console(command)) << command;
    }
    const json written = Api(R"({"cmd":"render","scale":0.5,"path":"shots/served.png"})");
    const json expected = console(R"({"cmd":"render","scale":0.5,"path":"shots/served.png"})");
    EXPECT_EQ(written, expected);
    EXPECT_EQ(written["path"], root_ + "/shots/served.png");

    // A link planted in the folder leads nowhere.
    const std::string outside = TempFolder();
    std::filesystem::create_directory_symlink(outside, root_ + "/linked");
    const json linked = Api(R"({"cmd":"render","scale":0.25,"path":"linked/x.png"})", 400);
    EXPECT_NE(linked.value("error", "").find("cannot write"), std::string::npos) << linked;
    EXPECT_FALSE(std::filesystem::exists(outside + "/x.png"));
    std::filesystem::remove_all(outside);
}

// Viewers that read nothing are dropped once their backlog is full; the others go on.
TEST_F(ServedPanel, AViewerThatDoesNotReadIsDropped) {
    ServeOptions options;
    options.stream_backlog = 16 * 1024;
    Serve(options);
    const int stuck = Connect(server_->port(), 2048);
    ASSERT_GE(stuck, 0);
    ASSERT_TRUE(SendAll(stuck, "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    ASSERT_TRUE(WaitUntil([&] { return server_->viewers() == 1; }));
    // Showing and hiding the flight computer sends the metadata and its whole list each time, so
    // the backlog grows quickly.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (bool shown = true;
         server_->dropped_viewers() == 0 && std::chrono::steady_clock::now() < deadline;
         shown = !shown)
        if (Api(json{{"cmd", "window"}, {"id", 10101}, {"shown", shown}}.dump()).is_null()) break;
    EXPECT_EQ(server_->dropped_viewers(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return server_->viewers() == 0; }));
    close(stuck);
    const std::vector<json> events =
        ReadStream(server_->port(), [](const auto& e) { return e.size() >= 2; });
    EXPECT_GE(events.size(), 2u);
}

// A viewer that stops reading while the panel is quiet (nothing for its backlog to fill) is dropped
// when its socket has taken nothing for the write timeout: it holds no stream place for long.
TEST_F(ServedPanel, AViewerThatStopsReadingLosesItsPlace) {
    ServeOptions options;
    options.write_timeout = std::chrono::milliseconds(500);
    options.stream_backlog = 64 << 20;  // never full here: the timeout alone drops it
    Serve(options);
    const int stuck = Connect(server_->port(), 2048);
    ASSERT_GE(stuck, 0);
    ASSERT_TRUE(SendAll(stuck, "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    ASSERT_TRUE(WaitUntil([&] { return server_->viewers() == 1; }));
    // Enough to fill its socket (the flight computer's window shown and hidden sends its whole
    // list each time), far fewer events than a log's length. A change goes out with the next
    // update: each waits for one.
    for (int i = 0; i < 60; ++i) {
        const uint64_t updates = Updates();
        Api(json{{"cmd", "window"}, {"id", 10101}, {"shown", i % 2 == 0}}.dump());
        WaitUntil([&] { return Updates() > updates + 1; });
    }
    EXPECT_TRUE(WaitUntil([&] { return server_->dropped_viewers() == 1; }));
    EXPECT_TRUE(WaitUntil([&] { return server_->viewers() == 0; }));
    close(stuck);
}

// Viewers that open their streams all at once (a wall of tablets reconnecting after a restart) are
// taken whole, past the cap on other connections, while stream places are free.
TEST_F(ServedPanel, ABurstOfViewersIsTakenWhole) {
    ServeOptions options;
    options.max_connections = 8;
    options.max_streams = 40;
    Serve(options);
    std::vector<int> viewers;
    for (int i = 0; i < 40; ++i) {
        viewers.push_back(Connect(server_->port()));
        ASSERT_GE(viewers.back(), 0);
    }
    for (int fd : viewers)
        ASSERT_TRUE(SendAll(fd, "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_TRUE(WaitUntil([&] { return server_->viewers() == 40; })) << server_->viewers();
    for (int fd : viewers) {
        timeval timeout{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char head[16] = {};
        EXPECT_EQ(recv(fd, head, 12, MSG_WAITALL), 12);
        EXPECT_STREQ(head, "HTTP/1.1 200");
        close(fd);
    }
}

// A hundred viewers, idle connections and half-sent requests: every viewer gets its updates, and
// the control API answers meanwhile.
TEST_F(ServedPanel, ManyViewersAndIdleConnectionsLeaveTheApiFree) {
    Serve();
    constexpr int kViewers = 100;
    std::vector<int> viewers, idle;
    for (int i = 0; i < kViewers; ++i) {
        viewers.push_back(Connect(server_->port()));
        ASSERT_GE(viewers.back(), 0);
        ASSERT_TRUE(SendAll(viewers.back(), "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    }
    for (int i = 0; i < 40; ++i) {
        idle.push_back(Connect(server_->port()));
        ASSERT_GE(idle.back(), 0);
        if (i % 2 == 0) SendAll(idle.back(), "POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    // Each viewer reads until it has its head and three events.
    std::vector<std::string> seen(kViewers);
    std::vector<int> events(kViewers, 0);
    std::vector<pollfd> polls;
    for (int fd : viewers) polls.push_back({fd, POLLIN, 0});
    const bool all = WaitUntil([&] {
        poll(polls.data(), polls.size(), 10);
        for (int i = 0; i < kViewers; ++i) {
            if (!(polls[i].revents & POLLIN)) continue;
            char buffer[65536];
            const ssize_t n = recv(viewers[i], buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) continue;
            seen[i].append(buffer, static_cast<size_t>(n));
            for (size_t at; (at = seen[i].find("\n\n")) != std::string::npos;) {
                if (seen[i].find("data: ") < at) ++events[i];
                seen[i].erase(0, at + 2);
            }
        }
        return std::all_of(events.begin(), events.end(), [](int e) { return e >= 3; });
    });
    EXPECT_TRUE(all) << "fewest events: " << *std::min_element(events.begin(), events.end());
    EXPECT_EQ(server_->viewers(), kViewers);
    EXPECT_EQ(Api(R"({"cmd":"status"})")["ok"], true);
    for (int fd : viewers) close(fd);
    for (int fd : idle) close(fd);
}

// A step holds the host thread, and every viewer's panel with it: over HTTP it is short.
TEST_F(ServedPanel, ALiveStepIsShort) {
    Serve();
    for (auto [updates, status] : {std::pair{180, 200}, {181, 400}, {1000000, 400}}) {
        auto r =
            client_->Post("/api", "{\"cmd\":\"step\",\"updates\":" + std::to_string(updates) + "}",
                          "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, status) << updates << ": " << r->body;
    }
}

// Ranges are not served: a header of thousands of overlapping ranges would otherwise be answered
// with as many copies of the file.
TEST_F(ServedPanel, RangesAreAnsweredWithTheWholeFileOnce) {
    Serve();
    std::string ranges = "0-";
    for (int i = 0; i < 2000; ++i) ranges += ",0-";
    for (const std::string& range : {ranges, std::string("0-9")}) {
        const int fd = Connect(server_->port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendAll(fd,
                            "GET /style.css HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                            "Range: bytes=" +
                                range + "\r\n\r\n"));
        std::string answer;
        char buffer[65536];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<size_t>(n));
        close(fd);
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer.substr(0, 80);
        EXPECT_LT(answer.size(), 64u * 1024) << "one copy of the style";
    }
}

// Every connection place taken by peers that send half a head and wait: newcomers are still
// answered, the half-sent connections that waited longest giving way to them.
TEST_F(ServedPanel, HalfSentHeadsCannotLockNewcomersOut) {
    ServeOptions options;
    options.max_connections = 16;
    Serve(options);
    std::vector<int> stalled;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 16; ++i) {
            stalled.push_back(Connect(server_->port()));
            ASSERT_GE(stalled.back(), 0);
            ASSERT_TRUE(SendAll(stalled.back(), "GET / HTTP/1.1\r\nHost: x\r\n"));
        }
        EXPECT_EQ(Api(R"({"cmd":"status"})")["ok"], true) << "round " << round;
    }
    for (int fd : stalled) close(fd);
}

// --- Devices on the network ---------------------------------------------------------------------

// Served from memory (the fuzzer's way): no host thread, each call one update and then the
// requests, their host work done on the calling thread. The updates are counted exactly, which a
// host thread of its own would not allow.
TEST(WebInMemory, EachCallIsOneUpdateAndItsRequests) {
    const std::string root = TempFolder();
    {
        PanelServer server(StartPanel(root));
        auto post = [](const std::string& body) {
            return "POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                   "Content-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body;
        };
        auto updates = [&](const std::string& answer) -> int64_t {
            const size_t body = answer.find("\r\n\r\n");
            EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
            if (body == std::string::npos) return -1;
            const json status = json::parse(answer.substr(body + 4), nullptr, false);
            return status.value("updates", int64_t{-1});
        };
        const int64_t first = updates(server.AnswerBytes(post(R"({"cmd":"status"})")));
        ASSERT_GE(first, 1);
        EXPECT_EQ(updates(server.AnswerBytes(post(R"({"cmd":"status"})"))), first + 1);
        // Two requests kept alive, the second seeing the first's step.
        const std::string both =
            server.AnswerBytes(post(R"({"cmd":"step","updates":5})") + post(R"({"cmd":"status"})"));
        EXPECT_EQ(updates(both.substr(both.find("HTTP/1.1", 1))), first + 2 + 5);
        // A picture is drawn on this thread too; one beyond the limit is refused before drawing.
        const std::string picture = server.AnswerBytes(
            "GET /render.png?instance=ICON_Q4D&scale=16 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_EQ(picture.rfind("HTTP/1.1 200", 0), 0u) << picture.substr(0, 200);
        EXPECT_NE(picture.find("image/png"), std::string::npos);
        const std::string huge = server.AnswerBytes(
            "GET /render.png?window=1&scale=16 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_EQ(huge.rfind("HTTP/1.1 413", 0), 0u) << huge.substr(0, 200);
    }
    std::filesystem::remove_all(root);
}

TEST(WebLanAccess, TheTokenIsKeptAcrossStartsUntilRenewed) {
    const std::string root = TempFolder();
    std::string error;
    const std::string first = KeptToken(root, false, &error);
    ASSERT_TRUE(IsValidToken(first)) << error;
    EXPECT_EQ(KeptToken(root, false, &error), first);
    struct stat info {};
    ASSERT_EQ(stat((root + "/panel-token").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string renewed = KeptToken(root, true, &error);
    EXPECT_NE(renewed, first);
    EXPECT_EQ(KeptToken(root, false, &error), renewed);
    std::ofstream(root + "/panel-token") << "not a token!\n";
    EXPECT_EQ(KeptToken(root, false, &error), "");
    EXPECT_NE(error.find("panel-token"), std::string::npos) << error;
    EXPECT_TRUE(IsValidToken(KeptToken(root, true, &error)));
    EXPECT_FALSE(IsValidToken("short"));
    EXPECT_FALSE(IsValidToken("with space in it"));
    std::filesystem::remove_all(root);
}

// Something other than a regular file at the token's place, or a link at its temporary name: the
// start neither blocks (a FIFO opened for reading waits for a writer) nor writes through a link.
TEST(WebLanAccess, TheTokenFileIsNeverALinkOrAFifo) {
    namespace fs = std::filesystem;
    const std::string root = TempFolder();
    const fs::path outside = fs::path(root) / "outside";
    std::ofstream(outside) << "precious\n";
    struct Setup {
        const char* what;
        void (*make)(const fs::path& root, const fs::path& outside);
        bool renew;
        bool refused;
    } setups[] = {
        {"a FIFO as the token",
         [](const fs::path& r, const fs::path&) {
             ASSERT_EQ(mkfifo((r / "panel-token").c_str(), 0600), 0);
         },
         false, true},
        {"a link as the token",
         [](const fs::path& r, const fs::path& o) { fs::create_symlink(o, r / "panel-token"); },
         false, true},
        {"a link at the temporary name",
         [](const fs::path& r, const fs::path& o) { fs::create_symlink(o, r / "panel-token.new"); },
         true, false},
    };
    for (const Setup& s : setups) {
        SCOPED_TRACE(s.what);
        fs::remove(fs::path(root) / "panel-token");
        fs::remove(fs::path(root) / "panel-token.new");
        s.make(root, outside);
        std::string error;
        const std::string token = KeptToken(root, s.renew, &error);
        EXPECT_EQ(token.empty(), s.refused) << error;
        EXPECT_EQ(error.empty(), !s.refused) << error;
        std::ifstream in(outside);
        std::string content;
        std::getline(in, content);
        EXPECT_EQ(content, "precious");
        if (!s.refused) {
            struct stat info {};
            ASSERT_EQ(lstat((root + "/panel-token").c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(info.st_mode & 0777, 0600u);
        }
    }
    std::filesystem::remove_all(root);
}

TEST(WebLanAccess, AddressesByIpWithTheToken) {
    EXPECT_EQ(ReachableUrls("192.0.2.7", 8080, "tok12345"),
              std::vector<std::string>{"http://192.0.2.7:8080/?token=tok12345"});
    EXPECT_EQ(ReachableUrls("fd00::7", 80, ""), std::vector<std::string>{"http://[fd00::7]:80/"});
    // Every interface's address, the loopback ones last; IPv6 only for ::.
    const auto any4 = ReachableUrls("0.0.0.0", 9000, "tok12345");
    ASSERT_FALSE(any4.empty());
    EXPECT_EQ(any4.back(), "http://127.0.0.1:9000/?token=tok12345");
    for (const std::string& url : any4) EXPECT_EQ(url.find('['), std::string::npos) << url;
    const auto any6 = ReachableUrls("::", 9000, "");
    EXPECT_NE(std::find(any6.begin(), any6.end(), "http://[::1]:9000/"), any6.end());
}

// The QR code's top-left finder (a dark 7 x 7 ring around a 3 x 3 core) drawn with the light
// modules as half blocks, inside a quiet zone of two light modules.
TEST(WebLanAccess, QrCodeInHalfBlocks) {
    const std::vector<std::string> lines = QrLines("http://192.0.2.7:8080/");
    ASSERT_FALSE(lines.empty());
    auto cells = [](const std::string& line) {  // one string per character cell
        std::vector<std::string> out;
        for (size_t i = 0; i < line.size();) {
            const size_t n = (line[i] & 0x80) == 0 ? 1 : 3;
            out.push_back(line.substr(i, n));
            i += n;
        }
        return out;
    };
    const auto top = cells(lines[0]), ring = cells(lines[1]), core = cells(lines[2]);
    const size_t side = top.size();
    EXPECT_EQ(lines.size(), (side + 1) / 2);
    EXPECT_EQ((side - 4 - 21) % 4, 0u);  // a QR code is 21 + 4k modules wide
    for (const std::string& c : top) EXPECT_EQ(c, "\u2588");
    const std::vector<std::string> ring_row = {"\u2588", "\u2588", " ",      "\u2584", "\u2584",
                                               "\u2584", "\u2584", "\u2584", " "};
    const std::vector<std::string> core_row = {"\u2588", "\u2588", " ",      "\u2588", " ",
                                               " ",      " ",      "\u2588", " "};
    EXPECT_EQ(std::vector<std::string>(ring.begin(), ring.begin() + 9), ring_row);
    EXPECT_EQ(std::vector<std::string>(core.begin(), core.begin() + 9), core_row);
}

// The same code as an SVG picture, a unit a module inside a quiet zone of four: the finder's
// dark ring from (4, 4), its light ring, its dark core; nothing for a text beyond a QR code.
TEST(WebLanAccess, QrCodeAsSvg) {
    const std::string svg = QrSvg("http://192.0.2.7:8080/?instance=Q4D&token=0123456789abcdef");
    ASSERT_EQ(svg.rfind("<svg ", 0), 0u);
    auto dark = [&](int x, int y) {
        return svg.find("M" + std::to_string(x) + " " + std::to_string(y) + "h1") !=
               std::string::npos;
    };
    for (int i = 4; i < 11; ++i) {
        EXPECT_TRUE(dark(i, 4) && dark(4, i)) << i;
        EXPECT_FALSE(dark(i, 3) || dark(3, i)) << i;  // the quiet zone
    }
    EXPECT_FALSE(dark(5, 5));
    EXPECT_TRUE(dark(7, 7));
    EXPECT_EQ(QrSvg(std::string(8000, 'x')), "");
}

// --- The control API's picture commands
// ------------------------------------------------------------

class PictureCommands : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = TempFolder();
        host_ = StartPanel(root_);
        ASSERT_TRUE(host_);
        api_ = std::make_unique<host::ControlApi>(*host_);
        Do(R"({"cmd":"sim","running":false})");
        Do(R"({"cmd":"step"})");
    }
    void TearDown() override {
        api_.reset();
        host_.reset();
        std::filesystem::remove_all(root_);
    }
    json Do(const std::string& line) { return json::parse(api_->HandleLine(line)); }
    std::string root_;
    std::unique_ptr<host::Host> host_;
    std::unique_ptr<host::ControlApi> api_;
};

TEST_F(PictureCommands, RenderWritesAPngOfTheWindowOrInstance) {
    const json window = Do(R"({"cmd":"render","path":"shots/panel.png"})");
    ASSERT_EQ(window["ok"], true) << window;
    EXPECT_EQ(window["width"], 1860);
    EXPECT_EQ(window["height"], 1110);
    std::ifstream file(root_ + "/shots/panel.png", std::ios::binary);
    char signature[4] = {};
    file.read(signature, 4);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");

    const json scaled = Do(R"({"cmd":"render","instance":"Attitude","scale":0.5})");
    ASSERT_EQ(scaled["ok"], true) << scaled;
    EXPECT_EQ(scaled["width"], 150);
    EXPECT_EQ(scaled["png"].get<std::string>().rfind("iVBORw0KGgo", 0),
              0u);  // base64 of the PNG signature
}

TEST_F(PictureCommands, RenderRefusesBadFields) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"cmd":"render","scale":0})", "field \"scale\""},
        {R"({"cmd":"render","scale":"nan"})", "field \"scale\""},
        {R"({"cmd":"render","scale":17})", "field \"scale\""},
        {R"({"cmd":"render","window":12})", "no window 12"},
        {R"({"cmd":"render","window":1,"instance":"Attitude"})", "give one of them"},
        {R"({"cmd":"render","instance":"Q4D"})", "not installed"},
        {R"({"cmd":"render","path":"../outside.png"})", "inside the simulation's folder"},
        {R"({"cmd":"render","path":"/tmp/outside.png"})", "relative"},
        {R"({"cmd":"display","window":12})", "no window 12"},
    };
    for (const auto& [line, message] : cases) {
        const json a = Do(line);
        EXPECT_EQ(a["ok"], false) << line;
        EXPECT_NE(a["error"].get<std::string>().find(message), std::string::npos)
            << line << ": " << a["error"];
    }
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(root_).parent_path() / "outside.png"));
}

TEST_F(PictureCommands, DisplayListsChangeRevisionOnlyWhenThePictureChanges) {
    auto revisions = [&] {
        std::map<std::string, uint64_t> r;
        const json lists = Do(R"({"cmd":"display","window":1})");
        for (const json& i : lists["instances"]) r[i["id"]] = i["revision"];
        return r;
    };
    const auto first = revisions();
    EXPECT_EQ(first.size(), 20u);
    Do(R"({"cmd":"step"})");
    EXPECT_EQ(revisions(), first);  // paused: nothing moved
    Do(R"({"cmd":"click","instance":"Masterswitch","x":50,"y":50})");
    Do(R"({"cmd":"step"})");
    auto after = revisions();
    EXPECT_EQ(after["Masterswitch"], first.at("Masterswitch") + 1);
    after["Masterswitch"] = first.at("Masterswitch");
    EXPECT_EQ(after, first);

    // The records are the module's to change: a text box's colour alone changes the picture.
    host::GaugeInstance* radio = host_->FindInstance("Icom");
    ASSERT_TRUE(radio != nullptr && radio->states.size() > 1);
    auto* window = ElementAs<StringElement>(radio->states[1].element);
    const uint32_t ink = window->fore_color;
    window->fore_color = 0x0000FF;
    Do(R"({"cmd":"step"})");
    after = revisions();
    window->fore_color = ink;
    EXPECT_EQ(after["Icom"], first.at("Icom") + 1);

    // A command carries what a canvas needs to draw it.
    const json lists = Do(R"({"cmd":"display","window":1})");
    const json& attitude = *std::find_if(lists["instances"].begin(), lists["instances"].end(),
                                         [](const json& i) { return i["id"] == "Attitude"; });
    EXPECT_EQ(attitude["clip"], json({320.0, 15.0, 300.0, 290.0}));
    bool sprite = false;
    for (const json& c : attitude["commands"])
        if (c.contains("companion")) {
            sprite = true;
            EXPECT_EQ(c["companion"], c["bitmap"].get<int>() + 1);
            EXPECT_EQ(c["transform"].size(), 6u);
        }
    EXPECT_TRUE(sprite);
}

// --- The update stream's encoding
// -----------------------------------------------------------------

// Applies one event to the lists kept by instance id, by the rules of update_encoder.h (as the page
// does).
void ApplyEvent(const json& event, json& meta, std::map<std::string, json>& lists) {
    if (event.contains("meta")) meta = event["meta"];
    for (const json& l : event.value("lists", json::array())) lists[l["id"]] = l;
    for (const json& d : event.value("d", json::array())) {
        json& c =
            lists[meta["instances"][d[0].get<size_t>()]["id"]]["commands"][d[1].get<size_t>()];
        if (d[2].is_string()) {
            c["text"] = d[2];
        } else if (d[2].is_array()) {
            c["bitmap"] = d[2][0];
        } else {
            std::vector<double> t = c["transform"];
            if (d.size() == 5) {
                const double s = std::hypot(t[0], t[1]), a = d[4].get<double>() * M_PI / 180;
                t = {s * std::cos(a), s * std::sin(a), -s * std::sin(a), s * std::cos(a), 0, 0};
            } else if (d.size() == 8) {
                for (size_t n = 0; n < 4; ++n) t[n] = d[2 + n];
            }
            t[4] = d[d.size() == 8 ? 6 : 2];
            t[5] = d[d.size() == 8 ? 7 : 3];
            c["transform"] = t;
        }
    }
}

TEST_F(PictureCommands, StreamDeltasRebuildTheHostsListsAndAreSmall) {
    UpdateEncoder encoder;
    auto& pictures = api_->pictures();
    std::string event;
    pictures.Refresh();
    encoder.Encode(*host_, pictures, nullptr, event);
    ASSERT_EQ(event.rfind("data: ", 0), 0u);
    json meta;
    std::map<std::string, json> lists;
    ApplyEvent(json::parse(event.substr(6)), meta, lists);
    ASSERT_EQ(lists.size(), 21u);
    std::string snapshot;
    encoder.Snapshot(snapshot);

    // Nothing changed: nothing to send, but after a few such updates an empty event, by which a
    // viewer knows that the stream still lives.
    for (int quiet = 1; quiet <= 2 * UpdateEncoder::kQuietUpdates; ++quiet) {
        pictures.Refresh();
        encoder.Encode(*host_, pictures, nullptr, event);
        EXPECT_EQ(event, quiet % UpdateEncoder::kQuietUpdates == 0 ? "data: {}\n\n" : "") << quiet;
    }

    // Needles, the attitude card and the compass turn and slide, a switch's icon changes, the
    // engine monitor's texts come on; the model stands, so the tokens stay as set.
    size_t largest = 0, deltas = 0;
    for (int update = 0; update < 60; ++update) {
        for (const auto& [token, value] : {std::pair{"airspeed", 40.0 + update},
                                           {"altitude", 100.0 * update},
                                           {"bank", 20.0 * std::sin(update / 9.0)},
                                           {"pitch", update % 12 - 6.0},
                                           {"heading", 7.0 * update}})
            Do(json{{"cmd", "set"}, {"token", token}, {"value", value}}.dump());
        if (update == 10) Do(R"({"cmd":"click","instance":"Masterswitch","x":50,"y":50})");
        Do(R"({"cmd":"step"})");
        pictures.Refresh();
        encoder.Encode(*host_, pictures, nullptr, event);
        if (event.empty()) continue;
        const json e = json::parse(event.substr(6));
        deltas += e.value("d", json::array()).size();
        if (!e.contains("lists")) largest = std::max(largest, event.size());
        ApplyEvent(e, meta, lists);
    }
    EXPECT_GT(deltas, 100u);
    EXPECT_LT(largest * 10, snapshot.size());

    const json shown = Do(R"({"cmd":"display"})")["instances"];
    for (const json& want : shown) {
        const json& got = lists[want["id"]];
        ASSERT_EQ(got["commands"].size(), want["commands"].size()) << want["id"];
        for (size_t c = 0; c < want["commands"].size(); ++c) {
            const json& w = want["commands"][c];
            const json& g = got["commands"][c];
            const std::string where =
                want["id"].get<std::string>() + " command " + std::to_string(c);
            EXPECT_EQ(g.value("bitmap", -1), w.value("bitmap", -1)) << where;
            EXPECT_EQ(g.value("text", ""), w.value("text", "")) << where;
            if (!w.contains("transform")) continue;
            for (size_t n = 0; n < 6; ++n)
                EXPECT_NEAR(g["transform"][n].get<double>(), w["transform"][n].get<double>(), 2e-3)
                    << where << " transform " << n;
        }
    }
}

}  // namespace
}  // namespace web
