// The live server's request handling, in process: the input is what one connection sends (one
// request or several kept alive), served by a PanelServer on a host with the build's two modules
// and the default panel, through the HTTP library's own parser and the server's guards and routes.
// The server answers 18 updates a second on its own thread meanwhile, as it does when serving.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "server.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::KeepModulesLoaded();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!fuzz::AffordableText(bytes)) return 0;
    // One server for the whole run, its host thread running on between inputs; the host is reset
    // on that thread after each input, ready for the next.
    static fuzz::FuzzHost start;
    static const std::vector<host::WindowState> windows = start.start_windows();
    static web::PanelServer server(start.Release());
    (void)server.AnswerBytes(bytes);
    server.OnHost([](host::Host& host, host::ControlApi&) {
        fuzz::FuzzHost::ResetHost(host, windows, start.root());
    });
    return 0;
}
