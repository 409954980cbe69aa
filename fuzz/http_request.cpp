// The live server's request handling, in process: the input is what one connection sends (one
// request or several kept alive), served by a PanelServer on a host with the build's two modules
// and the default panel, through the HTTP library's own parser and the server's guards and routes.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz_support.h"
#include "server.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::KeepModulesLoaded();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!fuzz::AffordableText(bytes)) return 0;
    host::ScratchFolder root;
    if (!root.Make("panelhost-fuzz")) std::abort();
    std::string error;
    auto host = host::StartHost(fuzz::DefaultLaunch(root.path()), nullptr, &error);
    if (!host) {
        std::fprintf(stderr, "the host did not start: %s\n", error.c_str());
        std::abort();
    }
    web::PanelServer server(std::move(host));
    (void)server.AnswerBytes(bytes);
    return 0;
}
