// The recording side of the sound library: input devices, the recording thread that reads blocks
// of the record period, and the three places blocks come from (PortAudio, the paced null input,
// the manual input of the tests).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <portaudio.h>

#include "platform/sound/DeviceState.h"
#include "platform/sound/DeviceStream.h"
#include "platform/sound/SoundRecord.h"
#include "platform/trace/Trace.h"

namespace sound {
namespace {

constexpr int maxRecordPeriodMs = 1000;

const DeviceNumbering inputDevices{1, 0, 0, "No sound (null input)", "Manual input"};

struct Recording : DeviceState {
    BassRecordProc proc = nullptr;
    void* user = nullptr;
    BassHandle handle = 0;
    BassHandle lastHandle = 0;
    uint32_t frequency = 0, channels = 0, blockFrames = 0;
    std::vector<int16_t> block; // sized at start: the thread never allocates

    std::atomic<int> periodMs{100};
    std::atomic<int64_t> overflows{0};
    std::atomic<bool> manualRefuse{false};
    std::atomic<BassInputGenerator> generator{nullptr};
    std::atomic<void*> generatorUser{nullptr};
};

// Never destroyed: a recording thread still running at exit must not meet a destroyed object.
Recording& TheRecording()
{
    static Recording& recording = *new Recording;
    return recording;
}

// Hands one block to the record procedure; false when the procedure ends capture.
bool Deliver(Recording& rec, const int16_t* data, uint32_t frames)
{
    rec.CountBlock(frames);
    return rec.proc(rec.handle, data, frames * rec.channels * 2, rec.user);
}

void EndOfCapture(Recording& rec) { rec.proc(rec.handle, nullptr, 0, rec.user); }

// Hands on the device's sound in blocks of the record period as its callback brings it. A device
// that stops calling back ends the capture.
void DeviceThread(Recording& rec)
{
    DeviceStream& device = *rec.stream;
    SampleRing& ring = device.Ring();
    while (!rec.stopRequest.load(std::memory_order_relaxed)) {
        if (ring.Readable() < rec.blockFrames) {
            if (device.Lost()) {
                rec.deviceLost = true;
                EndOfCapture(rec);
                return;
            }
            device.WaitForCallback(std::chrono::milliseconds(50));
            continue;
        }
        ring.Read(rec.block.data(), rec.blockFrames);
        if (!Deliver(rec, rec.block.data(), rec.blockFrames))
            return;
    }
}

// Keeps real time as the null output does.
void NullInputThread(Recording& rec)
{
    RealTimePacer pacer(rec.frequency, rec.worstBlock);
    pacer.Start();
    const BassInputGenerator generator = rec.generator.load();
    void* const generatorUser = rec.generatorUser.load();
    const uint32_t bytes = rec.blockFrames * rec.channels * 2;
    while (!rec.stopRequest.load(std::memory_order_relaxed)) {
        pacer.Wait(rec.blockFrames);
        if (generator)
            generator(rec.block.data(), bytes, generatorUser);
        if (!Deliver(rec, rec.block.data(), rec.blockFrames))
            return;
    }
}

void RecordThreadMain(Recording& rec)
{
    rec.BeginThread();
    if (rec.IsRealDevice())
        DeviceThread(rec);
    else
        NullInputThread(rec);
    rec.running = false;
    rec.EndThread();
}

// The caller holds configLock.
void StopLocked(Recording& rec)
{
    rec.StopThread();
    if (rec.stream)
        rec.overflows = rec.stream->Xruns();
    rec.CloseStream();
    rec.running = false;
    rec.handle = 0;
}

// Resolves a device number of BASS_RecordInit; false with the error set.
bool ResolveDevice(Recording& rec, int device)
{
    DeviceChoice choice;
    if (!ChooseDevice(inputDevices, device, rec.manualEnabled, choice))
        return false;
    if (choice.defaultMissing) {
        static std::once_flag said;
        std::call_once(said, [] { trace("Sound input: no recording device, recording from the null input (silence)"); });
    }
    rec.Take(choice);
    return true;
}

// Opens the input at the recording's format, the device found by its name (the devices may have
// been looked up again since it was chosen); false (traced) when it is gone or refuses.
bool OpenDevice(Recording& rec)
{
    if (!rec.FindAgain(inputDevices)) {
        trace("Sound input: can't record from \"" + rec.deviceText + "\": it is not there any more");
        return false;
    }
    DeviceStreamSettings settings = rec.StreamSettings(false);
    settings.rate = rec.frequency;
    settings.channels = rec.channels;
    settings.latencySeconds = 0.1; // an input may take its time: nobody hears it
    // A few record periods, and never less than two seconds: the record procedure may take a while.
    settings.ringFrames = std::max(4 * rec.blockFrames, 2 * rec.frequency);
    rec.stream = DeviceStream::Open(settings);
    return rec.stream != nullptr;
}

} // namespace

bool SetRecordPeriod(int ms)
{
    TheRecording().periodMs = std::clamp(ms, 1, maxRecordPeriodMs);
    return true;
}

int RecordPeriod() { return TheRecording().periodMs; }

} // namespace sound

