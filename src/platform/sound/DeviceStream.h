#pragma once

// A real device's stream, driven by the device's own real-time callback. The callback only copies
// between the device's buffer and a lock-free ring sized when the stream opens; our own thread
// (the output thread, the recording thread) fills or drains the ring and waits on the callback with
// a bound, so a device that stops calling back is noticed and never holds that thread.
//
// Every call into the device's library on a stream (open, start, stop, close) is made by the
// stream's own keeper thread; whoever asks waits at most a bound. A sound server that goes away
// can leave such a call hanging for good: then only the keeper is left behind with it.
//
// Two libraries drive devices: PortAudio (ALSA devices, and sound servers reached through ALSA's
// plugins) and libjack (a JACK server's own ports). PortAudio's JACK host is not used: once its
// server has gone, it waits ten minutes to stop a stream, and cannot be started again meanwhile.

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <portaudio.h>

namespace sound {

// 16-bit interleaved frames from one thread to another without a lock (one writer, one reader).
class SampleRing {
public:
    SampleRing(uint32_t frames, uint32_t channels);
    uint32_t Capacity() const { return capacity_; }
    uint32_t Readable() const;
    uint32_t Writable() const { return capacity_ - Readable(); }
    uint32_t Write(const int16_t* frames, uint32_t count); // the writer: frames written
    uint32_t Read(int16_t* frames, uint32_t count);        // the reader: frames read

private:
    void Copy(int16_t* to, const int16_t* from, uint64_t at, uint32_t count);

    const uint32_t capacity_;
    const uint32_t channels_;
    std::vector<int16_t> samples_;
    std::atomic<uint64_t> written_{0}, read_{0}; // frames since the ring was made
};

struct DeviceStreamSettings {
    bool output = true;                 // false: an input
    bool jack = false;                  // the JACK server's ports; otherwise PortAudio's `device`
    PaDeviceIndex device = paNoDevice;
    std::string deviceText;
    uint32_t rate = 44100;
    uint32_t channels = 2;
    double latencySeconds = 0.08; // asked of PortAudio
    uint32_t ringFrames = 0;
    bool tellUserOnLoss = false; // also shown to the person, not only traced
};

class DeviceStream {
public:
    // Bounds of the waits on the keeper, chosen so that the window thread is free again within 2 s.
    static constexpr std::chrono::milliseconds kOpenBound{1200};
    static constexpr std::chrono::milliseconds kCloseBound{600};
    // How long a stream may stay without a callback before it counts as lost, once it has moved
    // sound and before. A server that goes away is mostly said at once (JACK tells its clients,
    // PortAudio ends a stream whose ALSA device fails); this catches a device that just stops. It
    // lets PulseAudio through ALSA recover from an underrun, which takes it two seconds.
    static constexpr std::chrono::milliseconds kSilenceLimit{2500};
    static constexpr std::chrono::milliseconds kStartLimit{4000};

    // Opens and starts the stream; nullptr (the reason traced) when the device refuses or does not
    // answer within kOpenBound, and at once while a call of ours on its device is stuck (below).
    static std::shared_ptr<DeviceStream> Open(const DeviceStreamSettings& settings);

    // Stops and closes the stream, waiting at most kCloseBound; after that it is left to its
    // keeper (traced). Nothing calls back into our side once this returns.
    static void Close(std::shared_ptr<DeviceStream> stream);
    // The first step of Close, for our side to take before it stops serving the ring: from here
    // on a ring found short or full is not counted.
    void BeginClose();

    // Streams opened and not yet closed by their keeper, left-behind ones included: PortAudio may
    // be started again only while there are none.
    static int Alive();

    virtual ~DeviceStream();
    DeviceStream(const DeviceStream&) = delete;
    DeviceStream& operator=(const DeviceStream&) = delete;

    // ---- For our thread on the other side of the ring; none of these blocks or allocates. ----
    SampleRing& Ring() { return ring_; }
    // Waits until the callback runs again, at most `timeout`.
    void WaitForCallback(std::chrono::milliseconds timeout);
    // True once the stream is lost: it has not called back for kSilenceLimit, or its library has
    // ended it. The first call that finds it lost has the keeper say why and close the stream.
    bool Lost();
    // The most frames one callback has asked for or brought so far.
    uint32_t LargestCallback() const { return largestCallback_.load(std::memory_order_relaxed); }
    // Frames the device has taken out of the ring (or brought into it), and frames our side has put
    // into it.
    uint64_t FramesTaken() const { return framesTaken_.load(std::memory_order_relaxed); }
    void CountWritten(uint32_t frames) { framesWritten_.fetch_add(frames, std::memory_order_relaxed); }
    uint64_t FramesWritten() const { return framesWritten_.load(std::memory_order_relaxed); }

