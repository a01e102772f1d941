// The output side of the sound library: devices, the output thread that pulls blocks from the
// playing channels, and the three places blocks go (PortAudio, the paced null output, the manual
// output of the tests).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <portaudio.h>
#include <pthread.h>
#include <sched.h>

#include "platform/sound/DeviceLookup.h"
#include "platform/sound/DeviceState.h"
#include "platform/sound/DeviceStream.h"
#include "platform/sound/SoundOutputFeed.h"
#include "platform/sound/SoundRecord.h"
#include "platform/sound/SoundThread.h"
#include "platform/trace/Trace.h"

namespace sound {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int maxUpdatePeriodMs = 100;

// Device 0 (BASS_DEVICE_NOSOUND) is the null output as well as the last of the list.
const DeviceNumbering outputDevices{0, 2, 1, "No sound (null output)", "Manual output"};

} // namespace

void WorstBlock::Offer(const BassBlockTiming& block)
{
    if (block.lateUs <= late_.load(std::memory_order_relaxed))
        return;
    version_.fetch_add(1, std::memory_order_acq_rel);
    late_.store(block.lateUs, std::memory_order_relaxed);
    wakeDelay_.store(block.wakeDelayUs, std::memory_order_relaxed);
    work_.store(block.workUs, std::memory_order_relaxed);
    workCpu_.store(block.workCpuUs, std::memory_order_relaxed);
    version_.fetch_add(1, std::memory_order_release);
}

BassBlockTiming WorstBlock::Read() const
{
    for (;;) {
        const uint32_t before = version_.load(std::memory_order_acquire);
        BassBlockTiming block;
        block.lateUs = late_.load(std::memory_order_relaxed);
        block.wakeDelayUs = wakeDelay_.load(std::memory_order_relaxed);
        block.workUs = work_.load(std::memory_order_relaxed);
        block.workCpuUs = workCpu_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (before % 2 == 0 && version_.load(std::memory_order_relaxed) == before)
            return block;
    }
}

void WorstBlock::Reset()
{
    version_.fetch_add(1, std::memory_order_acq_rel);
    late_ = wakeDelay_ = work_ = workCpu_ = 0;
    version_.fetch_add(1, std::memory_order_release);
}

namespace {

int64_t Microseconds(Clock::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); }

int64_t ThreadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

} // namespace

void RealTimePacer::Start()
{
    start_ = Clock::now();
    frames_ = 0;
    lastWakeCpuUs_ = -1;
}

void RealTimePacer::Wait(uint32_t frames)
{
    frames_ += frames;
    const int64_t ns = frames_ / rate_ * 1000000000 + frames_ % rate_ * 1000000000 / rate_;
    const auto due = start_ + std::chrono::nanoseconds(ns);
    const auto workEnd = Clock::now();
    const int64_t workEndCpuUs = ThreadCpuUs();
    std::this_thread::sleep_until(due);
    const auto woke = Clock::now();
    BassBlockTiming block;
    block.lateUs = Microseconds(woke - due);
    block.wakeDelayUs = Microseconds(woke - std::max(due, workEnd));
    if (lastWakeCpuUs_ >= 0) { // Start ran on another thread: the first block's work is not known
        block.workUs = Microseconds(workEnd - lastWake_);
        block.workCpuUs = workEndCpuUs - lastWakeCpuUs_;
    }
    worst_.Offer(block);
    lastWake_ = woke;
    lastWakeCpuUs_ = ThreadCpuUs();
}

namespace {

// ---- The output ---------------------------------------------------------------------------

struct Output : DeviceState {
    std::atomic<uint32_t> rate{0};

    CountedMutex<SoundLock::PlayingList> playingLock; // guards `playing`
    std::vector<std::shared_ptr<Channel>> playing;

    std::atomic<int> updatePeriodMs{6};
    std::atomic<int> bufferMs{80};

