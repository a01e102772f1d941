// A device stream through PortAudio's callback interface (ALSA devices, and the sound servers
// reached through ALSA's plugins).
//
// PortAudio prints its complaints to stderr itself, and after an ALSA device's sound server died
// (PipeWire's "pipewire" device) one of them comes from a loop that never ends: the stream's
// callback thread prints the same line over and over, with cancellation switched off, so that
// aborting the stream would wait for it forever. So PortAudio's lines are taken off stderr: each
// goes to the trace (a few per burst), a stream whose callback thread complains twice without
// calling back in between has failed, and the complaining thread ends there once PortAudio asks
// it to (its abort cancels the thread).

#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/sound/DeviceStream.h"
#include "platform/trace/Trace.h"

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

public:
    // On a callback thread of this stream: PortAudio complained.
    void Complained();

private:
    PaStream* stream_ = nullptr;
    int complaintsSinceCallback_ = 0; // the callback thread's own
};

// The stream whose callback last ran on this thread: PortAudio's callback threads are its own.
thread_local PortAudioStream* callbackStream = nullptr;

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
    callbackStream = &self;
    self.complaintsSinceCallback_ = 0;
    const uint32_t frames = static_cast<uint32_t>(std::min<unsigned long>(frameCount, UINT32_MAX));
    if (output)
        self.Output(static_cast<int16_t*>(output), frames, flags & paOutputUnderflow);
    else if (input)
        self.Input(static_cast<const int16_t*>(input), frames, flags & paInputOverflow);
    return paContinue;
}

// Also after our own stop: by then nobody asks whether the stream is lost.
void PortAudioStream::Finished(void* user) { static_cast<PortAudioStream*>(user)->Ended("the device ended the stream"); }

// One complaint may be a passing underrun; a second one without sound in between is a loop.
void PortAudioStream::Complained()
{
    if (++complaintsSinceCallback_ == 2)
        Ended("the device failed");
}

// ---- PortAudio's lines on stderr ----

bool IsPortAudioLine(std::string_view line)
{
    return line.rfind("Expression '", 0) == 0 && line.find("' failed in '") != std::string_view::npos &&
           line.find("/pa_") != std::string_view::npos;
}

// At most three lines of a burst (lines less than a second apart) are traced.
void TracePortAudioLine(std::string_view line)
{
    using Clock = std::chrono::steady_clock;
    static std::mutex lock;
    static Clock::time_point last;
    static int inBurst = 0;
    std::lock_guard guard(lock);
    const Clock::time_point now = Clock::now();
    inBurst = now - last < std::chrono::seconds(1) ? inBurst + 1 : 1;
    last = now;
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    if (inBurst <= 3)
        trace("PortAudio: " + std::string(line));
    else if (inBurst == 4)
        trace("PortAudio: more lines follow; they are not traced");
}

void WriteAll(const char* text, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(STDERR_FILENO, text, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        size -= size_t(written);
    }
}

// The program's own stderr: PortAudio's lines are traced, all else is written to fd 2 unchanged.
// Not noexcept: a PortAudio thread that is cancelled here unwinds through it.
ssize_t WriteStderr(void*, const char* text, size_t size)
{
    bool complained = false;
    size_t passed = 0; // text before it went out already
    for (size_t at = 0; at < size;) {
        const size_t newline = std::string_view(text + at, size - at).find('\n');
        const size_t end = newline == std::string_view::npos ? size : at + newline + 1;
        const std::string_view line(text + at, end - at);
        if (IsPortAudioLine(line)) {
            WriteAll(text + passed, at - passed);
            TracePortAudioLine(line);
            passed = end;
            complained = true;
        }
        at = end;
    }
    WriteAll(text + passed, size - passed);
    if (complained) {
        if (PortAudioStream* stream = callbackStream)
            stream->Complained();
        // Only PortAudio cancels threads, its own callback threads when it aborts their stream:
        // this is where a thread looping in its complaint ends.
        int state = 0;
        pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &state);
        pthread_testcancel();
        pthread_setcancelstate(state, nullptr);
    }
    return ssize_t(size);
}

} // namespace

void TakePortAudioLinesOffStderr()
{
    static std::once_flag once;
    std::call_once(once, [] {
        cookie_io_functions_t io{};
        io.write = WriteStderr;
        FILE* filtered = fopencookie(nullptr, "w", io);
        if (!filtered)
            return;
        // Line-buffered: PortAudio's lines reach WriteStderr whole (an unbuffered stream hands it
        // the first character of each write apart).
        setvbuf(filtered, nullptr, _IOLBF, 4096);
        fflush(stderr);
        stderr = filtered;
    });
}

std::shared_ptr<DeviceStream> MakePortAudioStream(const DeviceStreamSettings& settings)
{
    return std::make_shared<PortAudioStream>(settings);
}

} // namespace sound
