#include "platform/sound/DeviceLookup.h"

#include <signal.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <pa_jack.h>

#include "platform/trace/Trace.h"

namespace sound {
namespace {

using Clock = std::chrono::steady_clock;

// Work on a thread of its own, one at a time: work that hangs holds only its thread, and the
// next is refused while it does. Work that a caller stopped waiting for marks its device stuck
// until it returns.
class Lookup {
public:
    explicit Lookup(std::string device) : device_(std::move(device)) {}

    // False while the last work has not returned.
    bool Start(std::function<bool()> work)
    {
        std::lock_guard lock(mutex_);
        if (running_)
            return false;
        running_ = true;
        std::thread([this, work = std::move(work)] {
            const bool succeeded = work();
            std::lock_guard lock(mutex_);
            running_ = false;
            succeeded_ = succeeded;
            if (std::exchange(leftBehind_, false) && !device_.empty())
                SetDeviceStuck(device_, false);
            done_.notify_all();
        }).detach();
        return true;
    }
    // True once the work has returned and succeeded; false when it failed or at the deadline.
    bool WaitUntil(Clock::time_point deadline)
    {
        std::unique_lock lock(mutex_);
        if (done_.wait_until(lock, deadline, [this] { return !running_; }))
            return succeeded_;
        if (!std::exchange(leftBehind_, true) && !device_.empty())
            SetDeviceStuck(device_, true);
        return false;
    }

private:
    const std::string device_; // marked stuck while the work is left behind; none: ""
    std::mutex mutex_;
    std::condition_variable done_;
    bool running_ = false;
    bool succeeded_ = false;
    bool leftBehind_ = false;
};

// Never destroyed: a look-up that hangs may return while the program exits.
struct Directory {
    std::mutex lock; // guards `known` and `firstDeadline`
    SystemDevices known;
    std::optional<Clock::time_point> firstDeadline; // of the first look-up, once it started
    bool portAudioStarted = false; // guarded by PortAudioLock
    // PortAudio's look-up marks no device stuck: opening waits for it a bounded time (PortAudioLock).
    Lookup portAudio{""}, jack{kJackDevice};
};

Directory& TheDirectory()
{
    static Directory& directory = *new Directory;
    return directory;
}

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
void IgnoreJackMessage(const char*) {}

// ALSA and JACK would print their probing noise to stderr. A JACK server is only used when one
// runs, never started for us.
void SilenceLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(IgnoreAlsaError);
        jack_set_error_function(IgnoreJackMessage);
        jack_set_info_function(IgnoreJackMessage);
        setenv("JACK_NO_START_SERVER", "1", 0);
        TakePortAudioLinesOffStderr();
        // PortAudio's JACK host is kept from connecting to a JACK server: once that server has
        // gone it aborts the program when PortAudio stops (a failed assertion) and takes ten
        // minutes to stop a stream. JACK refuses a client name as long as its limit, which
        // PortAudio still takes.
        static const std::string refusedName(size_t(jack_client_name_size()), '-');
        PaJack_SetClientName(refusedName.c_str());
    });
}

// ALSA's devices of JACK's plugin are left out (the JACK server's own ports are ours): libjack
// frees every client of a server that went away when any other client opens, PortAudio's stream
// on such a device included, and a stopped server would hold PortAudio's look-up. Taken out of
// ALSA's configuration before PortAudio reads it, so that PortAudio never opens them.
void LeaveOutAlsaJackDevices()
{
    snd_config_update();
    snd_config_t* pcms = nullptr;
    if (!snd_config || snd_config_search(snd_config, "pcm", &pcms) < 0)
        return;
    snd_config_iterator_t at, next;
    snd_config_for_each(at, next, pcms)
    {
        snd_config_t* pcm = snd_config_iterator_entry(at);
        snd_config_t* type = nullptr;
        const char* typeName = nullptr;
        if (snd_config_search(pcm, "type", &type) == 0 && snd_config_get_string(type, &typeName) == 0 &&
            std::string(typeName) == "jack")
            snd_config_delete(pcm);
    }
}

