// The live server's request handling, in process: the input is what one connection sends (one
// request or several kept alive), served by a PanelServer on a host with the build's two modules
// and the default panel, through the HTTP library's own parser and the server's guards and routes.
// Each input is one of the host's updates, published to the streams as when serving, and then the
// requests; the server runs its host work on the fuzzer's thread (PanelServer::AnswerBytes).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "server.h"

namespace {

// One server for the whole run.
std::unique_ptr<fuzz::FuzzHost> start;
std::unique_ptr<web::PanelServer> server;  // goes first at exit

}  // namespace

// The first publication decodes the bitmaps: here, once, rather than in the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpProcess();
    start = std::make_unique<fuzz::FuzzHost>();
    // Every picture larger than the targets draw is refused before drawing, so that every scale
    // and window may be asked for.
    web::ServeOptions options;
    options.max_render_pixels = static_cast<int64_t>(fuzz::kMaxPicturePixels);
    server = std::make_unique<web::PanelServer>(start->Release(), options);
    (void)server->AnswerBytes("GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!fuzz::AffordableText(bytes)) return 0;
    const std::string answer = server->AnswerBytes(bytes);
    if (std::getenv("FUZZ_SHOW") != nullptr) std::fprintf(stderr, "%.300s\n", answer.c_str());
    // Reset as host work, ready for the next input.
    server->OnHost([](host::Host& host, host::ControlApi&) { start->ResetHost(host); });
    return 0;
}
