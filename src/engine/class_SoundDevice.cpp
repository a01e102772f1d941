/*
 * Keeps the program's output device as a static object reached through SoundDevice. Open
 * reinitialises the library and starts a stream whose procedure receives the device as its user
 * value and forwards each block to FillCallback. Close stops and frees it all, and
 * DestroySoundDevice closes it and clears the pointer.
 */
#include "engine/class_SoundDevice.h"

#include "platform/trace/UserMessage.h"

namespace {
cSoundDevice programDevice;
}

cSoundDevice* SoundDevice = &programDevice;

uint32_t SoundDeviceStreamProc(BassHandle, void* buffer, uint32_t length, void* user)
{
    auto* device = static_cast<cSoundDevice*>(user);
    if (device && device->FillCallback)
        device->FillCallback(device, buffer, static_cast<int32_t>(length));
    return length;
}

cSoundDevice::~cSoundDevice() { Close(); }

void cSoundDevice::Open(SoundFormat format, SoundDeviceFillCallback callback)
{
    Channels = format.Channels;
    Frequency = format.Frequency;
    Bits = format.Bits;
    Device = format.Device;
    // Device 0 maps to the library's default device.
    const int deviceNumber = Device == 0 ? BASS_DEVICE_DEFAULT : Device;
    BASS_Free(); // also frees the previous stream: Open may switch device or rate
    // This is set before initialising, so Close still tears down after a failed init.
    open_ = true;
    if (!BASS_Init(deviceNumber, static_cast<uint32_t>(Frequency), 0, nullptr, nullptr))
        ShowUserMessage("Can't initialize sound device, is it in use by other application?");
    // The update period is 6 ms and the buffer 80 ms.
    BASS_SetOption(BASS_OPTION_UPDATEPERIOD, 6);
    BASS_SetOption(BASS_OPTION_BUFFER, 80);
    FillCallback = callback;
    // Flags 0: a playable stream of 16-bit samples (Bits is not the library's business).
    Stream = BASS_StreamCreate(static_cast<uint32_t>(Frequency), static_cast<uint32_t>(Channels), 0,
                               SoundDeviceStreamProc, this);
    BASS_ChannelPlay(Stream, false);
}

void cSoundDevice::Close()
{
    if (!open_)
        return;
    BASS_Stop();
    BASS_ChannelStop(Stream);
    BASS_Free();
    Stream = 0;
    open_ = false;
}

bool cSoundDevice::Reopen()
{
    return open_ && BASS_RestoreDevice();
}

void cSoundDevice::RefreshDeviceList(bool mayPause)
{
    BASS_RefreshDevices(mayPause);
}

void DestroySoundDevice()
{
    if (!SoundDevice) {
        ShowUserMessage("SoundDevice destoroyed already");
        return;
    }
    SoundDevice->Close();
    SoundDevice = nullptr;
}
