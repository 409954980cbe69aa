// The live panel's connections, below HTTP's meaning: one I/O thread reads each request whole
// before anyone answers it, and writes every answer and what the viewers' sockets would not take at
// once; a few worker threads answer whole requests from memory. So an idle, half-sent or slow
// connection costs no thread, a viewer that does not read costs a bounded share of one log of
// updates and is then dropped, and the workers that answer the control API are never held by the
// network.
//
// What is broadcast goes into one log (broadcast_log.h), and the viewers are sent to in one pass
// that takes the lock once: by the broadcasting thread itself when the I/O thread is waiting, so
// that an update wakes no other thread, else by the I/O thread.
//
// Each request is framed (http_framing.h) before a worker sees it, so what reaches a worker is a
// whole, well-framed request; the exchange is passed to the worker, and by it to whatever makes
// its connection a viewer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "broadcast_log.h"
#include "poller.h"
#include "stream_socket.h"

namespace web {

struct ConnectionLimits {
    size_t max_body = 64 * 1024;  // bytes of a request body, whatever its transfer encoding
    size_t max_head = 16 * 1024;  // bytes of the request line and headers
    int max_header_lines = 100;
    // Open connections besides the viewers, and as many more as there are free viewer places.
    int max_connections = 256;
    int max_viewers = 128;                // update streams
    size_t viewer_backlog = 1024 * 1024;  // bytes queued for one viewer before it is dropped
    // Threads that answer requests. A request for the host's data (a catalog, a picture sheet, the
    // API) waits for the host thread, busy with the first update while a page opens: the page's
    // six connections ask for its catalogs and sheets beside its scripts, and the scripts must
    // still find a thread free.
    int workers = 8;
    std::chrono::milliseconds request_timeout{10000};  // from a request's first byte to its last
    std::chrono::milliseconds idle_timeout{5000};      // keep-alive between requests
    std::chrono::milliseconds write_timeout{10000};    // an answer must make progress this often
};

class Connections {
public:
    using Viewer = web::Viewer;
    // One whole request for a worker, and its answer.
    struct Exchange {
        std::string request;  // request line, headers and body as received
        std::string remote_ip;
        int remote_port = 0;
        std::string answer;              // the whole response, written by the worker
        bool close = false;              // close the connection once the answer is sent
        std::shared_ptr<Viewer> viewer;  // set by BecomeViewer
    };
    using Answer = std::function<void(Exchange&)>;

    Connections(ConnectionLimits limits, Answer answer);
    ~Connections();
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;

    // Starts the I/O thread and the workers.
    void Start();
    // Takes over an accepted socket (from the accepting thread).
    void Adopt(platform::SocketHandle fd);
    // Ends the threads' work (from any thread); Join() then waits for them and closes every
    // connection and viewer.
    void Stop();
    void Join();

    // From the worker answering the exchange: its connection becomes a viewer once the answer is
    // done (the worker's own answer is not sent). Null when every viewer place is taken.
    std::shared_ptr<Viewer> ClaimViewer(Exchange& exchange);
    // The viewer's stream starts with `first` (its HTTP head included), then everything broadcast
    // after this call. From any thread.
    void StartViewer(const std::shared_ptr<Viewer>& viewer, SharedBytes first);
    // From the worker that claimed a viewer for the exchange: it is not to be one after all.
    void CancelViewer(Exchange& exchange);
    // Queues the same bytes for every viewer, from any thread, without waiting on a socket or on
    // the I/O thread, and sends them where the sockets take them. A viewer whose backlog passes
    // the limit, or that is more than a log's length of broadcasts behind, is dropped.
    void Broadcast(const SharedBytes& bytes);

    int viewers() const;
    int connections() const;
    uint64_t dropped_viewers() const { return dropped_viewers_.load(); }

private:
    struct Conn;

    bool Append(const SharedBytes& bytes);
    void IoLoop();
    int WaitMs() const;
    void OnEvent(uint64_t id, uint32_t events);
    void OnViewerEvent(Conn& c, uint32_t events);
    void TakeAdopted();
    void CloseAll();
    void WorkerLoop();
    void TakeNew(std::vector<platform::SocketHandle>& fresh);
    uint64_t Evictable() const;
    void TakeAnswered();
    void Read(Conn& c);
    void Parse(Conn& c);
    void Refuse(Conn& c, int status, const char* reason);
    void Flush(Conn& c);
    void FlushViewers();
    void SendViewer(Conn& c);
    void Close(uint64_t id);
    void Interest(Conn& c, uint32_t events);
    void Sweep();
    void Wake();

    const ConnectionLimits limits_;
    const Answer answer_;
    platform::Poller poller_;  // the connections' sockets, keyed by their ids
    std::atomic<bool> stopping_{false};
    std::thread io_thread_;
    std::vector<std::thread> workers_;
    std::mutex join_mutex_;

    // The I/O thread's own, under io_mutex_: held by the I/O thread except while it waits for
    // events, and by a broadcasting thread that found it waiting.
    std::mutex io_mutex_;
    std::map<uint64_t, std::unique_ptr<Conn>> conns_;
    uint64_t next_id_ = 1;
    int http_count_ = 0;
    std::chrono::steady_clock::time_point last_sweep_{};
    std::vector<Conn*> viewer_conns_;  // the connections that are viewers, in conns_
    std::vector<SharedBytes> hold_;    // log entries from hold_from_ on, for this pass's sends
    uint64_t hold_from_ = 0;
    uint64_t passed_head_ = 0;  // the log's head at the last pass
    bool viewer_work_ = false;  // a viewer may send without anything new in the log
    std::vector<uint64_t> closing_;

    // Handed between threads.
    std::mutex handoff_mutex_;
    std::vector<platform::SocketHandle> adopted_;
    std::deque<std::pair<uint64_t, std::unique_ptr<Exchange>>> answered_;
    std::condition_variable jobs_cv_;
    std::deque<std::pair<uint64_t, std::unique_ptr<Exchange>>> jobs_;

    // The viewers and the log: filled by Broadcast, read by the I/O thread.
    mutable std::mutex viewers_mutex_;
    std::vector<std::shared_ptr<Viewer>> viewers_;
    std::unique_ptr<BroadcastLog> log_;
    std::chrono::steady_clock::time_point last_broadcast_{};
    std::atomic<int> http_connections_{0};
    std::atomic<uint64_t> dropped_viewers_{0};
};

}  // namespace web
