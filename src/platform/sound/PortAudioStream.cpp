// A device stream through PortAudio's callback interface (ALSA devices, and the sound servers
// reached through ALSA's plugins).

#include <algorithm>
#include <climits>

#include "platform/sound/DeviceStream.h"

namespace sound {
namespace {

class PortAudioStream : public DeviceStream {
public:
    explicit PortAudioStream(const DeviceStreamSettings& settings) : DeviceStream(settings) {}

private:
    bool OpenAndStart() override;
    void StopAndClose() override;
    static int Callback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags flags, void* user);
    static void Finished(void* user);

    PaStream* stream_ = nullptr;
};

bool PortAudioStream::OpenAndStart()
{
    PaStreamParameters params{};
    params.device = settings_.device;
    params.channelCount = static_cast<int>(settings_.channels);
    params.sampleFormat = paInt16;
    params.suggestedLatency = settings_.latencySeconds;
    PaError error = Pa_OpenStream(&stream_, settings_.output ? nullptr : &params, settings_.output ? &params : nullptr,
                                  settings_.rate, paFramesPerBufferUnspecified, paNoFlag, Callback, this);
    if (error == paNoError)
        error = Pa_SetStreamFinishedCallback(stream_, Finished);
    if (error == paNoError)
        error = Pa_StartStream(stream_);
    if (error != paNoError) {
        Refused(Pa_GetErrorText(error));
        if (stream_)
            Pa_CloseStream(stream_);
        stream_ = nullptr;
        return false;
    }
    const PaStreamInfo* info = Pa_GetStreamInfo(stream_);
    Opened(info ? (settings_.output ? info->outputLatency : info->inputLatency) : 0);
    return true;
}

void PortAudioStream::StopAndClose()
{
    Pa_AbortStream(stream_);
    Pa_CloseStream(stream_);
    stream_ = nullptr;
}

int PortAudioStream::Callback(const void* input, void* output, unsigned long frameCount,
                              const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags flags, void* user)
{
    auto& self = *static_cast<PortAudioStream*>(user);
    const uint32_t frames = static_cast<uint32_t>(std::min<unsigned long>(frameCount, UINT32_MAX));
    if (output)
        self.Output(static_cast<int16_t*>(output), frames, flags & paOutputUnderflow);
    else if (input)
        self.Input(static_cast<const int16_t*>(input), frames, flags & paInputOverflow);
    return paContinue;
}

// Also after our own stop: by then nobody asks whether the stream is lost.
void PortAudioStream::Finished(void* user) { static_cast<PortAudioStream*>(user)->Ended("the device ended the stream"); }

} // namespace

std::shared_ptr<DeviceStream> MakePortAudioStream(const DeviceStreamSettings& settings)
{
    return std::make_shared<PortAudioStream>(settings);
}

} // namespace sound
