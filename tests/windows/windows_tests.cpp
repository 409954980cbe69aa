// Windows-only checks, run under wine (scripts/windows-test.sh) in a folder of their own:
//   - the system loader's entry reaches ModuleEntryPoint: attach at LoadLibrary, detach at
//     FreeLibrary, for a simulator that does nothing more; panelhost's loader adds no call;
//   - the real DLLs load, export the four names and hand a lifecycle call to the first gauge's root
//     through the host's table;
//   - a second save of the engine hours replaces the first file (a plain rename refuses to);
//   - the FlightGear link's UDP under Winsock (a datagram with its sender, one longer than the
//     buffer, a packet in and a control line out) and a recording written in binary.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine.h"
#include "flightgear_link.h"
#include "host.h"
#include "module.h"
#include "module_loader.h"
#include "poller_checks.h"
#include "recording.h"
#include "tokens.h"
#include "udp_socket.h"

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
    if (!ok) {
        ++failures;
        std::printf("FAIL %s\n", what.c_str());
    }
}

template <typename T>
T Symbol(HMODULE module, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

void EntryFollowsLoadAndUnload() {
    HMODULE probe = LoadLibraryA(ENTRY_PROBE_DLL);
    Check(probe != nullptr, "LoadLibrary of the entry probe");
    if (probe == nullptr) return;
    int32_t counts[4] = {};
    Symbol<void (*)(int32_t*)>(probe, "WatchEntry")(counts);
    Check(counts[kEntryProcessAttach] == 1 && counts[kEntryProcessDetach] == 0,
          "LoadLibrary calls ModuleEntryPoint once with process attach");
    Check(FreeLibrary(probe) != 0, "FreeLibrary of the entry probe");
    Check(counts[kEntryProcessAttach] == 1 && counts[kEntryProcessDetach] == 1,
          "FreeLibrary calls ModuleEntryPoint once with process detach");
}

// panelhost's loader: the system's loader has run the entry point by the time LoadLibrary returns
// and runs it again inside FreeLibrary, so a second call from the host would start the module
// twice.
void HostLoaderLeavesTheEntryToTheSystem() {
    std::string error;
    auto module = host::LoadedModule::Load(ENTRY_PROBE_DLL, host::Host::ServiceTable(), &error);
    Check(module != nullptr, "panelhost's loader takes the entry probe: " + error);
    if (module == nullptr) return;
    int32_t counts[4] = {};
    Symbol<void (*)(int32_t*)>(GetModuleHandleA(ENTRY_PROBE_DLL), "WatchEntry")(counts);
    Check(counts[kEntryProcessAttach] == 1 && counts[kEntryProcessDetach] == 0,
          "panelhost's load reaches ModuleEntryPoint once, with process attach (found " +
              std::to_string(counts[kEntryProcessAttach]) + ")");
    module.reset();
    Check(counts[kEntryProcessAttach] == 1 && counts[kEntryProcessDetach] == 1,
          "panelhost's unload reaches ModuleEntryPoint once, with process detach (found " +
              std::to_string(counts[kEntryProcessDetach]) + ")");
}

ElementHeader* drawn_root = nullptr;
uint32_t RecordDraw(ElementHeader* root) {
    drawn_root = root;
    return 7;
}

struct ModuleCase {
    const char* path;
    size_t gauges;
    const char* first_gauge;
};

const ModuleCase kModules[] = {
    {SKELVAN_DLL, 19, "Masterswitch"},
    {Q4D_DLL, 2, "Q4D"},
};

void ModuleLoads(const ModuleCase& c) {
    const std::string name = c.path;
    HMODULE module = LoadLibraryA(c.path);
    Check(module != nullptr, name + ": LoadLibrary");
    if (module == nullptr) return;
    for (const char* symbol :
         {kLinkageSymbol, kImportTableSymbol, kEntryPointSymbol, kBitmapsSymbol})
        Check(GetProcAddress(module, symbol) != nullptr, name + ": exports " + symbol);
    auto* linkage = Symbol<ModuleLinkage*>(module, kLinkageSymbol);
    auto* imports = Symbol<ModuleImportTable*>(module, kImportTableSymbol);
    auto* bitmaps = Symbol<const BitmapTable*>(module, kBitmapsSymbol);
    if (linkage != nullptr && imports != nullptr && bitmaps != nullptr) {
        Check(linkage->module_id == kModuleId && linkage->module_version == kModuleVersion,
              name + ": Linkage id and version");
        const size_t count = GaugeCount(*linkage);
        Check(count == c.gauges, name + ": " + std::to_string(count) + " gauges in Linkage");
        Check(count > 0 && std::strcmp(linkage->gauges[0]->name, c.first_gauge) == 0,
              name + ": first gauge " + c.first_gauge);
        Check(bitmaps->count > 0 && std::memcmp(bitmaps->entries[0].bytes, "BM", 2) == 0,
              name + ": bitmaps embedded as BMP files");

        // The last gauge's draw routine, through the table that the host writes into ImportTable.
        HostServiceTable services{};
        services.element_list_draw = RecordDraw;
        Check(imports->entries[0].id == kImportHostServices, name + ": ImportTable entry 0x0F");
        imports->entries[0].pointer = &services;
        drawn_root = nullptr;
        const uint32_t result = linkage->gauges[count - 1]->routines.draw();
        Check(result == 7 && drawn_root == linkage->gauges[0]->elements[0],
              name + ": draw of the last gauge hands over the first gauge's root");
    }
    Check(FreeLibrary(module) != 0, name + ": FreeLibrary");
}

std::string FileText(const char* path) {
    std::string text;
    if (std::FILE* file = std::fopen(path, "rb")) {
        char buffer[16];
        text.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
        std::fclose(file);
    }
    return text;
}

void SecondSaveReplacesHoursFile() {
    CreateDirectoryA(engine::kHoursFolder, nullptr);
    DeleteFileA(engine::kHoursFile);
    DeleteFileA(engine::kHoursTemporaryFile);
    const struct {
        int32_t hours;
        const char* file;
    } kFlights[] = {{10, "0010 "}, {30, "0030 "}, {10025, ":025 "}};
    for (const auto& flight : kFlights) {
        engine::HoursValue = flight.hours;
        engine::SaveEngineHours();
        Check(FileText(engine::kHoursFile) == flight.file,
              std::string("hours file after a save of ") + std::to_string(flight.hours) +
                  " holds \"" + flight.file + "\", found \"" + FileText(engine::kHoursFile) + "\"");
        Check(GetFileAttributesA(engine::kHoursTemporaryFile) == INVALID_FILE_ATTRIBUTES,
              "no temporary hours file left behind");
        std::strcpy(engine::HoursDigits, "0000 ");
        engine::LoadEngineHours();
        Check(engine::HoursBase == flight.hours,
              "hours read back after a save of " + std::to_string(flight.hours));
    }
}

// The next datagram within a second (loopback delivers at once, but not within the same call).
bool ReceiveSoon(platform::UdpSocket& socket, std::span<char> buffer, platform::UdpDatagram* got) {
    for (int i = 0; i < 100; ++i) {
        if (socket.Receive(buffer, got)) return true;
        Sleep(10);
    }
    return false;
}

platform::UdpAddress Loopback(uint16_t port) {
    platform::UdpAddress address;
    std::string error;
    Check(platform::ResolveUdpAddress("127.0.0.1", port, platform::UdpLookup::kLocalNumeric,
                                      &address, &error),
          "127.0.0.1 resolves: " + error);
    return address;
}

// Windows has no MSG_TRUNC: a datagram longer than the buffer must still say so, with its sender.
void UdpDatagramsKeepSenderAndLength() {
    platform::UdpSocket a;
    platform::UdpSocket b;
    std::string error;
    Check(a.Bind(Loopback(0), &error) && b.Bind(Loopback(0), &error), "UDP bind: " + error);
    Check(a.LocalPort() != 0 && b.LocalPort() != 0, "UDP sockets bound to free ports");
    char buffer[8];
    platform::UdpDatagram got;
    Check(!a.Receive(buffer, &got), "UDP receive returns at once when nothing waits");
    const std::string b_text = "127.0.0.1:" + std::to_string(b.LocalPort());
    const struct {
        std::string data;
        size_t length;
        bool truncated;
    } kDatagrams[] = {{"hello", 5, false}, {"exactly8", 8, false}, {"much too long", 8, true}};
    for (const auto& d : kDatagrams) {
        Check(b.SendTo(Loopback(a.LocalPort()), d.data), "UDP send of \"" + d.data + "\"");
        const bool received = ReceiveSoon(a, buffer, &got);
        Check(received && got.length == d.length && got.truncated == d.truncated &&
                  std::memcmp(buffer, d.data.data(), d.length) == 0,
              "UDP receive of \"" + d.data + "\": length " + std::to_string(got.length) +
                  (got.truncated ? ", truncated" : ""));
        Check(received && platform::UdpAddressText(got.sender) == b_text &&
                  platform::SameUdpAddress(got.sender, Loopback(b.LocalPort())),
              "UDP sender of \"" + d.data + "\" is " + b_text + ", found " +
                  platform::UdpAddressText(got.sender));
    }
}

// The link as on Linux: a FlightGear packet shows at the next update, a moved throttle goes back.
void FlightGearLinkRoundTrip() {
    platform::UdpSocket flightgear;
    std::string error;
    Check(flightgear.Bind(Loopback(0), &error), "FlightGear's socket: " + error);
    host::TokenStore tokens;
    host::FlightGearOptions options;
    options.in_port = 0;
    options.out_port = flightgear.LocalPort();
    auto link = host::FlightGearLink::Open(tokens, options, &error);
    Check(link != nullptr && link->in_port() != 0, "FlightGear link opens: " + error);
    if (link == nullptr) return;
    // The protocol's output, every field (flightgear/Protocol/skelvan.xml), the engine monitor's
    // last.
    const std::string packet =
        "80.00,2500.0,0.000,2.00,0.00,90.00,0.000,2300.0,1200.0,350.0,180.0,55.00,1,10.00,30.00,0,"
        "122.800,118.100,1013.25,1,1,3,0.600,0.000,0.0000,0,0,0,1,464.0,76.1,48.2,3.281,0.320\n";
    Check(flightgear.SendTo(Loopback(link->in_port()), packet), "FlightGear packet sent");
    for (int i = 0; i < 100 && link->Status().packets == 0; ++i) {
        Sleep(10);
        link->Advance(1.0 / 18);
    }
    Check(link->Status().packets == 1 && tokens.Get(host::kTokenAirspeed) == 80,
          "FlightGear packet reaches the airspeed token (found " +
              std::to_string(tokens.Get(host::kTokenAirspeed)) + ")");
    Check(link->Sender() == "127.0.0.1:" + std::to_string(flightgear.LocalPort()),
          "FlightGear link locks on to " + link->Sender());
    Check(link->SetControl("throttle", 0.9), "throttle moves");
    std::vector<char> buffer(2048);
    platform::UdpDatagram got;
    const bool received = ReceiveSoon(flightgear, buffer, &got);
    Check(
        received && got.length > 0 && buffer[got.length - 1] == '\n' && link->control_lines() == 1,
        "a control line reaches FlightGear: \"" + std::string(buffer.data(), got.length) + "\"");
}

// Update steps of 10 put the byte 10 into the file, which a text-mode file writes as 13 10.
void RecordingIsBinary() {
    const char* path = "flight.rec";
    std::string error;
    {
        auto recorder = host::FlightRecorder::Create(path, &error);
        Check(recorder != nullptr, "recording created: " + error);
        if (recorder == nullptr) return;
        host::TokenStore tokens;
        for (uint64_t update : {0, 10, 20}) {
            tokens.Set(host::kTokenAirspeed, double(update));
            recorder->Write(update, tokens);
        }
    }
    host::Recording recording;
    std::string warning;
    Check(host::LoadRecording(path, &recording, &error, &warning) && warning.empty() &&
              recording.frame_count() == 3 && recording.updates.back() == 20,
          "recording reads back whole: " + error + warning);
}

}  // namespace

// The Flydat gauge owns these; the hours store alone is linked here.
namespace engine {
int32_t HoursBase = 0;
int32_t HoursValue = 0;
}  // namespace engine

int main() {
    EntryFollowsLoadAndUnload();
    HostLoaderLeavesTheEntryToTheSystem();
    for (const ModuleCase& c : kModules) ModuleLoads(c);
    SecondSaveReplacesHoursFile();
    UdpDatagramsKeepSenderAndLength();
    FlightGearLinkRoundTrip();
    RecordingIsBinary();
    poller_checks::Run(Check);  // the live panel's socket layer under Winsock
    std::printf("%s: %d failure(s)\n", failures == 0 ? "PASS" : "FAIL", failures);
    return failures == 0 ? 0 : 1;
}
