#include "platform/sound/DeviceStream.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/sound/DeviceLookup.h"
#include "platform/trace/Trace.h"
#include "platform/trace/UserMessage.h"

namespace sound {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> aliveStreams{0};

// The devices with a call of ours still stuck in their library (DeviceStream.h). Never destroyed:
// a keeper may return while the program exits.
struct StuckDevices {
    std::mutex lock;
    std::vector<std::string> devices;
};

StuckDevices& TheStuckDevices()
{
    static StuckDevices& stuck = *new StuckDevices;
    return stuck;
}

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// Waits on `semaphore` at most `timeout` (the monotonic clock: a change of the system time does
// not stretch it).
void WaitOn(sem_t& semaphore, std::chrono::milliseconds timeout)
{
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    const int64_t ns = until.tv_nsec + std::chrono::nanoseconds(timeout).count();
    until.tv_sec += ns / 1000000000;
    until.tv_nsec = ns % 1000000000;
    sem_clockwait(&semaphore, CLOCK_MONOTONIC, &until);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Seconds(std::chrono::milliseconds bound)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", bound.count() / 1000.0);
    return text;
}

} // namespace

bool DeviceStuck(const std::string& device)
{
    StuckDevices& stuck = TheStuckDevices();
    std::lock_guard lock(stuck.lock);
    return std::find(stuck.devices.begin(), stuck.devices.end(), device) != stuck.devices.end();
}

bool AnyDeviceStuck()
{
    StuckDevices& stuck = TheStuckDevices();
    std::lock_guard lock(stuck.lock);
    return !stuck.devices.empty();
}

void SetDeviceStuck(const std::string& device, bool isStuck)
{
    StuckDevices& stuck = TheStuckDevices();
    std::lock_guard lock(stuck.lock);
    if (isStuck)
        stuck.devices.push_back(device);
    else
        stuck.devices.erase(std::find(stuck.devices.begin(), stuck.devices.end(), device));
}

// ---- SampleRing -----------------------------------------------------------------------------

SampleRing::SampleRing(uint32_t frames, uint32_t channels)
    : capacity_(std::max<uint32_t>(frames, 1)), channels_(channels), samples_(size_t(capacity_) * channels)
{
}

