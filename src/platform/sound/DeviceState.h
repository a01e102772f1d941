#pragma once

// What the output and the recording share: how each numbers its devices, which device is open,
// the thread that serves it, and what that thread counted since the device last started.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <portaudio.h>

#include "platform/sound/DeviceStream.h"
#include "platform/sound/SoundChannel.h"

namespace sound {

enum class DeviceKind { None, PortAudio, Jack, Null, Manual };

// How one side numbers its devices: -1 the system's default (the null device when the system has
// none), the system's devices from `first` in the order of the device list, then the null device.
// Numbers from 0 to below `first` name the null device too.
struct DeviceNumbering {
    int minInputs = 0, minOutputs = 0; // which PortAudio devices belong to this side
    int first = 0;
    const char* nullText = "";
    const char* manualText = "";
};

// What a device number resolved to.
struct DeviceChoice {
    DeviceKind kind = DeviceKind::None;
    int device = 0;  // the number it resolved to
    PaDeviceIndex paDevice = paNoDevice; // kind PortAudio only
    std::string text;
    bool defaultMissing = false; // the default was asked for and the system has none
};

// One side's devices as they were last looked up: PortAudio's, then the JACK server's.
struct DeviceList {
    struct Device {
        DeviceKind kind;       // PortAudio or Jack
        PaDeviceIndex index;   // PortAudio's
        std::string name;
    };
    std::vector<Device> devices;
    int systemDefault = -1; // its place in `devices`; -1 when the system has none
};
DeviceList ListDevices(const DeviceNumbering& numbering);

// Resolves `device`; with `manual` every number opens the manual device of the tests. False with
// BASS_ERROR_DEVICE set for a number that names no device.
bool ChooseDevice(const DeviceNumbering& numbering, int device, bool manual, DeviceChoice& choice);

// Finds a chosen device again by its name after the devices were looked up again, and
// renumbers the choice (the null device's number moves with the list too). False when no device
// of that name is listed now.
bool FindDeviceByName(const DeviceNumbering& numbering, DeviceChoice& choice);

// The text of device `index`; empty where no device has that number.
std::string DeviceText(const DeviceNumbering& numbering, int index);

// One side's device, kept for the life of the process.
struct DeviceState {
    std::mutex configLock; // held to open, start, stop and close the device
    std::atomic<bool> initialised{false};
    std::atomic<bool> running{false};
    std::atomic<DeviceKind> kind{DeviceKind::None};
    int device = 0;
    std::string deviceText;
    PaDeviceIndex paDevice = paNoDevice; // kind PortAudio
    std::atomic<bool> manualEnabled{false};

    // A real device's stream while it is open; the device's thread reads and writes its ring.
    std::shared_ptr<DeviceStream> stream;
    // The stream stopped calling back: the device's thread goes on without it.
    std::atomic<bool> deviceLost{false};

    std::thread thread; // the device's own thread (none for the manual device)
    std::atomic<std::thread::id> threadId{};
    std::atomic<bool> stopRequest{false};

    // Since the device last started.
    std::atomic<int64_t> blocks{0}, frames{0};
    WorstBlock worstBlock;
    std::atomic<int> realTimeAnswer{kPriorityNotAsked};

    void Take(const DeviceChoice& choice);
    // The settings of a stream on this device: which device, and which side.
    DeviceStreamSettings StreamSettings(bool output) const;
    // After the devices were looked up again: the device found by its name and renumbered; false
    // when it is gone. The caller holds configLock.
    bool FindAgain(const DeviceNumbering& numbering);
    // Closes the stream, waiting a bounded time. The caller holds configLock.
    void CloseStream();
    void Report(BassDeviceInfo& info) const; // all but the format
    bool IsRealDevice() const { return kind == DeviceKind::PortAudio || kind == DeviceKind::Jack; }
    bool OnThread() const { return threadId.load() == std::this_thread::get_id(); }
    void ResetCounts();
    void CountBlock(uint32_t blockFrames)
    {
        blocks.fetch_add(1, std::memory_order_relaxed);
        frames.fetch_add(blockFrames, std::memory_order_relaxed);
    }
    // On the device's thread, first and last: the thread is known and has asked for its priority.
    void BeginThread();
    void EndThread() { threadId = std::thread::id(); }
    // Asks the thread to end and waits for it. The caller holds configLock.
    void StopThread();
};

} // namespace sound