    // Scratch of the block renderer, sized at BASS_Init: one renderer runs at a time (the output
    // thread, or the test pumping the manual output).
    std::vector<int32_t> mix;
    std::vector<int16_t> block;
    std::vector<std::shared_ptr<Channel>> snapshot;
    std::vector<std::shared_ptr<Channel>> finished;
};

// Never destroyed: a device still open at exit must not meet a destroyed output.
Output& TheOutput()
{
    static Output& output = *new Output;
    return output;
}

uint32_t MaxBlockFrames(uint32_t rate) { return rate * maxUpdatePeriodMs / 1000 + 1; }

uint32_t BlockFrames(const Output& out)
{
    const uint32_t rate = out.rate.load();
    return std::max<uint32_t>(1, static_cast<uint32_t>((uint64_t(rate) * out.updatePeriodMs.load() + 500) / 1000));
}

std::unique_ptr<PlaybackFeed> MakeFeed(const Channel& channel, uint32_t outputRate)
{
    return std::make_unique<PlaybackFeed>(channel, outputRate, MaxBlockFrames(outputRate));
}

// Mixes every playing channel into `frames` stereo frames (at most one maximal block).
SOUND_THREAD void RenderBlock(Output& out, int16_t* block, uint32_t frames)
{
    CheckSoundThread();
    std::fill_n(out.mix.begin(), size_t(frames) * 2, 0);
    {
        std::lock_guard lock(out.playingLock);
        out.snapshot.assign(out.playing.begin(), out.playing.end());
    }
    for (const auto& channel : out.snapshot) {
        std::lock_guard lock(channel->mutex);
        if (!channel->playing || !channel->feed)
            continue;
        if (!channel->feed->MixInto(*channel, out.mix.data(), frames)) {
            channel->playing = false;
            out.finished.push_back(channel);
        }
    }
    if (!out.finished.empty()) {
        std::lock_guard lock(out.playingLock);
        for (const auto& channel : out.finished)
            std::erase(out.playing, channel);
        out.finished.clear();
    }
    out.snapshot.clear();
    for (size_t i = 0; i < size_t(frames) * 2; ++i)
        block[i] = static_cast<int16_t>(std::clamp(out.mix[i], -32768, 32767));
}

} // namespace

// A busy machine (a compiler, a browser) must not delay the next block: ask for real-time
// scheduling, as audio programs do. Without the permission the thread keeps its normal priority,
// and the trace says why, so that a late block can be told from a refused priority.
int RaiseAudioThreadPriority()
{
    static std::atomic<int> lastTraced{kPriorityNotAsked};
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 9;
    const int answer = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    if (lastTraced.exchange(answer) != answer)
        trace("real-time priority " + RealTimeAnswerText(answer));
    return answer;
}

std::string RealTimeAnswerText(int answer)
{
    if (answer == kPriorityNotAsked)
        return {};
    return answer == 0 ? "granted" : "refused: " + std::system_category().message(answer);
}