using namespace sound;

bool BASS_RecordInit(int device)
{
    Recording& rec = TheRecording();
    if (rec.OnThread())
        return Fail(BASS_ERROR_THREAD);
    std::lock_guard<std::mutex> lock(rec.configLock);
    StopLocked(rec);
    rec.initialised = false;
    if (!ResolveDevice(rec, device))
        return false;
    rec.initialised = true;
    SetError(BASS_OK);
    return true;
}

std::string BASS_RecordGetDeviceText(int index) { return DeviceText(inputDevices, index); }

BassHandle BASS_RecordStart(uint32_t frequency, uint32_t channels, uint32_t flags, BassRecordProc proc, void* user)
{
    Recording& rec = TheRecording();
    if (rec.OnThread())
        return Fail(BASS_ERROR_THREAD, BassHandle(0));
    std::lock_guard<std::mutex> lock(rec.configLock);
    if (!rec.initialised)
        return Fail(BASS_ERROR_INIT, BassHandle(0));
    if (!proc || flags != 0 || frequency < 1000 || frequency > 384000 || channels < 1 || channels > 32)
        return Fail(BASS_ERROR_ILLPARAM, BassHandle(0));
    StopLocked(rec);
    rec.frequency = frequency;
    rec.channels = channels;
    rec.blockFrames = std::max<uint32_t>(1, static_cast<uint32_t>((uint64_t(frequency) * rec.periodMs + 500) / 1000));
    rec.block.assign(size_t(rec.blockFrames) * channels, 0);
    rec.proc = proc;
    rec.user = user;
    rec.ResetCounts();
    rec.overflows = 0;
    rec.deviceLost = false;
    if (rec.kind == DeviceKind::Manual && rec.manualRefuse) {
        trace("Sound input: can't record from \"Manual input\": the device refused");
        return Fail(BASS_ERROR_BUSY, BassHandle(0));
    }
    if (rec.IsRealDevice() && !OpenDevice(rec))
        return Fail(BASS_ERROR_BUSY, BassHandle(0));
    if (++rec.lastHandle == 0) // 0 is never a handle
        ++rec.lastHandle;
    rec.handle = rec.lastHandle;
    rec.stopRequest = false;
    rec.running = true;
    if (rec.kind != DeviceKind::Manual)
        rec.thread = std::thread(RecordThreadMain, std::ref(rec));
    SetError(BASS_OK);
    return rec.handle;
}

bool BASS_RecordFree()
{
    Recording& rec = TheRecording();
    if (rec.OnThread())
        return Fail(BASS_ERROR_THREAD);
    std::lock_guard<std::mutex> lock(rec.configLock);
    StopLocked(rec);
    rec.initialised = false;
    rec.kind = DeviceKind::None;
    SetError(BASS_OK);
    return true;
}

BassRecordInfo BASS_RecordGetInfo()
{
    Recording& rec = TheRecording();
    std::lock_guard<std::mutex> lock(rec.configLock);
    BassRecordInfo info;
    rec.Report(info);
    info.nullInput = rec.kind == DeviceKind::Null;
    info.manualInput = rec.kind == DeviceKind::Manual;
    info.frequency = static_cast<int>(rec.frequency);
    info.channels = static_cast<int>(rec.channels);
    info.blockFrames = static_cast<int>(rec.blockFrames);
    info.blocksDelivered = rec.blocks;
    info.framesDelivered = rec.frames;
    info.overflows = rec.stream ? rec.stream->Xruns() : rec.overflows.load();
    return info;
}

void BASS_NullInputSetGenerator(BassInputGenerator generator, void* user)
{
    Recording& rec = TheRecording();
    rec.generatorUser = user;
    rec.generator = generator;
}

void BASS_ManualInputEnable(bool enabled) { TheRecording().manualEnabled = enabled; }

void BASS_ManualInputRefuse(bool refuse) { TheRecording().manualRefuse = refuse; }

uint32_t BASS_ManualInputPush(const void* buffer, uint32_t length)
{
    Recording& rec = TheRecording();
    if (!buffer || !rec.running || rec.kind != DeviceKind::Manual)
        return 0;
    const uint32_t frameBytes = rec.channels * 2;
    const auto* data = static_cast<const int16_t*>(buffer);
    uint32_t done = 0;
    for (uint32_t left = length / frameBytes; left > 0 && rec.running;) {
        const uint32_t frames = std::min(left, rec.blockFrames);
        if (!Deliver(rec, data + done / 2, frames))
            rec.running = false;
        done += frames * frameBytes;
        left -= frames;
    }
    return done;
}

void BASS_ManualInputUnplug()
{
    Recording& rec = TheRecording();
    if (rec.kind != DeviceKind::Manual || !rec.running.exchange(false))
        return;
    trace("Sound input failed: the manual input was unplugged");
    EndOfCapture(rec);
}
