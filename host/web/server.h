// The live panel over HTTP: the page, the control API at POST /api, the bitmaps, and a stream of
// the changed display lists at the host's update rate (server-sent events at /events).
//
// The host is single-threaded: one host thread runs the 18 updates a second and every request's
// host work, handed to it through a queue. HTTP threads never touch the host themselves. The
// connections (connections.h) are read and written by one I/O thread; a few workers answer whole
// requests through the HTTP library; the update streams are queues of bytes shared by every viewer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "connections.h"
#include "control_api.h"
#include "host.h"
#include "host_thread.h"
#include "request_guard.h"
#include "update_encoder.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace host {
class FlightGearLink;
}

namespace web {

struct ServeOptions {
    std::string bind = "127.0.0.1";
    int port = 8080;              // 0: any free port (see PanelServer::port())
    bool token_waived = false;    // listen beyond the loopback address without an access token
    std::string token;            // the access token; empty: a random one where one is needed
    size_t max_body = 64 * 1024;  // bytes of a request body, whatever its transfer encoding
    int max_streams = 128;        // update streams open at once
    size_t stream_backlog = 1024 * 1024;  // bytes queued for a viewer before it is dropped
    int max_connections = 256;            // open connections besides the update streams
    std::chrono::milliseconds request_timeout{10000};  // a request's first byte to its last
    // An answer, or a viewer's stream, must make progress this often: a viewer that reads nothing
    // for this long is dropped.
    std::chrono::milliseconds write_timeout{10000};
    // The largest picture of /render.png and of the render command over /api, in pixels: its
    // drawing needs about 12 bytes a pixel.
    int64_t max_render_pixels = 4096 * 4096;
};

class PanelServer {
public:
    explicit PanelServer(std::unique_ptr<host::Host> host, ServeOptions options = {});
    ~PanelServer();
    PanelServer(const PanelServer&) = delete;
    PanelServer& operator=(const PanelServer&) = delete;

    // Binds the listening socket. False with a message when the address or port cannot be had.
    bool Bind(std::string* error);
    int port() const { return port_; }
    // Empty when no token is asked for.
    const std::string& token() const { return guard_.token; }
    // The page's address, with the token when one is asked for.
    std::string Url() const;

    // Serves until Stop(): starts the host thread (18 updates a second) and answers requests on
    // this thread. At the end the host thread kills the gauges in order (Host::Shutdown).
    void Run();
    // From any thread (a signal's); Run() then returns.
    void Stop();

    // Runs `work` on the host thread and waits for it. False (nothing ran) once the host has
    // stopped.
    bool OnHost(const std::function<void(host::Host&, host::ControlApi&)>& work);

    // Update streams open now, and how many were dropped for not reading.
    int viewers() const { return connections_->viewers(); }
    uint64_t dropped_viewers() const { return connections_->dropped_viewers(); }

    // Serves the bytes that one connection sends, without a socket (requests one after another,
    // as a kept-alive connection sends them), and gives back what the server wrote. The fuzzer
    // reaches the request handling so. In place of Run(), never beside it: no host thread is
    // started, the calling thread is the host thread. Each call is one update of the host
    // (published to the streams as the host thread publishes it) and then the requests, whose
    // host work runs at once on this thread; OnHost from this thread does the same. Handing work
    // to another thread cost the fuzzer most of its time in waiting for that thread to be
    // scheduled.
    std::string AnswerBytes(std::string_view bytes);

private:
    class Http;

    void HostLoop();
    void Publish(bool status_due);
    void WatchPackets();
    void Answer(Connections::Exchange& exchange);
    void StartStream(Connections::Exchange& exchange);
    void Routes();
    void GuardRequests();
    void RouteAssets();
    void RouteApi();
    void RouteBitmaps();
    std::shared_ptr<const std::string> Sheet(const std::string& module, const std::string& variant);
    void MakeSheets();
    void PreloadPictures(const httplib::Request& req, httplib::Response& res) const;
    void RouteRender();
    bool ClaimRender(const host::PictureInputs& picture, int* status, std::string* error);
    void ApiRender(const nlohmann::json& command, httplib::Response& res);
    void RouteQr();
    void RouteEvents();

    std::unique_ptr<host::Host> host_;
    std::unique_ptr<host::ControlApi> api_;  // used on the host thread only
    ServeOptions options_;
    std::unique_ptr<Connections> connections_;
    std::unique_ptr<Http> server_;
    GuardRules guard_;
    int port_ = 0;

    HostThread host_thread_;
    std::thread host_runner_;  // runs host_thread_'s loop

    // What the streams carry, made on the host thread once per update.
    UpdateEncoder encoder_;
    std::chrono::steady_clock::time_point status_made_{};
    bool status_due_ = false;  // a command ran: the next update's event carries the status

    // The FlightGear link when it feeds the panel, and the thread that wakes the host as its
    // datagrams arrive.
    const host::FlightGearLink* link_ = nullptr;
    std::thread packet_watcher_;

    std::atomic<bool> listening_done_{false};
    bool in_memory_ = false;  // AnswerBytes has served: the host is run on its caller's thread
    // Pictures drawn off the host thread from its states: the modules stay loaded until they end.
    std::atomic<int> renders_{0};
    // A claimed picture's place, given back when its drawing ends, however it ends.
    struct RenderSlot {
        std::atomic<int>& renders;
        ~RenderSlot() { --renders; }
    };

    // PNG bytes of bitmaps, by module, id and picture: encoded once.
    std::mutex png_mutex_;
    std::map<std::string, std::shared_ptr<const std::string>> png_cache_;
    std::string etag_;
    // The modules' names, taken as the server is made (they do not change while it runs): the
    // whole page's first pictures are named in its HTML's answer, to be asked for at once.
    std::vector<std::string> module_names_;
    // The pictures' atlas sheets, made one at a time (by MakeSheets as the server starts, or by
    // the first request for one).
    std::mutex sheet_mutex_;
    std::thread sheet_maker_;
};

}  // namespace web
