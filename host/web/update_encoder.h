// What the live panel's update stream carries, made once per host update on the host thread and
// shared by every viewer: the page's metadata when it changed, each changed display list as a few
// numbers per changed command, and the status line's changed fields.
//
// An event is one line of JSON after "data: " (server-sent events). Its members, each optional:
//   "meta"    the windows, instances and tokens (as the commands of those names give them)
//   "lists"   whole display lists, with "id", "window", "revision": on a viewer's first event,
//             and where a list's structure changed (a command shown or hidden, another kind,
//             element, companion, smoothing, clip or text box)
//   "d"       changes of single commands, [i, c, ...] with i the instance's index in
//             meta.instances and c the command's index in its list:
//               [i, c, x0, y0]                    the transform moved, its linear part unchanged
//               [i, c, x0, y0, a]                 turned: linear part s*(cos a, sin a, -sin a,
//                                                 cos a) in degrees, s the command's scale as it
//                                                 was (its linear part's column length)
//               [i, c, xx, yx, xy, yy, x0, y0]    any other transform
//               [i, c, [id]]                      another picture (an icon's index)
//               [i, c, "text"]                    a text box's text
//   "status"  on the first event the whole status; later only the fields that changed
// An event without members ("{}") comes after kQuietUpdates calls that had nothing to send: by it
// a viewer tells a stream on which nothing moves from a stream that is lost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host.h"
#include "panel_pictures.h"

namespace web {

class UpdateEncoder {
public:
    // About twice a second at the host's rate (every 444 ms): the page flags its data as stale
    // after 0.9 s without any event, within a second of a silent loss, and a late event or two
    // does not flag it. Each event wakes the browser (its network service, the page's process):
    // at six a second these alone cost a paused page three times an empty page's CPU.
    static constexpr int kQuietUpdates = 8;

    // The event of what changed since the last call (empty: nothing did). `status` is null when
    // the status is not due this time. Allocates only where something changed.
    void Encode(const host::Host& host, const host::PanelPictures& pictures,
                const nlohmann::json* status, std::string& event);

    // A viewer's first event: everything as of the last Encode.
    void Snapshot(std::string& event) const;

private:
    struct Sent {
        render::DisplayList list;
        uint64_t revision = 0;
        std::string id;
        uint32_t window = 0;
    };
    bool MetaChanged(const host::Host& host);
    void ListChange(size_t i, const render::DisplayList& now, std::string& deltas,
                    nlohmann::json& lists);
    nlohmann::json ListJson(const Sent& sent) const;

    std::vector<int64_t> meta_key_;    // what the metadata was made from
    std::vector<int64_t> key_next_;    // this call's, compared with meta_key_
    std::string meta_;                 // JSON
    nlohmann::json status_ = nullptr;  // the last status sent
    std::vector<Sent> sent_;           // parallel to the host's instances
    int quiet_ = 0;                    // calls since the last event
};

}  // namespace web
