#include "platform/sound/DeviceState.h"

#include <algorithm>
#include <cstdlib>

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <pa_jack.h>

namespace sound {
namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
void IgnoreJackMessage(const char*) {}

constexpr int defaultDevice = -1;

} // namespace

namespace {

bool portAudioStarted = false;
JackServerPorts jackServer; // as it was when PortAudio last started

std::mutex& portAudioLock = PortAudioLock();

// PortAudio's JACK host is kept from connecting to a JACK server: once that server has gone it
// aborts the program when PortAudio stops (a failed assertion) and takes ten minutes to stop a
// stream, so the server's ports are driven through libjack instead (DeviceStream.h). JACK refuses
// a client name as long as its limit, which PortAudio still takes.
void KeepPortAudioOffJack()
{
    static const std::string refusedName(size_t(jack_client_name_size()), '-');
    PaJack_SetClientName(refusedName.c_str());
}

// ALSA and JACK would print their probing noise to stderr; silence them first. A JACK server is
// only used when one runs, never started for us. The caller holds portAudioLock.
bool StartDevicesLocked()
{
    static const bool silenced = [] {
        snd_lib_error_set_handler(IgnoreAlsaError);
        jack_set_error_function(IgnoreJackMessage);
        jack_set_info_function(IgnoreJackMessage);
        setenv("JACK_NO_START_SERVER", "1", 0);
        KeepPortAudioOffJack();
        return true;
    }();
    if (silenced && !portAudioStarted) {
        portAudioStarted = Pa_Initialize() == paNoError;
        jackServer = ProbeJackServer();
    }
    return portAudioStarted;
}

// PortAudio's JACK devices are left out: the JACK server's ports are ours (DeviceStream.h).
bool IsListed(const PaDeviceInfo* info, const DeviceNumbering& numbering)
{
    const PaHostApiInfo* host = info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
    return host && host->type != paJACK && info->maxInputChannels >= numbering.minInputs &&
           info->maxOutputChannels >= numbering.minOutputs;
}

} // namespace

std::mutex& PortAudioLock()
{
    static std::mutex lock;
    return lock;
}

// PortAudio lists the devices it found when it started: to see a sound server that started or
// stopped since, it is stopped and started again. That would close our streams under us, so it
// waits until none is open; nor while its JACK host got connected after all (see above).
bool RefreshDevices()
{
    std::lock_guard lock(portAudioLock);
    if (DeviceStream::Alive() > 0 || (portAudioStarted && Pa_HostApiTypeIdToHostApiIndex(paJACK) >= 0))
        return false;
    if (portAudioStarted)
        Pa_Terminate();
    portAudioStarted = false;
    return StartDevicesLocked();
}

DeviceList ListDevices(const DeviceNumbering& numbering)
{
    DeviceList list;
    std::lock_guard lock(portAudioLock);
    if (!StartDevicesLocked())
        return list;
    const PaDeviceIndex systemDefault = numbering.systemDefault();
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!IsListed(info, numbering))
            continue;
        if (i == systemDefault)
            list.systemDefault = static_cast<int>(list.devices.size());
        list.devices.push_back({DeviceKind::PortAudio, i, info->name});
    }
    const int jackPorts = numbering.minInputs > 0 ? jackServer.capture : jackServer.playback;
    if (jackServer.present && jackPorts > 0)
        list.devices.push_back({DeviceKind::Jack, paNoDevice, jackServer.name});
    return list;
}

bool ChooseDevice(const DeviceNumbering& numbering, int device, bool manual, DeviceChoice& choice)
{
    choice = DeviceChoice{};
    choice.device = device;
    if (manual) {
        choice.kind = DeviceKind::Manual;
        choice.text = numbering.manualText;
        return true;
    }
    const DeviceList list = ListDevices(numbering);
    const int nullIndex = numbering.first + static_cast<int>(list.devices.size());
    int listed = -1;
    if (device == defaultDevice) {
        listed = list.systemDefault;
        choice.defaultMissing = listed < 0;
    } else if (device >= numbering.first && device < nullIndex) {
        listed = device - numbering.first;
    } else if (device < 0 || device > nullIndex) {
        return Fail(BASS_ERROR_DEVICE);
    }
    if (listed < 0) {
        choice.kind = DeviceKind::Null;
        choice.device = nullIndex;
        choice.text = numbering.nullText;
    } else {
        choice.kind = list.devices[listed].kind;
        choice.device = numbering.first + listed;
        choice.paDevice = list.devices[listed].index;
        choice.text = list.devices[listed].name;
    }
    return true;
}

bool FindDeviceByName(const DeviceNumbering& numbering, DeviceChoice& choice)
{
    const DeviceList list = ListDevices(numbering);
    const int nullIndex = numbering.first + static_cast<int>(list.devices.size());
    if (choice.kind != DeviceKind::PortAudio && choice.kind != DeviceKind::Jack) {
        choice.device = choice.kind == DeviceKind::Null ? nullIndex : choice.device;
        return true;
    }
    for (size_t i = 0; i < list.devices.size(); ++i) {
        if (list.devices[i].kind == choice.kind && list.devices[i].name == choice.text) {
            choice.device = numbering.first + static_cast<int>(i);
            choice.paDevice = list.devices[i].index;
            return true;
        }
    }
    return false;
}

std::string DeviceText(const DeviceNumbering& numbering, int index)
{
    const DeviceList list = ListDevices(numbering);
    const int nullIndex = numbering.first + static_cast<int>(list.devices.size());
    if (index >= numbering.first && index < nullIndex)
        return list.devices[index - numbering.first].name;
    if (index == nullIndex)
        return numbering.nullText;
    return {};
}

void DeviceState::Take(const DeviceChoice& choice)
{
    kind = choice.kind;
    device = choice.device;
    deviceText = choice.text;
    paDevice = choice.paDevice;
}

DeviceStreamSettings DeviceState::StreamSettings(bool output) const
{
    DeviceStreamSettings settings;
    settings.output = output;
    settings.jack = kind == DeviceKind::Jack;
    settings.device = paDevice;
    settings.deviceText = deviceText;
    return settings;
}

bool DeviceState::FindAgain(const DeviceNumbering& numbering)
{
    DeviceChoice choice;
    choice.kind = kind;
    choice.device = device;
    choice.text = deviceText;
    if (!FindDeviceByName(numbering, choice))
        return false;
    Take(choice);
    return true;
}

void DeviceState::CloseStream()
{
    DeviceStream::Close(std::move(stream)); // leaves `stream` empty
}

void DeviceState::Report(BassDeviceInfo& info) const
{
    info.initialised = initialised;
    info.running = running;
    info.device = device;
    info.deviceText = deviceText;
    info.deviceLost = deviceLost;
    info.worstBlock = worstBlock.Read();
    info.realTimePriority = RealTimeAnswerText(realTimeAnswer);
}

void DeviceState::ResetCounts()
{
    blocks = 0;
    frames = 0;
    worstBlock.Reset();
    realTimeAnswer = kPriorityNotAsked; // until the device's thread has asked
}

void DeviceState::BeginThread()
{
    threadId = std::this_thread::get_id();
    realTimeAnswer = RaiseAudioThreadPriority();
}

void DeviceState::StopThread()
{
    if (stream)
        stream->BeginClose();
    stopRequest = true;
    if (thread.joinable())
        thread.join();
}

} // namespace sound