namespace {

// Waits until the device's ring wants the next block: it holds less than two callbacks' worth and
// a block, enough for a device that asks twice at once. False when the device is lost or the
// thread is asked to stop.
SOUND_THREAD bool WaitForRoom(Output& out, DeviceStream& device, uint32_t frames)
{
    CheckSoundThread();
    SampleRing& ring = device.Ring();
    for (;;) {
        const uint32_t target = std::min(ring.Capacity(), 2 * device.LargestCallback() + frames);
        if (ring.Readable() < target && ring.Writable() >= frames)
            return true;
        if (out.stopRequest.load(std::memory_order_relaxed) || device.Lost())
            return false;
        device.WaitForCallback(std::chrono::milliseconds(50));
    }
}

// Renders blocks into the device's ring, or, on the null output and once a device is lost, keeps
// real time by the clock alone: the mix goes on either way.
SOUND_THREAD void OutputThreadMain(Output& out)
{
    CheckSoundThread();
    out.BeginThread(); // the priority is traced before the first block is due
    TraceThroughRing(true); // from here on this thread never waits on the trace window
    DeviceStream* device = out.deviceLost ? nullptr : out.stream.get();
    RealTimePacer pacer(out.rate, out.worstBlock);
    if (!device)
        pacer.Start();
    while (!out.stopRequest.load(std::memory_order_relaxed)) {
        const uint32_t frames = BlockFrames(out);
        if (device && !WaitForRoom(out, *device, frames)) {
            if (out.stopRequest.load(std::memory_order_relaxed))
                break;
            out.deviceLost = true;
            device = nullptr;
            pacer.Start();
        }
        RenderBlock(out, out.block.data(), frames);
        if (device) {
            device->Ring().Write(out.block.data(), frames);
            device->CountWritten(frames);
        } else {
            pacer.Wait(frames);
        }
        out.CountBlock(frames);
    }
    out.EndThread();
}

// Opens the chosen device at the output's rate and latency. False (traced) when it
// refuses or does not answer.
bool OpenStream(Output& out)
{
    DeviceStreamSettings settings = out.StreamSettings(true);
    settings.rate = out.rate;
    settings.latencySeconds = out.bufferMs / 1000.0;
    // Room for any callback a host asks for (JACK's largest period is 8192 frames) and the blocks
    // that fill it ahead.
    settings.ringFrames = std::max<uint32_t>(out.rate * out.bufferMs / 500, 16384 + 2 * MaxBlockFrames(out.rate));
    settings.tellUserOnLoss = true;
    out.stream = DeviceStream::Open(settings);
    out.deviceLost = !out.stream;
    return out.stream != nullptr;
}

// The caller holds configLock.
bool StartLocked(Output& out)
{
    if (!out.initialised)
        return Fail(BASS_ERROR_INIT);
    if (out.running)
        return true;
    out.ResetCounts();
    if (out.kind != DeviceKind::Manual) {
        if (out.stream && out.stream->Settings().latencySeconds != out.bufferMs / 1000.0)
            out.CloseStream();
        // A device that cannot be opened again is lost: the output keeps time without it. One
        // already lost waits for BASS_RestoreDevice, which finds it by its name.
        if (out.IsRealDevice() && !out.stream && !out.deviceLost)
            OpenStream(out);
        out.stopRequest = false;
        out.thread = std::thread(OutputThreadMain, std::ref(out));
    }
    out.running = true;
    return true;
}

// Ends the output thread (it never waits without a bound) and closes the device's stream, waiting
// a bounded time. The caller holds configLock.
void StopLocked(Output& out)
{
    if (out.running) {
        out.StopThread();
        out.running = false;
    }
    out.CloseStream();
}

// Resolves a device number of BASS_Init and opens its stream; false with the error set.
bool OpenDevice(Output& out, int device)
{
    DeviceChoice choice;
    if (!ChooseDevice(outputDevices, device, out.manualEnabled, choice))
        return false;
    out.Take(choice);
    out.deviceLost = false;
    if (choice.kind == DeviceKind::Null)
        trace("Sound output: no sound device in use, playing to the null output (nothing is heard)");
    else if (out.IsRealDevice() && !OpenStream(out))
        return Fail(BASS_ERROR_BUSY);
    return true;
}

} // namespace

bool OutputInitialised() { return TheOutput().initialised; }

void StopPlaying(Channel& channel)
{
    Output& out = TheOutput();
    channel.playing = false;
    std::lock_guard lock(out.playingLock);
    std::erase_if(out.playing, [&](const std::shared_ptr<Channel>& c) { return c.get() == &channel; });
}

} // namespace sound

using namespace sound;

bool BASS_Init(int device, uint32_t frequency, uint32_t, void*, void*)
{
    Output& out = TheOutput();
    if (out.OnThread())
        return Fail(BASS_ERROR_THREAD);
    std::lock_guard<std::mutex> lock(out.configLock);
    if (out.initialised)
        return Fail(BASS_ERROR_BUSY);
    if (frequency < 1000 || frequency > 384000)
        return Fail(BASS_ERROR_ILLPARAM);
    out.rate = frequency;
    if (!OpenDevice(out, device)) {
        out.rate = 0;
        return false;
    }
    const uint32_t maxFrames = MaxBlockFrames(frequency);
    out.mix.assign(size_t(maxFrames) * 2, 0);
    out.block.assign(size_t(maxFrames) * 2, 0);
    out.snapshot.reserve(64);
    out.finished.reserve(64);
    out.initialised = true;
    SetError(BASS_OK);
    return true;
}

bool BASS_Free()
{
    Output& out = TheOutput();
    if (out.OnThread())
        return Fail(BASS_ERROR_THREAD);
    {
        std::lock_guard<std::mutex> lock(out.configLock);
        StopLocked(out);
        out.kind = DeviceKind::None;
        out.initialised = false;
        out.rate = 0;
    }
    FreeAllHandles();
    std::lock_guard lock(out.playingLock);
    out.playing.clear();
    SetError(BASS_OK);
    return true;
}