uint32_t SampleRing::Readable() const
{
    return static_cast<uint32_t>(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}

// Copies `count` frames between `from` and `to`, one of which is the ring at frame `at` (wrapping
// at its end).
void SampleRing::Copy(int16_t* to, const int16_t* from, uint64_t at, uint32_t count)
{
    const size_t start = size_t(at % capacity_) * channels_;
    const size_t first = size_t(std::min(count, capacity_ - static_cast<uint32_t>(at % capacity_))) * channels_;
    const size_t rest = size_t(count) * channels_ - first;
    int16_t* ring = samples_.data();
    if (to) {
        std::memcpy(to, ring + start, first * 2);
        std::memcpy(to + first, ring, rest * 2);
    } else {
        std::memcpy(ring + start, from, first * 2);
        std::memcpy(ring, from + first, rest * 2);
    }
}

uint32_t SampleRing::Write(const int16_t* frames, uint32_t count)
{
    const uint64_t at = written_.load(std::memory_order_relaxed);
    count = std::min(count, Writable());
    Copy(nullptr, frames, at, count);
    written_.store(at + count, std::memory_order_release);
    return count;
}

uint32_t SampleRing::Read(int16_t* frames, uint32_t count)
{
    const uint64_t at = read_.load(std::memory_order_relaxed);
    count = std::min(count, Readable());
    Copy(frames, nullptr, at, count);
    read_.store(at + count, std::memory_order_release);
    return count;
}

// ---- DeviceStream ---------------------------------------------------------------------------

DeviceStream::DeviceStream(const DeviceStreamSettings& settings)
    : settings_(settings), ring_(settings.ringFrames, settings.channels)
{
    sem_init(&callbackRan_, 0, 0);
    sem_init(&keeperWake_, 0, 0);
}

DeviceStream::~DeviceStream()
{
    sem_destroy(&callbackRan_);
    sem_destroy(&keeperWake_);
}

int DeviceStream::Alive() { return aliveStreams.load(); }

std::shared_ptr<DeviceStream> DeviceStream::Open(const DeviceStreamSettings& settings)
{
    std::shared_ptr<DeviceStream> stream = settings.jack ? MakeJackStream(settings) : MakePortAudioStream(settings);
    if (DeviceStuck(stream->StuckKey())) {
        stream->Refused("a call of ours on it has not returned yet");
        return nullptr;
    }
    {
        std::unique_lock lock(PortAudioLock(), std::defer_lock); // PortAudio is not started again meanwhile
        if (!lock.try_lock_for(kOpenBound)) {
            stream->Refused("the sound devices are still being looked up");
            return nullptr;
        }
        ++aliveStreams;
    }
    stream->keeper_ = std::thread(KeeperMain, stream);
    const Phase phase = stream->WaitWhile(Phase::Opening, kOpenBound);
    if (phase == Phase::Opening) {
        stream->BeginClose(); // should it open after all, it closes again at once
        stream->keeper_.detach();
        trace("Sound " + stream->Side() + ": " + Quoted(settings.deviceText) +
              " did not open within " + Seconds(kOpenBound) + ": it is left behind");
        return nullptr;
    }
    if (phase == Phase::Failed) {
        stream->keeper_.join();
        return nullptr;
    }
    return stream;
}

void DeviceStream::BeginClose()
{
    closeRequested_ = true;
    sem_post(&keeperWake_);
}

void DeviceStream::Close(std::shared_ptr<DeviceStream> stream)
{
    if (!stream)
        return;
    stream->BeginClose();
    if (stream->WaitWhile(Phase::Running, kCloseBound) != Phase::Running) {
        stream->keeper_.join();
        return;
    }
    stream->keeper_.detach();
    trace("Sound " + stream->Side() + ": closing " + Quoted(stream->settings_.deviceText) +
          " did not return within " + Seconds(kCloseBound) + ": it is left behind");
}

// Waits while the phase is `from`, at most `bound`, and returns the phase. When it is still `from`
// the keeper is left behind: nobody waits for it any more, and its device counts as stuck until it
// returns.
DeviceStream::Phase DeviceStream::WaitWhile(Phase from, std::chrono::milliseconds bound)
{
    std::unique_lock lock(phaseLock_);
    if (!phaseChanged_.wait_for(lock, bound, [&] { return phase_ != from; })) {
        leftBehind_ = true;
        SetDeviceStuck(StuckKey(), true);
    }
    return phase_;
}

void DeviceStream::SetPhase(Phase phase)
{
    std::lock_guard lock(phaseLock_);
    phase_ = phase;
    phaseChanged_.notify_all();
}

// The keeper's last step: the stream is closed or failed to open.
void DeviceStream::Finish(Phase phase)
{
    {
        std::lock_guard lock(phaseLock_);
        phase_ = phase;
        if (leftBehind_) {
            SetDeviceStuck(StuckKey(), false);
            if (phase == Phase::Closed)
                trace("Sound " + Side() + ": " + Quoted(settings_.deviceText) + " closed after all");
        }
        phaseChanged_.notify_all();
    }
    --aliveStreams;
}

std::string DeviceStream::StuckKey() const { return settings_.jack ? kJackDevice : "ALSA " + settings_.deviceText; }

void DeviceStream::KeeperMain(std::shared_ptr<DeviceStream> self)
{
    if (!self->OpenAndStart()) {
        self->Finish(Phase::Failed);
        return;
    }
    self->SetPhase(Phase::Running);
    self->KeepUntilClosed();
    self->StopAndClose();
    self->ReportXruns(true);
    self->Finish(Phase::Closed);
}

void DeviceStream::Opened(double grantedLatency)
{
    grantedLatency_ = grantedLatency;
    openedNs_ = NowNs();
    trace("Sound " + Side() + ": " + Quoted(settings_.deviceText) + " opened at " + std::to_string(settings_.rate) +
          " Hz, latency asked " + std::to_string(int(settings_.latencySeconds * 1000)) + " ms, granted " +
          std::to_string(int(grantedLatency * 1000 + 0.5)) + " ms");
}

void DeviceStream::Refused(const std::string& reason) const
{
    trace("Sound " + Side() + ": can't open " + Quoted(settings_.deviceText) + " at " + std::to_string(settings_.rate) +
          " Hz, " + std::to_string(settings_.channels) + " channels: " + reason);
}

// Until our side closes the stream, finds it lost or its library ends it: says what the callback
// counted, and closes a lost stream at once so that it calls back no more.
void DeviceStream::KeepUntilClosed()
{
    while (!closeRequested_) {
        WaitOn(keeperWake_, std::chrono::milliseconds(250));
        ReportXruns(false);
        if (lost_ || endReason_.load()) {
            lost_ = true;
            ReportLoss();
            return;
        }
    }
}

void DeviceStream::ReportLoss()
{
    std::string reason = "the device did not start within " + Seconds(kStartLimit);
    if (const char* ended = endReason_.load())
        reason = ended;
    else if (Started())
        reason = "the device stopped calling back for " + Seconds(kSilenceLimit);
    trace("Sound " + Side() + " failed: " + reason);
    if (settings_.tellUserOnLoss)
        ShowUserMessage("The sound " + Side() + " " + Quoted(settings_.deviceText) + " stopped: " + reason +
                        ".\r\nThe mix goes on without sound. Play again, or choose the device in Preferences, "
                        "to open it again.");
}

// The first underflow (or overflow) is said when it happens, the count when the stream closes.
void DeviceStream::ReportXruns(bool closing)
{
    const int64_t count = Xruns();
    const std::string what = settings_.output ? "Sound output underflow" : "Sound input overflow";
    const std::string device = " on " + Quoted(settings_.deviceText);
    if (xrunsTraced_ == 0 && count > 0)
        trace(what + device + (settings_.output ? ": the device found no sound ready" : ": recorded sound was lost"));
    if (closing && count > 0)
        trace(what + "s" + device + ": " + std::to_string(count));
    xrunsTraced_ = count;
}

void DeviceStream::WaitForCallback(std::chrono::milliseconds timeout) { WaitOn(callbackRan_, timeout); }

// A device may take its time to get going: until it has moved sound, it may stay silent for
// kStartLimit; after that, for kSilenceLimit.
bool DeviceStream::Started() const { return FramesTaken() > 0; }

bool DeviceStream::Lost()
{
    if (lost_.load(std::memory_order_relaxed))
        return true;
    if (closeRequested_.load(std::memory_order_relaxed))
        return false; // ended by our side, not lost
    const int64_t silentNs = NowNs() - std::max(lastCallbackNs_.load(std::memory_order_relaxed), openedNs_);
    const auto limit = Started() ? kSilenceLimit : kStartLimit;
    if (!endReason_.load(std::memory_order_relaxed) && silentNs < std::chrono::nanoseconds(limit).count())
        return false;
    lost_ = true;
    sem_post(&keeperWake_);
    return true;
}

// ---- On the library's real-time thread: copies and counts, nothing else. ----

void DeviceStream::CallbackRan(uint32_t frames)
{
    lastCallbackNs_.store(NowNs(), std::memory_order_relaxed);
    if (frames > largestCallback_.load(std::memory_order_relaxed))
        largestCallback_.store(frames, std::memory_order_relaxed);
    sem_post(&callbackRan_);
}

void DeviceStream::Output(int16_t* out, uint32_t frames, bool deviceUnderflow)
{
    uint32_t got = 0;
    // Sound starts once a whole buffer is ready, so that the first one is not cut by silence.
    if (primed_ || ring_.Readable() >= std::min(frames, ring_.Capacity())) {
        primed_ = true;
        got = ring_.Read(out, frames);
    }
    std::memset(out + size_t(got) * settings_.channels, 0, size_t(frames - got) * settings_.channels * 2);
    framesTaken_.fetch_add(got, std::memory_order_relaxed);
    if ((deviceUnderflow || (primed_ && got < frames)) && !closeRequested_.load(std::memory_order_relaxed))
        xruns_.fetch_add(1, std::memory_order_relaxed);
    CallbackRan(frames);
}

void DeviceStream::Input(const int16_t* in, uint32_t frames, bool deviceOverflow)
{
    const uint32_t put = ring_.Write(in, frames);
    framesTaken_.fetch_add(put, std::memory_order_relaxed);
    if ((deviceOverflow || put < frames) && !closeRequested_.load(std::memory_order_relaxed))
        xruns_.fetch_add(1, std::memory_order_relaxed);
    CallbackRan(frames);
}

void DeviceStream::Ended(const char* reason)
{
    endReason_ = reason;
    sem_post(&callbackRan_);
    sem_post(&keeperWake_);
}

} // namespace sound
