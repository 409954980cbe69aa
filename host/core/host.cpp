/*
 * Hosts gauge modules: it loads them, builds gauge instances from a panel configuration, installs
 * them per shown window and updates them once per tick against a token store, a failure set and a
 * flight source. Module code calls back through a table of plain functions. They find the host
 * through g_active_host and the instance through current_, both set by ActiveScope around every
 * call into module code. Window toggles requested by module code are queued and applied by
 * ApplyWindowChanges once that code has returned. The order is LoadModule, Configure, Start, then
 * Update per tick. Shutdown kills instances in reverse install order and then unloads modules,
 * last loaded first.
 */
#include "host.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <utility>

#include "help_texts.h"
#include "mouse_router.h"
#include "panel_config.h"
#include "recording.h"
#include "root_files.h"
#include "simulation.h"

namespace host {

namespace {

// Module code reaches the host only through the service table's plain functions; this is the host
// they act on. Set while the host calls into module code (one host per process at a time).
Host* g_active_host = nullptr;

// Each service returns 0 when no host is active, that is, when module code calls outside an
// ActiveScope.
uint32_t SvcQuery(ElementHeader*) { return g_active_host ? g_active_host->ElementListOther() : 0; }
uint32_t SvcInstall(ElementHeader*, uint32_t) {
    return g_active_host ? g_active_host->ElementListInstall() : 0;
}
uint32_t SvcInitialize(ElementHeader*) {
    return g_active_host ? g_active_host->ElementListOther() : 0;
}
uint32_t SvcUpdate(ElementHeader*) {
    return g_active_host ? g_active_host->ElementListUpdate() : 0;
}
uint32_t SvcGenerate(ElementHeader*, uint32_t) {
    return g_active_host ? g_active_host->ElementListOther() : 0;
}
uint32_t SvcDraw(ElementHeader*) { return g_active_host ? g_active_host->ElementListOther() : 0; }
uint32_t SvcUnused(ElementHeader*) { return 0; }
uint32_t SvcKill(ElementHeader*) { return g_active_host ? g_active_host->ElementListKill() : 0; }
uint32_t SvcToggle(uint32_t id) { return g_active_host ? g_active_host->TogglePanelWindow(id) : 0; }
uint32_t SvcTrigger(uint32_t id, uint32_t arg) {
    return g_active_host ? g_active_host->TriggerEvent(id, arg) : 0;
}
uint32_t SvcRegister(void* address, uint32_t type, const char* name) {
    return g_active_host ? g_active_host->RegisterNamedVariable(address, type, name) : 0;
}
uint32_t SvcBind(HostVariable* variable, const char* name) {
    return g_active_host ? g_active_host->BindNamedVariable(variable, name) : 0;
}
uint32_t SvcLookup(HostVariable* variable) {
    return g_active_host ? g_active_host->LookupVariable(variable) : 0;
}
uint32_t SvcUnregister(const char* name) {
    return g_active_host ? g_active_host->UnregisterNamedVariable(name) : 0;
}

// LoadModule hands this table's address to each module it loads.
HostServiceTable g_service_table = {
    .element_list_query = SvcQuery,
    .element_list_install = SvcInstall,
    .element_list_initialize = SvcInitialize,
    .element_list_update = SvcUpdate,
    .element_list_generate = SvcGenerate,
    .element_list_draw = SvcDraw,
    .element_list_unused = SvcUnused,
    .element_list_kill = SvcKill,
    .toggle_panel_window = SvcToggle,
    .trigger_event = SvcTrigger,
    .register_named_variable = SvcRegister,
    .bind_named_variable = SvcBind,
    .lookup_variable = SvcLookup,
    .unregister_named_variable = SvcUnregister,
};

}  // namespace

// Marks the host and the instance that module code called now acts on; restores the outer ones.
class ActiveScope {
public:
    // Keeps the outer host and instance so that nested calls restore them on exit; a kill run from
    // inside another gauge's call, for example, then returns to the right instance.
    ActiveScope(Host* host, GaugeInstance* instance)
        : previous_host_(g_active_host), host_(host), previous_instance_(host->current_) {
        g_active_host = host;
        host->current_ = instance;
    }
    ~ActiveScope() {
        host_->current_ = previous_instance_;
        g_active_host = previous_host_;
    }

private:
    Host* previous_host_;
    Host* host_;
    GaugeInstance* previous_instance_;
};

HostServiceTable* Host::ServiceTable() { return &g_service_table; }

// The start folder is recorded so Resolve can still read relative module paths after the working
// folder moves to the root. A failure to create <root>/aircraft or to enter the root is not
// thrown: it is kept in root_error_ and reported by Configure. The flight source starts as the
// built-in simulation. The event log is reserved up front so logging never allocates.
Host::Host(const std::string& root) {
    std::error_code ec;
    original_cwd_ = std::filesystem::current_path(ec).string();
    const std::filesystem::path dir = std::filesystem::absolute(root, ec);
    root_ = dir.string();
    std::filesystem::create_directories(dir / "aircraft", ec);
    if (!ec) std::filesystem::current_path(dir, ec);
    if (ec) root_error_ = "cannot use " + root_ + " as the simulation's folder";
    sim_ = std::make_unique<Simulation>(tokens_);
    source_ = sim_.get();
    events_.reserve(kEventLogCapacity);
}

Host::~Host() {
    Shutdown();
    // A folder we came from that has gone meanwhile leaves us where we are.
    std::error_code ec;
    if (!original_cwd_.empty()) std::filesystem::current_path(original_cwd_, ec);
}

std::string Host::Resolve(const std::string& path) const {
    // Example: "mods/a.so" started from /home/x gives /home/x/mods/a.so. Empty and absolute paths
    // are returned as they are.
    if (path.empty() || std::filesystem::path(path).is_absolute()) return path;
    return (std::filesystem::path(original_cwd_) / path).lexically_normal().string();
}

bool Host::LoadModule(const std::string& path, std::string* error) {
    auto module = LoadedModule::Load(Resolve(path), ServiceTable(), error);
    if (!module) return false;
    // A second module with the same name is refused after it was loaded; it is destroyed when
    // module goes out of scope.
    if (FindModule(module->name()) != nullptr) {
        *error = "module " + path + ": a module named " + module->name() + " is loaded already";
        return false;
    }
    modules_.push_back(std::move(module));
    return true;
}

const LoadedModule* Host::FindModule(std::string_view name) const {
    for (const auto& m : modules_)
        if (m->name() == name) return m.get();
    return nullptr;
}

LoadedModule* Host::FindModule(std::string_view name) {
    return const_cast<LoadedModule*>(std::as_const(*this).FindModule(name));
}

// Instance ids come from the gauge name: placements of gauge "alt" get "alt", "alt#2", "alt#3" in
// panel order. When the gauge is not found, module is cleared too, so header and module are null
// together. The root error is reported only after the instances are built, so they exist even when
// Configure fails.
bool Host::Configure(const PanelConfig& config, std::string* error) {
    for (const WindowConfig& w : config.windows)
        windows_.push_back(WindowState{w.id, w.title, w.width, w.height, w.shown});
    help_ = config.help;
    std::map<std::string, int> placed;
    for (const PlacementConfig& p : config.gauges) {
        auto instance = std::make_unique<GaugeInstance>();
        const int n = ++placed[p.gauge];
        instance->id = n == 1 ? p.gauge : p.gauge + "#" + std::to_string(n);
        instance->module_name = p.module;
        instance->gauge_name = p.gauge;
        instance->module = FindModule(p.module);
        instance->header = instance->module ? instance->module->FindGauge(p.gauge) : nullptr;
        if (instance->header == nullptr) instance->module = nullptr;
        // The gauge's pixel size is its root bitmap's; without the bitmap, the placement's.
        BitmapSize size;
        const BitmapResource* bitmap =
            instance->header
                ? FindBitmap(instance->module->bitmaps(),
                             static_cast<uint32_t>(instance->header->elements[0]->bitmap_id))
                : nullptr;
        if (bitmap != nullptr && ReadBitmapSize(*bitmap, &size)) {
            instance->width = size.width;
            instance->height = size.height;
        } else {
            instance->width = p.width > 0 ? p.width : 100;
            instance->height = p.height > 0 ? p.height : 100;
        }
        // A placement width or height of 0 or less takes the gauge's own size.
        instance->placement = Placement{p.window, p.x, p.y, p.width > 0 ? p.width : instance->width,
                                        p.height > 0 ? p.height : instance->height};
        instances_.push_back(std::move(instance));
    }
    if (!root_error_.empty()) {
        *error = root_error_;
        return false;
    }
    return true;
}

void Host::Start() {
    // Windows are installed in configuration order, and only those shown at start.
    for (const WindowState& w : windows_)
        if (w.shown) InstallWindow(w.id);
    ApplyWindowChanges();
}

void Host::Shutdown() {
    // Shutdown runs at most once, since the destructor calls it again. The recorder is flushed
    // before any gauge is killed.
    if (shut_down_) return;
    shut_down_ = true;
    if (recorder_) recorder_->Flush();
    while (!install_order_.empty()) Kill(*install_order_.back());
    window_changes_.clear();
    // Pointers into modules are cleared before the modules unload, so no instance keeps one into
    // unloaded code.
    for (auto& instance : instances_) {
        instance->module = nullptr;
        instance->header = nullptr;
    }
    while (!modules_.empty()) modules_.pop_back();  // last loaded, first unloaded
    named_.clear();
}

std::vector<GaugeInstance*> Host::WindowInstances(uint32_t id) {
    // Set up in the modules' Linkage order (so that a gauge that publishes a name comes before the
    // gauge that binds it), modules in load order, placements of one gauge in panel order.
    std::vector<GaugeInstance*> list;
    for (auto& instance : instances_)
        if (instance->placement.window == id && instance->header != nullptr)
            list.push_back(instance.get());
    // The header filter above guarantees i->module is set. Its position in modules_ is the load
    // order, and std::stable_sort keeps panel order among placements of one gauge.
    auto key = [this](const GaugeInstance* i) {
        size_t module_index = 0;
        while (module_index < modules_.size() && modules_[module_index].get() != i->module)
            ++module_index;
        return std::pair<size_t, int>(module_index, i->module->GaugeIndex(i->header));
    };
    std::stable_sort(list.begin(), list.end(), [&](const GaugeInstance* a, const GaugeInstance* b) {
        return key(a) < key(b);
    });
    return list;
}

void Host::InstallWindow(uint32_t id) {
    std::string ignored;
    for (GaugeInstance* instance : WindowInstances(id))
        if (!instance->installed) Install(*instance, &ignored);
}

void Host::ApplyWindowChanges() {
    // Windows that module code showed (TogglePanelWindow) install their gauges once that code has
    // returned, so that no gauge is installed while another gauge's handler runs. A hidden window
    // keeps its gauges (SetWindowShown).
    while (!window_changes_.empty() && !shut_down_) {
        const uint32_t id = window_changes_.front();
        // The front is removed before installing, because installing can queue more toggles. The
        // loop runs until the queue is empty, so a window that a freshly installed gauge shows
        // gets installed too.
        window_changes_.erase(window_changes_.begin());
        const WindowState* w = FindWindow(id);
        if (w != nullptr && w->shown) InstallWindow(id);
        if (w != nullptr && !w->shown && hold_.instance != nullptr &&
            hold_.instance->placement.window == id)
            hold_ = Hold{};  // a held button lets go of a window that goes
    }
}

bool Host::Install(GaugeInstance& instance, std::string* error) {
    if (instance.header == nullptr) {
        *error =
            "instance " + instance.id + ": gauge " + instance.gauge_name +
            " is not in a loaded module" +
            (FindModule(instance.module_name) ? "" : " (no module " + instance.module_name + ")");
        return false;
    }
    // A second install succeeds without calling module code.
    if (instance.installed) return true;
    GaugeHeader* header = instance.header;
    {
        ActiveScope scope(this, &instance);
        if (header->service) header->service(0, kServiceInstall, 0);
        // Cleared here so that only errors from this install count. ElementListInstall sets it
        // when PrepareInstance fails.
        install_error_.clear();
        if (header->routines.install)
            header->routines.install(0);
        else
            ElementListInstall();
        if (instance.states.empty() && install_error_.empty())
            ElementListInstall();  // routine did not ask
        if (!install_error_.empty()) {
            // Undo what code 2 set up.
            if (header->service) header->service(0, kServiceKill, 0);
            *error = "instance " + instance.id + ": " + install_error_;
            ReleaseInstance(instance);
            return false;
        }
        // The instance counts as installed, and sits in the install order, before its initialize
        // routine runs.
        instance.installed = true;
        install_order_.push_back(&instance);
        if (header->routines.initialize) header->routines.initialize();
    }
    // Runs after the scope has closed, so windows shown during install get their gauges without
    // nesting inside this gauge's code.
    ApplyWindowChanges();
    return true;
}

void Host::Kill(GaugeInstance& instance) {
    if (!instance.installed) return;
    GaugeHeader* header = instance.header;
    // The hours this kill is to save, read while the gauge still publishes them.
    const std::optional<int32_t> hours = NamedValue(kHoursVariableName);
    {
        ActiveScope scope(this, &instance);
        if (header->service) header->service(0, kServiceKill, 0);
        if (header->routines.kill) header->routines.kill();
    }
    ReleaseInstance(instance);
    instance.installed = false;
    install_order_.erase(std::remove(install_order_.begin(), install_order_.end(), &instance),
                         install_order_.end());
    if (hold_.instance == &instance) hold_ = Hold{};
    // Saving is checked only when no gauge publishes the name any more after this kill, and only
    // for a value from 1 to kLargestHoursRecord.
    if (hours && *hours > 0 && *hours <= kLargestHoursRecord &&
        named_.count(kHoursVariableName) == 0)
        CheckHoursSave(*hours);
    ApplyWindowChanges();
}

void Host::CheckHoursSave(int32_t tenths) {
    hours_save_ = HoursSave{.tenths = tenths, .problem = HoursSaveProblem(root_, tenths)};
    // The gauge's save writes a fresh file and renames it over the old one, which a full disk
    // stops. The old record would then come back as the next install's base and the flight's
    // hours would be lost: the host writes the record over the old one in place, which needs no
    // new space.
    if (!hours_save_->problem.empty() && OverwriteHoursRecord(root_, tenths).empty()) {
        hours_save_->problem.clear();
        // Values are tenths of an hour: 1234 prints as "123.4 h".
        std::cerr << "panelhost: the engine hours (" << tenths / 10 << "." << tenths % 10
                  << " h) were saved in place in " << root_ << "/" << kHoursFilePath
                  << " (the panel's own save failed)" << std::endl;
    }
    if (!hours_save_->problem.empty())
        std::cerr << "panelhost: the engine hours (" << tenths / 10 << "." << tenths % 10
                  << " h) were not saved in " << root_ << "/" << kHoursFilePath << ": "
                  << hours_save_->problem << std::endl;
}

void Host::NewFlight(bool demo) {
    // The install order is copied before the kills empty it. Instances are then reinstalled in
    // their old order after the reset, and install errors are ignored.
    const std::vector<GaugeInstance*> installed = install_order_;
    while (!install_order_.empty()) Kill(*install_order_.back());
    sim_->Reset(demo);
    std::string ignored;
    for (GaugeInstance* instance : installed) Install(*instance, &ignored);
}

void Host::Update() {
    if (hold_.instance != nullptr && (hold_.child->event_flags & kMouseRepeatBit) != 0) {
        ++hold_.updates;
        // Held for updates * 1000 / 18 ms; the next repeat is due at 300 + 100 * repeats ms.
        const int64_t held = hold_.updates * 1000;
        // Both sides are in milliseconds times updates per second, which avoids any division.
        // Example with 18 updates per second and a 300 ms delay: the first repeat needs updates *
        // 1000 >= 5400, which is the 6th update.
        if (held >= (kRepeatDelayMs + kRepeatIntervalMs * hold_.repeats) * kUpdatesPerSecond) {
            ++hold_.repeats;
            Act(*hold_.instance, *hold_.child, hold_.point);
        }
    }
    // The source advances one tick before recording and before gauges update, so both see this
    // tick's tokens. The recording is numbered updates_ + 1, the count this update ends with.
    source_->Advance(1.0 / kUpdatesPerSecond);
    if (recorder_) {
        const bool was_recording = recorder_->error().empty();
        recorder_->Write(updates_ + 1, tokens_);
        // An error is printed once, on the update where it first appears.
        if (was_recording && !recorder_->error().empty())
            std::cerr << "panelhost: " << recorder_->error() << std::endl;
    }
    // Gauges update in panel order, not install order.
    for (auto& instance : instances_) {
        if (!instance->installed) continue;
        ActiveScope scope(this, instance.get());
        if (instance->header->routines.update)
            instance->header->routines.update();
        else
            ElementListUpdate();
    }
    ++updates_;
    ApplyWindowChanges();
}

void Host::AdoptSource(std::unique_ptr<FlightSource> source) {
    // Passing null returns to the simulation. owned_source_ keeps an adopted source alive for as
    // long as source_ points at it.
    source_ = source != nullptr ? source.get() : sim_.get();
    owned_source_ = std::move(source);
}

void Host::SetRecorder(std::unique_ptr<FlightRecorder> recorder) {
    recorder_ = std::move(recorder);
    // A new recorder starts with the state at the current update count.
    if (recorder_) recorder_->Write(updates_, tokens_);
}

const GaugeInstance* Host::FindInstance(std::string_view id) const {
    for (const auto& instance : instances_)
        if (instance->id == id) return instance.get();
    return nullptr;
}

GaugeInstance* Host::FindInstance(std::string_view id) {
    return const_cast<GaugeInstance*>(std::as_const(*this).FindInstance(id));
}

WindowState* Host::FindWindow(uint32_t id) {
    for (WindowState& w : windows_)
        if (w.id == id) return &w;
    return nullptr;
}

const WindowState* Host::FindWindow(uint32_t id) const {
    for (const WindowState& w : windows_)
        if (w.id == id) return &w;
    return nullptr;
}

bool Host::Visible(const GaugeInstance& instance) const {
    // Requires both an installed instance and a shown window.
    if (!instance.installed) return false;
    const WindowState* w = FindWindow(instance.placement.window);
    return w != nullptr && w->shown;
}

bool Host::SetWindowShown(uint32_t id, bool shown, std::string* error) {
    WindowState* w = FindWindow(id);
    if (w == nullptr) {
        *error = "no window " + std::to_string(id);
        return false;
    }
    // Hiding a window keeps its gauges installed; showing it installs any that are not.
    w->shown = shown;
    if (shown) InstallWindow(id);
    if (!shown && hold_.instance != nullptr && hold_.instance->placement.window == id)
        hold_ = Hold{};
    ApplyWindowChanges();
    return true;
}

void Host::SetFailure(uint32_t key, bool active) {
    // The failure goes both to the set that UpdateInstance reads and to the flight source.
    failures_.Set(key, active);
    source_->SetFailure(key, active);
}

// With neither a handler nor an event id, a press does nothing.
void Host::Act(GaugeInstance& instance, const MouseArea& child, MousePoint point) {
    if (child.action.handler != nullptr) {
        ActiveScope scope(this, &instance);
        child.action.handler(&point, child.event_flags);
    } else if (child.event_id != 0) {
        TriggerEvent(child.event_id, 0);  // the host sends it by itself: no module code runs
    }
}

bool Host::Press(GaugeInstance& instance, int32_t x, int32_t y) {
    // Any press first drops the previous hold, even a press that misses.
    hold_ = Hold{};
    if (!Visible(instance)) return false;
    // Coordinates are in gauge pixels, tested against the instance's own width and height.
    const MouseHit hit =
        HitTest(instance.header->mouse_areas, x, y, instance.width, instance.height);
    if (hit.child == nullptr || (hit.child->event_flags & kMouseLeftSingle) == 0) return false;
    const MousePoint point{x, y};
    if ((hit.child->event_flags & kMouseRepeatBit) != 0)
        hold_ = Hold{&instance, hit.child, point, 0, 0};
    Act(instance, *hit.child, point);
    ApplyWindowChanges();
    return true;
}

void Host::Release() { hold_ = Hold{}; }

// Gives the hit area's cursor and a tooltip. A tooltip area's own text wins over the parent's help
// text.
HoverResult Host::Hover(GaugeInstance& instance, int32_t x, int32_t y) {
    HoverResult result;
    if (!Visible(instance)) return result;
    const MouseHit hit =
        HitTest(instance.header->mouse_areas, x, y, instance.width, instance.height);
    if (hit.child != nullptr) result.cursor = hit.child->cursor;
    if (hit.tooltip != nullptr) {
        if (hit.tooltip->action.text == nullptr) return result;
        std::string text = hit.tooltip->action.text;
        TooltipArgs* args = hit.tooltip->tooltip_args;
        static constexpr std::string_view kInsert = "%1!d!";
        if (args != nullptr && args->callback != nullptr &&
            text.find(kInsert) != std::string::npos) {
            double value;
            {
                ActiveScope scope(this, &instance);
                value = args->callback(args);
            }
            // Truncated toward zero into a 32-bit integer; NaN gives 0, beyond the range the limit.
            int32_t n = 0;
            if (!std::isnan(value))
                n = value >= 2147483647.0    ? INT32_MAX
                    : value <= -2147483648.0 ? INT32_MIN
                                             : static_cast<int32_t>(value);
            const std::string number = std::to_string(n);
            // The search resumes after the inserted number, so every "%1!d!" is replaced by the
            // same value.
            for (size_t at = text.find(kInsert); at != std::string::npos;
                 at = text.find(kInsert, at + number.size()))
                text.replace(at, kInsert.size(), number);
        }
        result.tooltip = std::move(text);
    } else if (hit.parent != nullptr) {
        // A parent with help id 0 gives no tooltip.
        result.tooltip = HelpText(hit.parent->help_id);
    }
    ApplyWindowChanges();
    return result;
}

std::vector<EventRecord> Host::TakeEvents() {
    // Returns the log in trigger order and starts a fresh count of dropped events.
    std::vector<EventRecord> taken(events_.begin(), events_.end());
    events_.clear();  // keeps its capacity: logging allocates nothing
    dropped_events_ = 0;
    return taken;
}

std::optional<int32_t> Host::NamedValue(std::string_view name) const {
    auto it = named_.find(name);
    if (it == named_.end() || it->second.address == nullptr) return std::nullopt;
    int32_t value;
    // Four bytes are read whatever type was registered; memcpy makes no alignment assumption about
    // the module's address.
    std::memcpy(&value, it->second.address, sizeof value);
    return value;
}

std::optional<std::string> Host::HelpText(uint32_t id) const {
    if (id == 0) return std::nullopt;
    // The panel configuration's text for an id overrides the built-in one.
    if (auto it = help_.find(id); it != help_.end()) return it->second;
    if (const char* text = BuiltinHelpText(id)) return std::string(text);
    return std::nullopt;
}

// Only installed instances appear. The state pointers stay valid until that instance's states
// change.
std::vector<InstanceView> Host::Views() const {
    std::vector<InstanceView> views;
    for (const auto& instance : instances_) {
        if (!instance->installed) continue;
        views.push_back(InstanceView{instance.get(), instance->header, instance->placement,
                                     instance->width, instance->height,
                                     &instance->module->bitmaps(), instance->states.data(),
                                     instance->states.size()});
    }
    return views;
}

// --- Host operations ---------------------------------------------------------------------------

uint32_t Host::ElementListInstall() {
    if (current_ == nullptr || current_->header == nullptr) return 0;
    // States are prepared once. A later call, such as the host's fallback after an install routine
    // that already asked, just answers 1.
    if (!current_->states.empty()) return 1;
    std::string error;
    if (!PrepareInstance(*current_, &error)) {
        install_error_ = error;
        return 0;
    }
    return 1;
}

uint32_t Host::ElementListUpdate() {
    // Returns 0 for a call during install, before the instance counts as installed.
    if (current_ == nullptr || !current_->installed) return 0;
    UpdateInstance(*current_, tokens_, failures_);
    return 1;
}

uint32_t Host::ElementListKill() { return current_ != nullptr ? 1 : 0; }

uint32_t Host::ElementListOther() const { return current_ != nullptr ? 1 : 0; }

uint32_t Host::TogglePanelWindow(uint32_t window_id) {
    // 1: the window is now shown; 0: it is now hidden, or there is no such window.
    WindowState* w = FindWindow(window_id);
    if (w == nullptr) return 0;
    // The change is only queued here; the window's gauges are installed once the calling module
    // code has returned.
    w->shown = !w->shown;
    window_changes_.push_back(window_id);
    return w->shown ? 1 : 0;
}

uint32_t Host::TriggerEvent(uint32_t event_id, uint32_t argument) {
    // Past kEventLogCapacity, events are only counted as dropped, but the flight source still
    // receives every one.
    if (events_.size() < kEventLogCapacity)
        events_.push_back(EventRecord{event_id, argument});
    else
        ++dropped_events_;
    source_->Event(event_id, argument);
    return 1;
}

uint32_t Host::RegisterNamedVariable(void* address, uint32_t type, const char* name) {
    if (name == nullptr || address == nullptr) return 0;
    // Registering a name again replaces the old address: the last registration wins.
    named_[name] = NamedVariable{address, type};
    return 1;
}

uint32_t Host::BindNamedVariable(HostVariable* variable, const char* name) {
    if (variable == nullptr) return 0;
    auto it = name != nullptr ? named_.find(std::string_view(name)) : named_.end();
    if (it == named_.end()) {
        // The pointer is cleared, so a variable never keeps an address from an earlier binding.
        variable->pointer = nullptr;  // nobody publishes the name
        return 0;
    }
    variable->pointer = it->second.address;
    variable->type = it->second.type;
    return 1;
}

uint32_t Host::LookupVariable(HostVariable* variable) {
    if (variable == nullptr) return 0;
    RefreshVariable(*variable, tokens_);
    return 1;
}

uint32_t Host::UnregisterNamedVariable(const char* name) {
    if (name == nullptr) return 0;
    auto it = named_.find(std::string_view(name));
    if (it == named_.end()) return 0;
    // Unregistering a name that was never registered answers 0 and changes nothing.
    named_.erase(it);
    return 1;
}

}  // namespace host
