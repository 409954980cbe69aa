// The control API: one command set of JSON objects, each answered by one JSON object,
// {"ok": true, ...} or {"ok": false, "error": "..."}. Every front end speaks it (docs/host.md).
// The commands are a constant table (control_api.cpp): a name, a small function, a line of help.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host.h"
#include "panel_pictures.h"

namespace host {

// What a command works on: the host, its pictures, the command, and the answer it fills in
// ({"ok": true} to start with).
struct CommandCall {
    Host& host;
    PanelPictures& pictures;
    const nlohmann::json& command;
    nlohmann::json answer;
};

struct Command {
    const char* name;
    // Throws BadCommand (through the field readers) for a bad field; else fills call.answer.
    void (*run)(CommandCall& call);
    const char* help;  // the fields it takes and what it answers, one line
};

// Every command, in the order `{"cmd":"help"}` lists them.
std::span<const Command> Commands();

// The render command in two steps, so that a front end with threads of its own draws the picture
// off the host thread: ControlApi::TakeRender reads the fields and copies the gauges' states on the
// host thread, DrawRender draws, encodes and writes on any thread while the modules stay loaded.
struct RenderJob {
    PictureInputs picture;
    nlohmann::json command;  // for the path, checked when the picture is written
    std::string root;        // the simulation's folder
};

class ControlApi {
public:
    explicit ControlApi(Host& host) : host_(host), pictures_(host) {}

    // Never throws: a bad command is answered with an error naming the field and what was expected.
    nlohmann::json Handle(const nlohmann::json& command);
    // One line of JSON in, one line of JSON out (no newline).
    std::string HandleLine(std::string_view line);

    // The render command's first step, on the host thread: {"ok": true} with `job` filled, or the
    // command's error answer.
    nlohmann::json TakeRender(const nlohmann::json& command, RenderJob& job);
    // Its second, on any thread: the answer the render command gives (never throws).
    static nlohmann::json DrawRender(const RenderJob& job);

    PanelPictures& pictures() { return pictures_; }

private:
    Host& host_;
    PanelPictures pictures_;
};

}  // namespace host
