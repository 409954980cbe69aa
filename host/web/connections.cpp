#include "connections.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string_view>

#include "broadcast_log.h"
#include "http_framing.h"

using platform::kReadable;
using platform::kWritable;

namespace web {

namespace {

using Clock = std::chrono::steady_clock;

// A viewer's socket buffer: small, so that a viewer that does not read shows in its queue soon.
constexpr int kViewerSendBuffer = 64 * 1024;
// After a refusal the rest of what the peer sends is read and dropped for a while, so that the
// answer is not lost to a reset.
constexpr auto kDrainTime = std::chrono::seconds(2);
constexpr size_t kDrainBytes = 1024 * 1024;
// A viewer that has been sent nothing for this long gets a comment, so that a dead peer shows.
constexpr auto kKeepAlive = std::chrono::seconds(10);
constexpr auto kSweepPeriod = std::chrono::milliseconds(100);
// How long the I/O thread sleeps when nothing wakes it (Connections::WaitMs).
constexpr int kSweepWaitMs = 100;
constexpr int kViewersWaitMs = 1000;

}  // namespace

struct Connections::Conn {
    enum class Phase { kReading, kAnswering, kWriting, kDraining };
    uint64_t id = 0;
    platform::SocketHandle fd = platform::kNoSocket;
    std::string ip;
    int port = 0;
    Phase phase = Phase::kReading;
    uint32_t events = 0;
    std::string in;
    std::string out;
    size_t out_sent = 0;
    bool started = false;  // bytes of a request have come
    bool continue_sent = false;
    bool peer_closed = false;
    bool close_after = false;
    size_t drained = 0;
    Clock::time_point deadline;
    std::shared_ptr<Viewer> viewer;  // a viewer's connection
    bool want_write = false;         // a viewer's socket was full
};

Connections::Connections(ConnectionLimits limits, Answer answer)
    : limits_(limits), answer_(std::move(answer)), log_(std::make_unique<BroadcastLog>()) {
    hold_.reserve(kViewerFrames);
}

Connections::~Connections() {
    Stop();
    Join();
}

void Connections::Start() {
    io_thread_ = std::thread([this] { IoLoop(); });
    for (int i = 0; i < std::max(1, limits_.workers); ++i)
        workers_.emplace_back([this] { WorkerLoop(); });
}

void Connections::Adopt(platform::SocketHandle fd) {
    {
        std::lock_guard lock(handoff_mutex_);
        if (!stopping_) {
            adopted_.push_back(fd);
            fd = platform::kNoSocket;
        }
    }
    platform::CloseSocket(fd);
    Wake();
}

void Connections::Stop() {
    {
        std::lock_guard lock(handoff_mutex_);
        stopping_ = true;
    }
    jobs_cv_.notify_all();
    Wake();
}

void Connections::Join() {
    std::lock_guard lock(join_mutex_);
    if (io_thread_.joinable()) io_thread_.join();
    for (std::thread& t : workers_)
        if (t.joinable()) t.join();
    workers_.clear();
    std::lock_guard handoff(handoff_mutex_);
    for (const platform::SocketHandle fd : adopted_) platform::CloseSocket(fd);
    adopted_.clear();
}

void Connections::Wake() { poller_.Wake(); }

std::shared_ptr<Connections::Viewer> Connections::ClaimViewer(Exchange& exchange) {
    std::lock_guard lock(viewers_mutex_);
    if (static_cast<int>(viewers_.size()) >= limits_.max_viewers) return nullptr;
    auto viewer = std::make_shared<Viewer>();
    viewers_.push_back(viewer);
    exchange.viewer = viewer;
    return viewer;
}

void Connections::StartViewer(const std::shared_ptr<Viewer>& viewer, SharedBytes first) {
    {
        std::lock_guard lock(viewers_mutex_);
        if (viewer->dropped || viewer->started || !first) return;
        // The first bytes (the whole picture) are sent whatever their size: the limit is on what
        // piles up behind them.
        viewer->first = std::move(first);
        viewer->start = log_->head;
        viewer->start_bytes = log_->bytes;
        viewer->started = true;
    }
    Wake();
}

void Connections::CancelViewer(Exchange& exchange) {
    if (!exchange.viewer) return;
    std::lock_guard lock(viewers_mutex_);
    exchange.viewer->Drop();
    std::erase(viewers_, exchange.viewer);
    exchange.viewer.reset();
}

void Connections::Broadcast(const SharedBytes& bytes) {
    if (!Append(bytes)) return;
    // Sent from this thread while the I/O thread waits: waking that thread for every update cost
    // more than sending to a viewer.
    std::unique_lock io(io_mutex_, std::try_to_lock);
    if (io.owns_lock() && !stopping_) return FlushViewers();
    if (io.owns_lock()) io.unlock();
    Wake();
}

bool Connections::Append(const SharedBytes& bytes) {
    if (!bytes || bytes->empty()) return false;
    std::lock_guard lock(viewers_mutex_);
    last_broadcast_ = Clock::now();
    if (viewers_.empty()) return false;
    log_->Append(bytes, limits_.viewer_backlog);
    return true;
}

int Connections::viewers() const {
    std::lock_guard lock(viewers_mutex_);
    return static_cast<int>(viewers_.size());
}

int Connections::connections() const { return http_connections_.load(); }

void Connections::WorkerLoop() {
    for (;;) {
        std::pair<uint64_t, std::unique_ptr<Exchange>> job;
        {
            std::unique_lock lock(handoff_mutex_);
            jobs_cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        Exchange& ex = *job.second;
        try {
            answer_(ex);
        } catch (...) {
            ex.answer = CannedAnswer(500, "internal error");
            ex.close = true;
            // A viewer claimed but never started would hold its place with nothing to send.
            bool started = false;
            if (ex.viewer) {
                std::lock_guard lock(viewers_mutex_);
                started = ex.viewer->started;
            }
            if (!started) CancelViewer(ex);
        }
        if (ex.viewer) ex.answer.clear();
        {
            std::lock_guard lock(handoff_mutex_);
            answered_.push_back(std::move(job));
        }
        Wake();
    }
}

void Connections::Interest(Conn& c, uint32_t events) {
    if (c.events == events) return;
    poller_.Change(c.fd, c.id, events);
    c.events = events;
}

void Connections::Close(uint64_t id) {
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    Conn& c = *it->second;
    poller_.Remove(c.fd);
    platform::CloseSocket(c.fd);
    if (c.viewer) {
        {
            std::lock_guard lock(viewers_mutex_);
            c.viewer->Drop();
            std::erase(viewers_, c.viewer);
        }
        std::erase(viewer_conns_, &c);
    } else {
        http_connections_ = --http_count_;
    }
    conns_.erase(it);
}

void Connections::TakeNew(std::vector<platform::SocketHandle>& fresh) {
    const auto now = Clock::now();
    for (const platform::SocketHandle fd : fresh) {
        platform::PrepareConnection(fd);
        // The free stream places count too: a burst of viewers opening their streams at once is
        // taken whole, each connection holding a place until its request makes it a viewer.
        const int free_places =
            std::max(0, limits_.max_viewers - static_cast<int>(viewer_conns_.size()));
        if (http_count_ >= limits_.max_connections + free_places) {
            const uint64_t victim = Evictable();
            if (victim == 0) {
                const std::string busy = CannedAnswer(503, "too many connections");
                platform::Send(fd, busy.data(), busy.size());
                platform::CloseSocket(fd);
                continue;
            }
            Close(victim);
        }
        auto c = std::make_unique<Conn>();
        c->id = next_id_++;
        c->fd = fd;
        platform::PeerAddress(fd, &c->ip, &c->port);
        c->deadline = now + limits_.idle_timeout;
        c->events = kReadable;
        if (!poller_.Add(fd, c->id, c->events)) {
            platform::CloseSocket(fd);
            continue;
        }
        http_connections_ = ++http_count_;
        conns_.emplace(c->id, std::move(c));
    }
}

// The connection to close for a newcomer at the cap: an idle keep-alive one (which may be closed at
// any time), else the one whose request has been coming for longest. A whole request arrives in
// milliseconds, so what has waited longest is what sends slowest: a peer that opens connections and
// sends half a head cannot keep newcomers out. Those a worker answers or that are being written are
// never taken. 0: none.
uint64_t Connections::Evictable() const {
    uint64_t partial = 0;
    Clock::time_point earliest = Clock::time_point::max();
    for (const auto& [id, c] : conns_) {
        if (c->viewer || c->phase != Conn::Phase::kReading) continue;
        if (!c->started) return id;
        if (c->deadline < earliest) {
            earliest = c->deadline;
            partial = id;
        }
    }
    return partial;
}

void Connections::TakeAnswered() {
    std::deque<std::pair<uint64_t, std::unique_ptr<Exchange>>> done;
    {
        std::lock_guard lock(handoff_mutex_);
        if (answered_.empty()) return;
        done.swap(answered_);
    }
    for (auto& [id, ex] : done) {
        auto it = conns_.find(id);
        if (it == conns_.end()) {
            // The peer went away while its request was answered.
            if (ex->viewer) {
                std::lock_guard lock(viewers_mutex_);
                ex->viewer->Drop();
                std::erase(viewers_, ex->viewer);
            }
            continue;
        }
        Conn& c = *it->second;
        if (ex->viewer) {
            c.viewer = std::move(ex->viewer);
            http_connections_ = --http_count_;
            platform::SetSendBuffer(c.fd, kViewerSendBuffer);
            c.in.clear();
            c.deadline = Clock::now() + limits_.write_timeout;
            Interest(c, kReadable);
            viewer_conns_.push_back(&c);
            viewer_work_ = true;
            continue;
        }
        c.out = std::move(ex->answer);
        c.out_sent = 0;
        c.close_after = ex->close || c.peer_closed;
        c.phase = Conn::Phase::kWriting;
        c.deadline = Clock::now() + limits_.write_timeout;
        Flush(c);
    }
}

void Connections::Read(Conn& c) {
    char buffer[16384];
    const size_t cap = limits_.max_head + 8 * limits_.max_body + 65536;
    for (;;) {
        const long n = platform::Receive(c.fd, buffer, sizeof buffer);
        if (n > 0) {
            if (c.phase == Conn::Phase::kDraining) {
                c.drained += static_cast<size_t>(n);
                if (c.drained > kDrainBytes) return Close(c.id);
                continue;
            }
            c.in.append(buffer, static_cast<size_t>(n));
            if (c.in.size() > cap) break;  // framing decides below
            continue;
        }
        if (n == 0) {
            if (c.phase == Conn::Phase::kDraining) return Close(c.id);
            c.peer_closed = true;
            break;
        }
        if (n == platform::kWouldBlock) break;
        return Close(c.id);
    }
    if (c.phase == Conn::Phase::kReading) Parse(c);
}

void Connections::Parse(Conn& c) {
    const RequestFraming f = FrameRequest(c.in, {.max_body = limits_.max_body,
                                                 .max_head = limits_.max_head,
                                                 .max_header_lines = limits_.max_header_lines});
    if (f.status != 0) return Refuse(c, f.status, f.reason);
    if (!f.complete) {
        if (c.in.size() > limits_.max_head + 8 * limits_.max_body)
            return Refuse(c, 413, "request too large");
        if (c.peer_closed) return Close(c.id);
        if (!c.in.empty() && !c.started) {
            c.started = true;
            c.deadline = Clock::now() + limits_.request_timeout;
        }
        if (f.expects_continue && !c.continue_sent) {
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            platform::Send(c.fd, kContinue.data(), kContinue.size());
            c.continue_sent = true;
        }
        return;
    }
    auto ex = std::make_unique<Exchange>();
    // The request as framed, less the lines that the library must not act on: an Expect answered
    // here already (or not needed), and a Range (http_framing.h).
    std::pair<size_t, size_t> cuts[] = {
        {f.expects_continue ? f.expect_begin : 0, f.expects_continue ? f.expect_end : 0},
        {f.range_begin, f.range_end}};
    if (cuts[1].first < cuts[0].first) std::swap(cuts[0], cuts[1]);
    size_t from = 0;
    for (const auto& [begin, end] : cuts) {
        if (begin == end) continue;
        ex->request.append(c.in, from, begin - from);
        from = end;
    }
    ex->request.append(c.in, from, f.length - from);
    c.in.erase(0, f.length);
    ex->remote_ip = c.ip;
    ex->remote_port = c.port;
    c.phase = Conn::Phase::kAnswering;
    Interest(c, 0);
    {
        std::lock_guard lock(handoff_mutex_);
        jobs_.emplace_back(c.id, std::move(ex));
    }
    jobs_cv_.notify_one();
}

void Connections::Refuse(Conn& c, int status, const char* reason) {
    c.out = CannedAnswer(status, reason);
    c.out_sent = 0;
    c.close_after = true;
    c.in.clear();
    c.phase = Conn::Phase::kWriting;
    c.deadline = Clock::now() + limits_.write_timeout;
    Flush(c);
}

void Connections::Flush(Conn& c) {
    while (c.out_sent < c.out.size()) {
        const long n = platform::Send(c.fd, c.out.data() + c.out_sent, c.out.size() - c.out_sent);
        if (n > 0) {
            c.out_sent += static_cast<size_t>(n);
            c.deadline = Clock::now() + limits_.write_timeout;
            continue;
        }
        if (n == platform::kWouldBlock) return Interest(c, kWritable);
        return Close(c.id);
    }
    c.out.clear();
    c.out_sent = 0;
    if (c.close_after) {
        platform::ShutdownSend(c.fd);
        c.phase = Conn::Phase::kDraining;
        c.deadline = Clock::now() + kDrainTime;
        c.drained = 0;
        return Interest(c, kReadable);
    }
    c.phase = Conn::Phase::kReading;
    c.started = false;
    c.continue_sent = false;
    c.deadline = Clock::now() + limits_.idle_timeout;
    Interest(c, kReadable);
    if (!c.in.empty()) Parse(c);  // a request sent before this answer
}

// One pass over every viewer: under the lock once, the viewers that fell too far behind are
// dropped, the entries that nobody needs any more leave the log, and the entries to send are held;
// then each viewer's socket takes what it can, without the lock.
void Connections::FlushViewers() {
    if (viewer_conns_.empty()) return;
    {
        std::lock_guard lock(viewers_mutex_);
        BroadcastLog& log = *log_;
        if (log.head == passed_head_ && !viewer_work_) return;
        passed_head_ = log.head;
        viewer_work_ = false;
        uint64_t from = log.head;
        for (Conn* c : viewer_conns_) {
            Viewer& v = *c->viewer;
            if (!v.dropped && v.started && !v.taken) {
                v.taken = true;
                v.on_first = true;
                v.next = v.start;
                v.offset = 0;
            }
            if (v.dropped) {
                closing_.push_back(c->id);
                continue;
            }
            if (!v.taken) continue;
            if (v.next < log.tail || v.Behind(log) > limits_.viewer_backlog) {
                v.Drop();
                ++dropped_viewers_;
                closing_.push_back(c->id);
                continue;
            }
            if (!c->want_write) from = std::min(from, v.next);
        }
        // A viewer that the I/O thread has not taken yet needs the log from its start.
        uint64_t needed = log.head;
        for (const auto& v : viewers_)
            if (v->started && !v->dropped) needed = std::min(needed, v->taken ? v->next : v->start);
        log.TrimTo(needed);
        hold_from_ = std::max(from, log.tail);
        hold_.clear();
        for (uint64_t n = hold_from_; n < log.head; ++n) hold_.push_back(log.At(n));
    }
    for (const uint64_t id : closing_) Close(id);
    closing_.clear();
    // SendViewer may close its connection, which leaves viewer_conns_: by index, from the end.
    for (size_t i = viewer_conns_.size(); i-- > 0;) {
        if (i >= viewer_conns_.size()) continue;
        Conn& c = *viewer_conns_[i];
        if (!c.want_write && c.viewer->taken) SendViewer(c);
    }
}

void Connections::SendViewer(Conn& c) {
    Viewer& v = *c.viewer;
    const uint64_t hold_end = hold_from_ + hold_.size();
    for (;;) {
        std::array<platform::SendPart, 16> parts{};
        size_t count = 0, total = 0;
        if (v.on_first) {
            parts[count] = {v.first->data() + v.offset, v.first->size() - v.offset};
            total += parts[count++].size;
        }
        for (uint64_t n = v.next; n < hold_end && count < parts.size(); ++n) {
            const std::string& bytes = *hold_[n - hold_from_];
            const size_t skip = !v.on_first && n == v.next ? v.offset : 0;
            parts[count] = {bytes.data() + skip, bytes.size() - skip};
            total += parts[count++].size;
        }
        if (count == 0) return Interest(c, kReadable);
        const long n = platform::SendParts(c.fd, std::span(parts.data(), count));
        if (n == platform::kWouldBlock) {
            c.want_write = true;
            return Interest(c, kReadable | kWritable);
        }
        if (n <= 0) return Close(c.id);
        c.deadline = Clock::now() + limits_.write_timeout;  // the viewer reads: it may go on
        // Past what went: the rest of the first bytes, then entries.
        size_t sent = static_cast<size_t>(n);
        if (v.on_first) {
            const size_t left = v.first->size() - v.offset;
            if (sent < left) {
                v.offset += sent;
                sent = 0;
            } else {
                sent -= left;
                v.on_first = false;
                v.first.reset();
                v.offset = 0;
            }
        }
        while (sent > 0) {
            const size_t left = hold_[v.next - hold_from_]->size() - v.offset;
            if (sent < left) {
                v.offset += sent;
                break;
            }
            sent -= left;
            ++v.next;
            v.offset = 0;
        }
        if (static_cast<size_t>(n) < total) {
            c.want_write = true;
            return Interest(c, kReadable | kWritable);
        }
    }
}

void Connections::Sweep() {
    const auto now = Clock::now();
    std::vector<uint64_t> late;
    std::vector<uint64_t> stalled;
    for (const auto& [id, c] : conns_) {
        if (!c->viewer && c->phase != Conn::Phase::kAnswering && now > c->deadline)
            late.push_back(id);
        // A viewer whose socket has taken nothing for the write timeout reads no more: its place
        // goes to another, long before its backlog would fill.
        if (c->viewer && c->want_write && now > c->deadline) stalled.push_back(id);
    }
    for (const uint64_t id : stalled) {
        ++dropped_viewers_;
        Close(id);
    }
    for (const uint64_t id : late) {
        Conn& c = *conns_.at(id);
        if (c.phase == Conn::Phase::kReading && c.started)
            Refuse(c, 408, "the request did not arrive in time");
        else
            Close(id);
    }
    bool quiet = false;
    {
        std::lock_guard lock(viewers_mutex_);
        quiet = !viewers_.empty() && now - last_broadcast_ > kKeepAlive;
    }
    if (quiet) {
        static const SharedBytes kStillHere =
            std::make_shared<const std::string>(": still here\n\n");
        Append(kStillHere);  // the pass that follows sends it
    }
}

// The I/O thread's loop, in the manner of an event library: wait for the sockets (or a wake-up),
// hand each ready socket to its phase's handler, then the periodic work: connections handed over
// or answered meanwhile, deadlines, and the viewers' sends.
void Connections::IoLoop() {
    std::array<platform::PollReady, 64> events;
    std::unique_lock io(io_mutex_);
    while (!stopping_) {
        const int wait = WaitMs();
        io.unlock();
        const int n = poller_.Wait(events, wait);
        io.lock();
        for (int i = 0; i < n; ++i) OnEvent(events[i].key, events[i].events);
        TakeAdopted();
        TakeAnswered();
        if (const auto now = Clock::now(); now - last_sweep_ >= kSweepPeriod) {
            last_sweep_ = now;
            Sweep();
        }
        FlushViewers();
    }
    CloseAll();
}

// A connection's deadline is kept to a sweep period; viewers alone need only their keep-alive;
// with no connection at all the thread sleeps until something wakes it.
int Connections::WaitMs() const {
    return http_count_ > 0 ? kSweepWaitMs : !viewer_conns_.empty() ? kViewersWaitMs : -1;
}

void Connections::OnEvent(uint64_t id, uint32_t events) {
    using platform::kHangUp;
    using platform::kSocketError;
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    Conn& c = *it->second;
    if (c.viewer) return OnViewerEvent(c, events);
    if (events & kSocketError) return Close(id);
    switch (c.phase) {
        case Conn::Phase::kWriting:
            if (events & kWritable) return Flush(c);
            if (events & kHangUp) return Close(id);
            return;
        case Conn::Phase::kAnswering:  // a worker has the request; only a hang-up matters
            if (events & kHangUp) Close(id);
            return;
        case Conn::Phase::kReading:
        case Conn::Phase::kDraining:
            if (events & (kReadable | kHangUp)) Read(c);
            return;
    }
}

// A viewer has nothing to say: what it sends is dropped, and its closing ends the stream. A socket
// that takes bytes again is sent to in the next pass.
void Connections::OnViewerEvent(Conn& c, uint32_t events) {
    if (events & (platform::kSocketError | platform::kHangUp)) return Close(c.id);
    if (events & kReadable) {
        char sink[4096];
        long r;
        while ((r = platform::Receive(c.fd, sink, sizeof sink)) > 0) {}
        if (r != platform::kWouldBlock) return Close(c.id);
    }
    if (events & kWritable) {
        c.want_write = false;
        viewer_work_ = true;
    }
}

void Connections::TakeAdopted() {
    std::vector<platform::SocketHandle> fresh;
    {
        std::lock_guard lock(handoff_mutex_);
        fresh.swap(adopted_);
    }
    TakeNew(fresh);
}

void Connections::CloseAll() {
    for (auto& [id, c] : conns_) {
        poller_.Remove(c->fd);
        platform::CloseSocket(c->fd);
    }
    conns_.clear();
    viewer_conns_.clear();
    hold_.clear();
    http_connections_ = http_count_ = 0;
    std::lock_guard lock(viewers_mutex_);
    for (const auto& v : viewers_) v->Drop();
    viewers_.clear();
}

}  // namespace web
