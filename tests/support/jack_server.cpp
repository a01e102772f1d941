#include "support/jack_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <jack/jack.h>

#include "support/audio_fixtures.h"
#include "support/waits.h"

namespace sonorel_test {
namespace {

void Quiet(const char*) {}

std::string UniqueServerName()
{
    static int counter = 0;
    return "sonorel-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// The machine-wide lock of the test programs' JACK servers: a Unix socket bound to an abstract
// name, which leaves no file behind and is let go by a program that dies.
int TakeMachineLock()
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const char name[] = "sonorel-test-jack-servers";
    std::memcpy(address.sun_path + 1, name, sizeof name - 1);
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + sizeof name);
    int lock = -1;
    PollUntil([&] {
        lock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bind(lock, reinterpret_cast<const sockaddr*>(&address), length) == 0)
            return true;
        close(lock);
        lock = -1;
        return false;
    });
    return lock;
}

} // namespace

JackServer::JackServer() : machineLock_(TakeMachineLock()), name_(UniqueServerName())
{
    jack_set_error_function(Quiet);
    jack_set_info_function(Quiet);
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    Start();
}

JackServer::~JackServer()
{
    if (killed_ && !Running())
        Start();
    Stop();
    RemoveLeftovers();
    if (machineLock_ >= 0)
        close(machineLock_);
}

// A server that was killed, and its clients, leave their semaphores and memory in /dev/shm, named
// after the server.
void JackServer::RemoveLeftovers() const
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error))
        if (entry.path().filename().string().find("_" + name_ + "_") != std::string::npos)
            std::filesystem::remove(entry.path(), error);
}

bool JackServer::Start()
{
    const std::string folder = FixtureFolder();
    log_ = folder + "/jackd.log";
    pid_ = fork();
    if (pid_ == 0) {
        // A test that crashes takes its server along, which then frees its place in JACK's table
        // of servers (it holds eight).
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(log, 1);
        dup2(log, 2);
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        execlp("jackd", "jackd", "-n", name_.c_str(), "--port-max", "16", "-d", "dummy", "-r", "44100", "-p", "512",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    const bool answers = pid_ > 0 && PollUntil([this] {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_)
            pid_ = -1; // it ended: jackd is missing or refused to start (see its log)
        return pid_ < 0 || Answers();
    });
    if (!answers || pid_ < 0) {
        Kill();
        return false;
    }
    return true;
}

// Asked by another program: libjack frees every client of a server that went away when any other
// client of the process opens, and the sound layer's clients must be closed by the sound layer.
bool JackServer::Answers() const
{
    const char* argv[] = {"jack_lsp", "-s", name_.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t lsp = -1;
    const int error = posix_spawnp(&lsp, "jack_lsp", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return error == 0 && waitpid(lsp, &status, 0) == lsp && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void JackServer::Kill()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        killed_ = true;
    }
    Wait();
}

void JackServer::Stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        kill(pid_, SIGCONT); // a paused server takes its SIGTERM only once it goes on
    }
    Wait();
}

void JackServer::Pause()
{
    if (pid_ > 0)
        kill(pid_, SIGSTOP);
}

void JackServer::Resume()
{
    if (pid_ > 0)
        kill(pid_, SIGCONT);
}

void JackServer::Wait()
{
    if (pid_ > 0)
        waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// ---- JackCapture ----------------------------------------------------------------------------

JackCapture::JackCapture(const std::string& server, double seconds)
    : samples_(size_t(std::ceil(seconds * 44100)) * 2), cycles_(samples_.size() / 2 / 16 + 1)
{
    jack_status_t status{};
    client_ = jack_client_open("capture", JackOptions(JackNoStartServer | JackServerName), &status, server.c_str());
    if (!client_)
        return;
    ports_[0] = jack_port_register(client_, "in_0", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    ports_[1] = jack_port_register(client_, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, Process, this);
    jack_set_xrun_callback(client_, Xrun, this);
    if (!ports_[0] || !ports_[1] || jack_activate(client_) != 0) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

JackCapture::~JackCapture()
{
    if (client_)
        jack_client_close(client_);
}

bool JackCapture::ConnectFrom(const std::string& from)
{
    return client_ && jack_connect(client_, (from + ":out_0").c_str(), jack_port_name(ports_[0])) == 0 &&
           jack_connect(client_, (from + ":out_1").c_str(), jack_port_name(ports_[1])) == 0;
}

int JackCapture::Process(uint32_t frames, void* user)
{
    auto& self = *static_cast<JackCapture*>(user);
    const uint32_t first = self.captured_.load();
    const uint32_t cycle = self.cycleCount_.load();
    if (size_t(first + frames) * 2 > self.samples_.size() || cycle >= self.cycles_.size())
        return 0;
    const auto* left = static_cast<const float*>(jack_port_get_buffer(self.ports_[0], frames));
    const auto* right = static_cast<const float*>(jack_port_get_buffer(self.ports_[1], frames));
    for (uint32_t i = 0; i < frames; ++i) {
        self.samples_[size_t(first + i) * 2] = left[i];
        self.samples_[size_t(first + i) * 2 + 1] = right[i];
    }
    const int xruns = self.xruns_.load();
    self.cycles_[cycle] = {first, frames, xruns != self.xrunsSeen_};
    self.xrunsSeen_ = xruns;
    self.cycleCount_.store(cycle + 1);
    self.captured_.store(first + frames);
    return 0;
}

int JackCapture::Xrun(void* user)
{
    ++static_cast<JackCapture*>(user)->xruns_;
    return 0;
}

std::vector<int16_t> JackCapture::Frames() const
{
    const uint32_t frames = captured_.load();
    std::vector<int16_t> out(size_t(frames) * 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(std::clamp(samples_[i] * 32768.0f, -32768.0f, 32767.0f)));
    return out;
}

std::vector<JackCapture::Cycle> JackCapture::Cycles() const
{
    return {cycles_.begin(), cycles_.begin() + cycleCount_.load()};
}

} // namespace sonorel_test
