// A device stream on a JACK server's own ports (libjack): a client of ours whose ports are connected
// to the server's physical ones. When the server goes away, libjack says so and closing the client
// returns at once, so the device can be opened again as soon as a server is back.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <jack/jack.h>

#include "platform/sound/DeviceStream.h"

namespace sound {
namespace {

constexpr const char* kClientName = "Sonorel";
constexpr uint32_t kMaxPeriodFrames = 8192; // JACK's largest period
// How long a keeper waits for another call of ours on the JACK server: less than its caller waits
// for the keeper, so that the keeper is never left behind for a call that never started.
constexpr std::chrono::milliseconds kLockWait = DeviceStream::kOpenBound - std::chrono::milliseconds(300);

class JackStream;

// Our streams' clients, so that those of a server that went away are closed before the next client
// opens. Guarded by JackLock; never destroyed: a keeper may close its client while the program exits.
std::vector<JackStream*>& OpenClients()
{
    static std::vector<JackStream*>& clients = *new std::vector<JackStream*>;
    return clients;
}

void CloseClientsOfGoneServerLocked();

// The caller holds JackLock.
jack_client_t* OpenClientLocked()
{
    CloseClientsOfGoneServerLocked();
    jack_status_t status{};
    return jack_client_open(kClientName, JackNoStartServer, &status);
}

// The server's physical ports that take sound (playback) or bring it (capture).
std::vector<std::string> PhysicalPorts(jack_client_t* client, bool playback)
{
    std::vector<std::string> names;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                        JackPortIsPhysical | (playback ? JackPortIsInput : JackPortIsOutput));
    for (const char** port = ports; port && *port; ++port)
        names.emplace_back(*port);
    jack_free(ports);
    return names;
}

class JackStream : public DeviceStream {
public:
    explicit JackStream(const DeviceStreamSettings& settings)
        : DeviceStream(settings), scratch_(size_t(kMaxPeriodFrames) * settings.channels)
    {
    }

private:
    bool OpenAndStart() override;
    void StopAndClose() override;
    bool RegisterPorts();
    void ConnectPorts();
    static int Process(jack_nframes_t frames, void* user);
    static void Shutdown(void* user);
    static int Xrun(void* user);
    friend void CloseClientsOfGoneServerLocked();
    void CloseClientLocked();

