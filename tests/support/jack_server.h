#pragma once

// A real JACK server for the device tests: `jackd -d dummy` keeps real time without a sound card.
// Each server has a name no other run uses and lives in the test's own folder; the sound layer
// finds it through JACK_DEFAULT_SERVER. A client of libjack captures what is played to it.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _jack_client;
struct _jack_port;

namespace sonorel_test {

class JackServer {
public:
    // Waits until no other test program runs a server of its own (JACK keeps its servers' shared
    // memory in one table for the whole machine, and one server starting or going away can pull
    // it from under another's clients), then starts the server, points JACK_DEFAULT_SERVER at it
    // and waits until it answers.
    JackServer();
    ~JackServer(); // stops it and removes what it left in /dev/shm

    bool Start();
    bool Running() const { return pid_ > 0; }
    void Kill(); // SIGKILL: the server goes away as a crashed one does
    void Stop(); // SIGTERM: as a person stops it
    // SIGSTOP and SIGCONT: the server hangs as a deadlocked one does, and goes on.
    void Pause();
    void Resume();
    pid_t Pid() const { return pid_; }
    const std::string& Name() const { return name_; }

private:
    bool Answers() const;
    void Wait();
    void RemoveLeftovers() const;

    int machineLock_ = -1; // a socket bound to an abstract name: freed when the program ends
    std::string name_;
    std::string log_;
    pid_t pid_ = -1;
    bool killed_ = false;
};

// A JACK client with two input ports that keeps every cycle it is given, up to `seconds` of sound,
// and counts the cycles the server reports as xruns.
class JackCapture {
public:
    struct Cycle {
        uint32_t firstFrame; // index into Frames()
        uint32_t frames;
        bool afterXrun; // the server reported an xrun since the cycle before
    };

    JackCapture(const std::string& server, double seconds);
    ~JackCapture();
    bool Open() const { return client_ != nullptr; }
    // Connects the two output ports of client `from` ("PortAudio:out_0", "…out_1").
    bool ConnectFrom(const std::string& from);
    // What was captured so far as 16-bit stereo frames, and its cycles.
    std::vector<int16_t> Frames() const;
    std::vector<Cycle> Cycles() const;
    uint32_t FramesCaptured() const { return captured_.load(); }

private:
    static int Process(uint32_t frames, void* self);
    static int Xrun(void* self);

    _jack_client* client_ = nullptr;
    _jack_port* ports_[2] = {nullptr, nullptr};
    std::vector<float> samples_; // interleaved, sized at start
    std::vector<Cycle> cycles_;  // sized at start
    std::atomic<uint32_t> captured_{0}, cycleCount_{0};
    std::atomic<int> xruns_{0};
    int xrunsSeen_ = 0; // the process callback's own
};

} // namespace sonorel_test