bool BASS_Stop()
{
    Output& out = TheOutput();
    if (out.OnThread())
        return Fail(BASS_ERROR_THREAD);
    std::lock_guard<std::mutex> lock(out.configLock);
    if (!out.initialised)
        return Fail(BASS_ERROR_INIT);
    StopLocked(out);
    SetError(BASS_OK);
    return true;
}

bool BASS_RestoreDevice()
{
    Output& out = TheOutput();
    if (out.OnThread())
        return Fail(BASS_ERROR_THREAD);
    std::lock_guard<std::mutex> lock(out.configLock);
    if (!out.initialised)
        return Fail(BASS_ERROR_INIT);
    SetError(BASS_OK);
    if (!out.IsRealDevice() || !out.deviceLost)
        return true;
    const bool wasRunning = out.running;
    StopLocked(out);
    RefreshDevices();
    if (!out.FindAgain(outputDevices))
        trace("Sound output: \"" + out.deviceText + "\" is still missing");
    else if (OpenStream(out))
        trace("Sound output: \"" + out.deviceText + "\" opened again");
    const bool restored = !out.deviceLost;
    if (wasRunning)
        StartLocked(out);
    return restored || Fail(BASS_ERROR_BUSY);
}

bool BASS_WaitPlayed(int timeoutMs)
{
    Output& out = TheOutput();
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::shared_ptr<DeviceStream> device;
    {
        std::lock_guard<std::mutex> lock(out.configLock);
        device = out.deviceLost ? nullptr : out.stream;
    }
    if (!device)
        return true;
    const uint64_t written = device->FramesWritten();
    while (device->FramesTaken() < written && !device->Lost()) {
        if (Clock::now() >= deadline)
            return false;
        device->WaitForCallback(std::chrono::milliseconds(50));
    }
    // The last frames taken are still in the device's own buffer.
    const auto played = Clock::now() + std::chrono::microseconds(int64_t(device->GrantedLatencySeconds() * 1e6));
    std::this_thread::sleep_until(std::min(played, deadline));
    return played <= deadline;
}

bool BASS_RefreshDevices(bool mayPauseOutput)
{
    Output& out = TheOutput();
    if (out.OnThread())
        return Fail(BASS_ERROR_THREAD);
    std::lock_guard<std::mutex> lock(out.configLock);
    const bool pause = mayPauseOutput && out.stream;
    const bool wasRunning = out.running;
    if (pause)
        StopLocked(out);
    const bool refreshed = RefreshDevices();
    if (refreshed && !out.FindAgain(outputDevices))
        out.deviceLost = true; // its stream is closed and it is not listed any more
    if (pause && !out.deviceLost)
        OpenStream(out);
    if (pause && wasRunning)
        StartLocked(out);
    return refreshed;
}

bool BASS_Start()
{
    Output& out = TheOutput();
    if (out.running) // also what a stream procedure on the output thread finds
        return true;
    std::lock_guard<std::mutex> lock(out.configLock);
    return StartLocked(out);
}

bool BASS_SetOption(int option, int value)
{
    Output& out = TheOutput();
    switch (option) {
    case BASS_OPTION_BUFFER: out.bufferMs = std::clamp(value, 1, 5000); break;
    case BASS_OPTION_UPDATEPERIOD: out.updatePeriodMs = std::clamp(value, 1, maxUpdatePeriodMs); break;
    case BASS_OPTION_REC_PERIOD: SetRecordPeriod(value); break;
    default: return Fail(BASS_ERROR_ILLPARAM);
    }
    SetError(BASS_OK);
    return true;
}

int BASS_GetOption(int option)
{
    Output& out = TheOutput();
    switch (option) {
    case BASS_OPTION_BUFFER: return out.bufferMs;
    case BASS_OPTION_UPDATEPERIOD: return out.updatePeriodMs;
    case BASS_OPTION_REC_PERIOD: return RecordPeriod();
    default: return Fail(BASS_ERROR_ILLPARAM, -1);
    }
}

std::string BASS_GetDeviceText(int index) { return DeviceText(outputDevices, index); }

