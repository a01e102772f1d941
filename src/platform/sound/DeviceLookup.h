#pragma once

// The system's sound devices as they were last looked up. Looking them up asks PortAudio (which
// opens every ALSA device, the sound servers' plugins among them) and the JACK server; a sound
// server that hangs would hold the caller for as long as it hangs. So each look-up runs on a
// thread of its own, one at a time, and the caller waits a bounded time: until a look-up returns,
// the devices known before stand.

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <portaudio.h>

#include "platform/sound/DeviceStream.h"

namespace sound {

struct SystemDevices {
    struct PortAudioDevice {
        PaDeviceIndex index;
        std::string name;
        int inputs, outputs; // channels
    };
    std::vector<PortAudioDevice> portAudio; // PortAudio's JACK devices left out (DeviceStream.h)
    PaDeviceIndex defaultOutput = paNoDevice, defaultInput = paNoDevice;
    JackServerPorts jack;
};

// How long a caller waits for a look-up.
constexpr std::chrono::milliseconds kLookupBound{1500};

// The devices as last looked up; the first call looks them up.
SystemDevices KnownDevices();

// Looks the devices up again (PortAudio is started again) so that the lists show the devices
// present now. Only while none of our streams is open: false when one is, and false (traced) when
// a look-up does not return in time or the last one still has not.
bool RefreshDevices();

// Held while PortAudio starts or stops, and to count a stream as open. Whoever must not wait on
// a look-up that hangs only tries it for a while.
std::timed_mutex& PortAudioLock();

// A write into a pipe or socket whose reader is gone fails with EPIPE instead of ending the
// process: libjack and the encoder's pipe write with plain write(). A handler the program
// installed itself is left alone.
void IgnoreBrokenPipes();

} // namespace sound
