/*
 * Resolves one side's device numbers against the devices last looked up, and keeps that side's
 * open device. ListDevices builds the side's list from KnownDevices: first the PortAudio devices
 * with enough channels, then the JACK server when it has ports on that side. ChooseDevice,
 * FindDeviceByName and DeviceText each rebuild this list and number it from numbering.first, with
 * the null device taking the number just past the list. DeviceState takes a choice, turns it into
 * stream settings, and after another look-up finds its device again by name.
 */
#include "platform/sound/DeviceState.h"

#include <algorithm>

#include "platform/sound/DeviceLookup.h"

namespace sound {
namespace {

// The device number that asks for the system's default.
constexpr int defaultDevice = -1;

} // namespace

DeviceList ListDevices(const DeviceNumbering& numbering)
{
    const SystemDevices known = KnownDevices();
    // A side that needs input channels is the recording side, so its default and JACK's capture
    // ports count; otherwise the playback ones do.
    const bool input = numbering.minInputs > 0;
    const PaDeviceIndex systemDefault = input ? known.defaultInput : known.defaultOutput;
    DeviceList list;
    for (const SystemDevices::PortAudioDevice& device : known.portAudio) {
        if (device.inputs < numbering.minInputs || device.outputs < numbering.minOutputs)
            continue;
        // systemDefault is the default's place in the filtered list: when the second device kept
        // is the default, it is 1.
        if (device.index == systemDefault)
            list.systemDefault = static_cast<int>(list.devices.size());
        list.devices.push_back({DeviceKind::PortAudio, device.index, device.name});
    }
    // JACK goes last, so the places of the PortAudio devices do not depend on it.
    if (known.jack.present && (input ? known.jack.capture : known.jack.playback) > 0)
        list.devices.push_back({DeviceKind::Jack, paNoDevice, known.jack.name});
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
    // With first 2 and three devices listed, 2 to 4 name devices and 5 is the null device.
    const int nullIndex = numbering.first + static_cast<int>(list.devices.size());
    int listed = -1;
    if (device == defaultDevice) {
        listed = list.systemDefault;
        // When the system has no default, listed stays -1, so the choice falls to the null device
        // and defaultMissing is set.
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
    // Null, Manual and None choices have no name to look for. Only the null device's number moves,
    // to just past the new list.
    if (choice.kind != DeviceKind::PortAudio && choice.kind != DeviceKind::Jack) {
        choice.device = choice.kind == DeviceKind::Null ? nullIndex : choice.device;
        return true;
    }
    for (size_t i = 0; i < list.devices.size(); ++i) {
        // Kind and name must both match. The first match wins, so of two devices with the same
        // name, the earlier one is found.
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
    // When the name is no longer listed, the state is left exactly as it was.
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
    // BeginClose marks the stream as closing, so that Lost no longer reports it lost while the
    // thread winds down. The join that follows has no time bound.
    if (stream)
        stream->BeginClose();
    stopRequest = true;
    if (thread.joinable())
        thread.join();
}

} // namespace sound