BassOutputInfo BASS_GetOutputInfo()
{
    Output& out = TheOutput();
    std::lock_guard<std::mutex> lock(out.configLock);
    BassOutputInfo info;
    out.Report(info);
    info.nullOutput = out.kind == DeviceKind::Null;
    info.manualOutput = out.kind == DeviceKind::Manual;
    info.frequency = static_cast<int>(out.rate.load());
    info.blockFrames = out.initialised ? static_cast<int>(BlockFrames(out)) : 0;
    info.latencyMs = out.bufferMs;
    if (out.stream) {
        info.grantedLatencyMs = static_cast<int>(out.stream->GrantedLatencySeconds() * 1000 + 0.5);
        info.underflows = out.stream->Xruns();
    }
    info.blocksWritten = out.blocks;
    info.framesWritten = out.frames;
    return info;
}

void BASS_ManualOutputEnable(bool enabled) { TheOutput().manualEnabled = enabled; }

uint32_t BASS_ManualOutputPump(void* buffer, uint32_t frames)
{
    Output& out = TheOutput();
    if (!buffer || !out.initialised || !out.running || out.kind != DeviceKind::Manual)
        return 0;
    auto* block = static_cast<int16_t*>(buffer);
    const uint32_t chunk = MaxBlockFrames(out.rate);
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(chunk, frames - done);
        RenderBlock(out, block + size_t(done) * 2, n);
        out.CountBlock(n);
        done += n;
    }
    return frames * 4;
}

bool BASS_ChannelPlay(BassHandle handle, bool restart)
{
    std::shared_ptr<Channel> channel = FindChannel(handle);
    if (!channel)
        return false;
    Output& out = TheOutput();
    {
        std::lock_guard lock(channel->mutex);
        if (channel->DecodeOnly())
            return Fail(BASS_ERROR_DECODE);
        const uint32_t rate = out.rate;
        if (!out.initialised || rate == 0)
            return Fail(BASS_ERROR_INIT);
        if (restart && channel->Length() >= 0)
            channel->SeekFrame(0);
        const uint32_t wanted = channel->attribFrequency > 0 ? channel->attribFrequency : channel->info.frequency;
        if (restart || !channel->feed || channel->feed->InputRate() != wanted || channel->feed->OutputRate() != rate)
            channel->feed = MakeFeed(*channel, rate);
        if (!channel->playing.exchange(true)) {
            std::lock_guard playingLock(out.playingLock);
            out.playing.push_back(channel);
        }
    }
    return BASS_Start();
}

bool BASS_ChannelStop(BassHandle handle)
{
    std::shared_ptr<Channel> channel = FindChannel(handle);
    if (!channel)
        return false;
    std::lock_guard lock(channel->mutex);
    StopPlaying(*channel);
    return true;
}

int BASS_ChannelIsActive(BassHandle handle)
{
    std::shared_ptr<Channel> channel = FindChannel(handle);
    return channel && channel->playing ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED;
}

bool BASS_ChannelSetAttributes(BassHandle handle, int frequency, int volume, int pan)
{
    std::shared_ptr<Channel> channel = FindChannel(handle);
    if (!channel)
        return false;
    std::lock_guard lock(channel->mutex);
    if (frequency < 0 || frequency > 384000 || (frequency > 0 && frequency < 100) || volume < -1 || volume > 100 ||
        ((pan < -100 || pan > 100) && pan != BASS_ATTRIB_KEEP_PAN))
        return Fail(BASS_ERROR_ILLPARAM);
    if (frequency > 0 && frequency != channel->attribFrequency) {
        channel->attribFrequency = frequency;
        if (channel->feed && TheOutput().rate > 0)
            channel->feed = MakeFeed(*channel, TheOutput().rate);
    }
    if (volume != BASS_ATTRIB_KEEP)
        channel->attribVolume = volume;
    if (pan != BASS_ATTRIB_KEEP_PAN)
        channel->attribPan = pan;
    return true;
}

bool BASS_ChannelGetAttributes(BassHandle handle, int* frequency, int* volume, int* pan)
{
    std::shared_ptr<Channel> channel = FindChannel(handle);
    if (!channel)
        return false;
    std::lock_guard lock(channel->mutex);
    if (frequency)
        *frequency = channel->attribFrequency > 0 ? channel->attribFrequency : int(channel->info.frequency);
    if (volume)
        *volume = channel->attribVolume;
    if (pan)
        *pan = channel->attribPan;
    return true;
}