// PortAudio's devices, its JACK host's left out (DeviceStream.h). The caller holds PortAudioLock.
void ReadPortAudioDevices(SystemDevices& devices)
{
    devices.portAudio.clear();
    devices.defaultOutput = Pa_GetDefaultOutputDevice();
    devices.defaultInput = Pa_GetDefaultInputDevice();
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        const PaHostApiInfo* host = info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
        if (host && host->type != paJACK)
            devices.portAudio.push_back({i, info->name, info->maxInputChannels, info->maxOutputChannels});
    }
}

// (Re)starts PortAudio, which lists the devices it finds as it starts. That would close our streams
// under us, so only while none is open; nor once its JACK host got connected after all (see above).
bool LookUpPortAudio(bool again)
{
    Directory& directory = TheDirectory();
    std::lock_guard lock(PortAudioLock());
    if (directory.portAudioStarted && !again)
        return true;
    if (directory.portAudioStarted &&
        (DeviceStream::Alive() > 0 || Pa_HostApiTypeIdToHostApiIndex(paJACK) >= 0))
        return false;
    // PortAudio's JACK host opens a libjack client as it starts, and libjack opens one client at a
    // time: never behind a call of ours that waits on a JACK server (it would wait as long).
    std::unique_lock jack(JackLock(), std::defer_lock);
    if (DeviceStuck(kJackDevice) || !jack.try_lock_for(kLookupBound))
        return false;
    if (directory.portAudioStarted)
        Pa_Terminate();
    LeaveOutAlsaJackDevices();
    directory.portAudioStarted = Pa_Initialize() == paNoError;
    SystemDevices found;
    if (directory.portAudioStarted)
        ReadPortAudioDevices(found);
    std::lock_guard known(directory.lock);
    found.jack = directory.known.jack;
    directory.known = std::move(found);
    return true;
}

bool LookUpJack()
{
    const std::optional<JackServerPorts> server = ProbeJackServer();
    if (!server)
        return false;
    Directory& directory = TheDirectory();
    std::lock_guard known(directory.lock);
    directory.known.jack = *server;
    return true;
}

void TraceNotRefreshed()
{
    trace("Sound devices: the list could not be refreshed: a sound server does not answer; the devices known "
          "so far are shown");
}

// Looks PortAudio's devices up, then the JACK server's, both within one bound. False (traced) when
// either has not returned by then, or could not look up.
bool LookUp(bool again, Clock::time_point deadline)
{
    IgnoreBrokenPipes();
    SilenceLibraries();
    Directory& directory = TheDirectory();
    bool answered = directory.portAudio.Start([again] { return LookUpPortAudio(again); }) &&
                    directory.portAudio.WaitUntil(deadline);
    answered = directory.jack.Start(LookUpJack) && directory.jack.WaitUntil(deadline) && answered;
    if (!answered)
        TraceNotRefreshed();
    return answered;
}

} // namespace

std::timed_mutex& PortAudioLock()
{
    static std::timed_mutex& lock = *new std::timed_mutex;
    return lock;
}

// The first look-up is waited for by every caller until its bound; after that the devices known
// are taken as they are.
SystemDevices KnownDevices()
{
    Directory& directory = TheDirectory();
    std::optional<Clock::time_point> deadline;
    bool first = false;
    {
        std::lock_guard lock(directory.lock);
        first = !directory.firstDeadline;
        if (first)
            directory.firstDeadline = Clock::now() + kLookupBound;
        deadline = directory.firstDeadline;
    }
    if (first) {
        LookUp(false, *deadline);
    } else if (Clock::now() < *deadline) {
        directory.portAudio.WaitUntil(*deadline);
        directory.jack.WaitUntil(*deadline);
    }
    std::lock_guard lock(directory.lock);
    return directory.known;
}

bool RefreshDevices()
{
    if (DeviceStream::Alive() > 0) {
        if (AnyDeviceStuck()) // it may never close
            TraceNotRefreshed();
        return false;
    }
    {
        std::lock_guard lock(TheDirectory().lock);
        if (!TheDirectory().firstDeadline)
            TheDirectory().firstDeadline = Clock::now();
    }
    return LookUp(true, Clock::now() + kLookupBound);
}

void IgnoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            signal(SIGPIPE, SIG_IGN);
    });
}

} // namespace sound