    jack_client_t* client_ = nullptr; // used and changed under JackLock only
    std::atomic<bool> serverGone_{false};
    std::vector<jack_port_t*> ports_;
    std::vector<int16_t> scratch_; // one period, interleaved
    std::atomic<bool> xrun_{false};
};

bool JackStream::OpenAndStart()
{
    std::unique_lock lock(JackLock(), std::defer_lock);
    if (!lock.try_lock_for(kLockWait)) {
        Refused("the JACK server does not answer");
        return false;
    }
    client_ = OpenClientLocked();
    std::string refusal;
    if (!client_)
        refusal = "no JACK server answers";
    else if (jack_get_sample_rate(client_) != settings_.rate)
        refusal = "the JACK server runs at " + std::to_string(jack_get_sample_rate(client_)) + " Hz";
    else if (!RegisterPorts())
        refusal = "JACK refused its ports";
    if (refusal.empty()) {
        jack_set_process_callback(client_, Process, this);
        jack_set_xrun_callback(client_, Xrun, this);
        jack_on_shutdown(client_, Shutdown, this);
        if (jack_activate(client_) != 0)
            refusal = "JACK refused to start the client";
    }
    if (!refusal.empty()) {
        Refused(refusal);
        if (client_)
            jack_client_close(client_);
        client_ = nullptr;
        return false;
    }
    ConnectPorts();
    OpenClients().push_back(this);
    Opened(double(jack_get_buffer_size(client_)) / settings_.rate);
    return true;
}

bool JackStream::RegisterPorts()
{
    for (uint32_t i = 0; i < settings_.channels; ++i) {
        const std::string name = (settings_.output ? "out_" : "in_") + std::to_string(i);
        jack_port_t* port = jack_port_register(client_, name.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                               settings_.output ? JackPortIsOutput : JackPortIsInput, 0);
        if (!port)
            return false;
        ports_.push_back(port);
    }
    return true;
}

// Channel i to the i-th physical port; a mono side to the first.
void JackStream::ConnectPorts()
{
    const std::vector<std::string> physical = PhysicalPorts(client_, settings_.output);
    for (size_t i = 0; i < ports_.size() && i < physical.size(); ++i) {
        const char* ours = jack_port_name(ports_[i]);
        if (settings_.output)
            jack_connect(client_, ours, physical[i].c_str());
        else
            jack_connect(client_, physical[i].c_str(), ours);
    }
}

void JackStream::StopAndClose()
{
    std::lock_guard lock(JackLock());
    CloseClientLocked();
}

void JackStream::CloseClientLocked()
{
    if (!client_)
        return;
    jack_deactivate(client_);
    jack_client_close(client_);
    client_ = nullptr;
    std::erase(OpenClients(), this);
}

void CloseClientsOfGoneServerLocked()
{
    for (JackStream* stream : std::vector<JackStream*>(OpenClients()))
        if (stream->serverGone_)
            stream->CloseClientLocked();
}

// libjack's own thread, once the server has gone: no more callbacks come.
void JackStream::Shutdown(void* user)
{
    auto& self = *static_cast<JackStream*>(user);
    self.serverGone_ = true;
    self.Ended("the JACK server went away");
}

// The server's real-time thread: converts between JACK's float ports and our 16-bit ring.
int JackStream::Process(jack_nframes_t frameCount, void* user)
{
    auto& self = *static_cast<JackStream*>(user);
    const uint32_t channels = self.settings_.channels;
    const uint32_t frames = std::min<uint32_t>(frameCount, kMaxPeriodFrames);
    const bool xrun = self.xrun_.exchange(false, std::memory_order_relaxed);
    int16_t* scratch = self.scratch_.data();
    if (self.settings_.output) {
        self.Output(scratch, frames, xrun || frames < frameCount);
        for (uint32_t c = 0; c < channels; ++c) {
            auto* port = static_cast<float*>(jack_port_get_buffer(self.ports_[c], frameCount));
            for (uint32_t i = 0; i < frames; ++i)
                port[i] = scratch[size_t(i) * channels + c] * (1.0f / 32768);
            std::fill(port + frames, port + frameCount, 0.0f);
        }
        return 0;
    }
    for (uint32_t c = 0; c < channels; ++c) {
        const auto* port = static_cast<const float*>(jack_port_get_buffer(self.ports_[c], frameCount));
        for (uint32_t i = 0; i < frames; ++i)
            scratch[size_t(i) * channels + c] =
                static_cast<int16_t>(std::clamp(std::lrintf(port[i] * 32768.0f), -32768L, 32767L));
    }
    self.Input(scratch, frames, xrun || frames < frameCount);
    return 0;
}

int JackStream::Xrun(void* user)
{
    static_cast<JackStream*>(user)->xrun_.store(true, std::memory_order_relaxed);
    return 0;
}

} // namespace

std::shared_ptr<DeviceStream> MakeJackStream(const DeviceStreamSettings& settings)
{
    return std::make_shared<JackStream>(settings);
}

std::timed_mutex& JackLock()
{
    static std::timed_mutex& lock = *new std::timed_mutex;
    return lock;
}

std::optional<JackServerPorts> ProbeJackServer()
{
    std::unique_lock lock(JackLock(), std::defer_lock);
    if (!lock.try_lock_for(kLockWait))
        return std::nullopt;
    JackServerPorts server;
    jack_client_t* client = OpenClientLocked();
    if (!client)
        return server;
    const std::vector<std::string> playback = PhysicalPorts(client, true);
    const std::vector<std::string> capture = PhysicalPorts(client, false);
    jack_client_close(client);
    const std::string any = !playback.empty() ? playback[0] : !capture.empty() ? capture[0] : std::string();
    server.present = !any.empty();
    server.name = any.substr(0, any.find(':'));
    server.playback = static_cast<int>(playback.size());
    server.capture = static_cast<int>(capture.size());
    return server;
}

} // namespace sound
