// `panelhost render`: a PNG of a window or of one gauge instance, as the Cairo renderer draws it.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "front_ends.h"
#include "panel_config.h"
#include "panel_pictures.h"

int RenderFrontEnd(const host::LaunchOptions& launch, const RenderRequest& request) {
    if (!render::DrawsPictures()) {
        std::cerr << "panelhost: render is not in this build (no Cairo); this build has console, "
                     "run and inspect\n";
        return 1;
    }
    host::LaunchOptions options = launch;
    host::ScratchFolder scratch;  // without --root the picture is taken in a folder of its own
    if (options.root.empty()) {
        if (!scratch.Make("panelhost-render")) {
            std::cerr << "panelhost: cannot make a temporary folder\n";
            return 1;
        }
        options.root = scratch.path();
    }
    const std::string out_path = std::filesystem::absolute(request.out).string();
    std::string error;
    std::string warning;
    auto h = host::StartHost(options, nullptr, &error, &warning);
    if (!h) {
        std::cerr << "panelhost: " << error << "\n";
        return 1;
    }
    if (!warning.empty()) std::cerr << "panelhost: " << warning << "\n";
    for (uint64_t i = 0; i < request.updates; ++i) h->Update();
    host::PanelPictures pictures(*h);
    render::Image image;
    bool drawn = false;
    if (!request.instance.empty()) {
        const host::GaugeInstance* in = h->FindInstance(request.instance);
        if (in == nullptr)
            error = "no instance " + request.instance;
        else
            drawn = pictures.RenderInstance(*in, request.scale, image, &error);
    } else {
        drawn = pictures.RenderWindow(request.window.value_or(host::kMainPanelWindow),
                                      request.scale, image, &error);
    }
    if (!drawn || !render::WritePng(image, out_path, &error)) {
        std::cerr << "panelhost: " << error << "\n";
        return 1;
    }
    std::cout << out_path << ": " << image.width << " x " << image.height << "\n";
    return 0;
}
