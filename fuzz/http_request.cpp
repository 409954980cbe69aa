// The live server's request handling, in process: the input is what one connection sends (one
// request or several kept alive), served by a PanelServer on a host with the build's two modules
// and the default panel, through the HTTP library's own parser and the server's guards and routes.
// The server answers 18 updates a second on its own thread meanwhile, as it does when serving.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "server.h"

namespace {

// One server for the whole run, its host thread running on between inputs.
std::unique_ptr<fuzz::FuzzHost> start;
std::vector<host::WindowState> windows;
std::unique_ptr<web::PanelServer> server;  // goes first at exit

}  // namespace

// The first publication decodes the bitmaps: here, once, rather than in the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::KeepModulesLoaded();
    start = std::make_unique<fuzz::FuzzHost>();
    windows = start->start_windows();
    server = std::make_unique<web::PanelServer>(start->Release());
    (void)server->AnswerBytes("GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!fuzz::AffordableText(bytes)) return 0;
    const std::string answer = server->AnswerBytes(bytes);
    if (std::getenv("FUZZ_SHOW") != nullptr) std::fprintf(stderr, "%.300s\n", answer.c_str());
    // Reset on the host thread, ready for the next input.
    server->OnHost([](host::Host& host, host::ControlApi&) {
        fuzz::FuzzHost::ResetHost(host, windows, start->root());
    });
    return 0;
}