    // Underflows (output) or overflows (input) so far: the callback found the ring short or
    // full, or the device reported one of its own.
    int64_t Xruns() const { return xruns_.load(std::memory_order_relaxed); }
    double GrantedLatencySeconds() const { return grantedLatency_; }
    const DeviceStreamSettings& Settings() const { return settings_; }

protected:
    explicit DeviceStream(const DeviceStreamSettings& settings);

    // On the keeper: open and start the device (false: refused, the reason traced by Refused), and
    // stop and close it.
    virtual bool OpenAndStart() = 0;
    virtual void StopAndClose() = 0;

    // For the library's real-time callback: copy out of or into the ring, and count.
    void Output(int16_t* out, uint32_t frames, bool deviceUnderflow);
    void Input(const int16_t* in, uint32_t frames, bool deviceOverflow);
    void Ended(const char* reason); // the library ended the stream: why, for the trace

    void Opened(double grantedLatency);
    void Refused(const std::string& reason) const;
    std::string Side() const { return settings_.output ? "output" : "input"; }

    const DeviceStreamSettings settings_;

private:
    enum class Phase { Opening, Running, Closed, Failed };

    static void KeeperMain(std::shared_ptr<DeviceStream> self);
    void CallbackRan(uint32_t frames);
    bool Started() const;
    void KeepUntilClosed();
    void ReportLoss();
    void ReportXruns(bool closing);
    void SetPhase(Phase phase);
    void Finish(Phase phase);
    std::string StuckKey() const;
    Phase WaitWhile(Phase from, std::chrono::milliseconds bound);

    SampleRing ring_;
    double grantedLatency_ = 0;
    int64_t openedNs_ = 0; // set before the stream is handed out

    // Written by the callback.
    std::atomic<int64_t> lastCallbackNs_{0};
    std::atomic<uint32_t> largestCallback_{0};
    std::atomic<uint64_t> framesTaken_{0};
    std::atomic<int64_t> xruns_{0};
    std::atomic<const char*> endReason_{nullptr};
    bool primed_ = false; // the callback's own: output starts once a whole buffer is ready
    sem_t callbackRan_;

    std::atomic<uint64_t> framesWritten_{0};
    std::atomic<bool> lost_{false};
    std::atomic<bool> closeRequested_{false};
    sem_t keeperWake_;
    int64_t xrunsTraced_ = 0; // the keeper's own

    std::mutex phaseLock_;
    std::condition_variable phaseChanged_;
    Phase phase_ = Phase::Opening;
    bool leftBehind_ = false; // nobody waits for the keeper any more
    std::thread keeper_;
};

// Marks `device` as stuck while a call of ours into its library has not returned past its bound (a
// stream's keeper, or a look-up, left behind with it): no stream of the device opens meanwhile, as
// it would get stuck as well and the threads would pile up. Every JACK stream waits on the one
// server (libjack makes one call at a time): their device is kJackDevice; a PortAudio stream's is
// "ALSA " and its name.
void SetDeviceStuck(const std::string& device, bool stuck);
bool DeviceStuck(const std::string& device);
bool AnyDeviceStuck();
constexpr const char* kJackDevice = "JACK";

// The two kinds of device stream (PortAudioStream.cpp, JackStream.cpp).
std::shared_ptr<DeviceStream> MakePortAudioStream(const DeviceStreamSettings& settings);
std::shared_ptr<DeviceStream> MakeJackStream(const DeviceStreamSettings& settings);

// PortAudio prints to stderr itself: from here on its lines go to the trace instead, and a stream
// whose callback thread keeps complaining fails (PortAudioStream.cpp). Before PortAudio starts.
void TakePortAudioLinesOffStderr();

// The JACK server that JACK_DEFAULT_SERVER names, as a device: its physical ports. Asked when the
// devices are looked up; never starts a server. Nothing when another call of ours on the server
// does not return in time.
struct JackServerPorts {
    bool present = false;
    std::string name; // the client of the physical ports, "system"
    int playback = 0, capture = 0;
};
std::optional<JackServerPorts> ProbeJackServer();

// Held by every call of ours that talks to a JACK server (libjack's clients open, start, connect,
// stop and close under it). libjack frees every client of a server that went away when the next
// client opens, so clients of such a server are closed first, under this lock. A server that
// hangs holds the call, and so the lock: whoever must not wait as long only tries it for a while.
std::timed_mutex& JackLock();

} // namespace sound
