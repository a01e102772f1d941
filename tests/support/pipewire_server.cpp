/*
 * Runs a private PipeWire with wireplumber for the device tests, all inside a fixture folder. The
 * constructor finds the unpacked ALSA plugin files and writes an ALSA configuration, a null-sink
 * drop-in and a wireplumber script under that folder. It then points this process's XDG and
 * session-bus variables there, so the children and the sound layer inherit them, and calls Start.
 * Start rebuilds the socket path from XDG_RUNTIME_DIR, spawns pipewire, waits for its socket, then
 * spawns wireplumber and waits until the null sink is the default. The two child pids are the only
 * state: Stop signals and reaps a child, then resets its pid.
 */
#include "support/pipewire_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/audio_fixtures.h"
#include "support/waits.h"

namespace sonorel_test {
namespace {

namespace fs = std::filesystem;

// A file of the package by its name (its links name the files where the package installs them).
std::string Find(const fs::path& folder, const std::string& name)
{
    // The error_code form ends the walk quietly instead of throwing, so a missing or unreadable
    // folder gives an empty path, which the constructor reads as the plugin being absent.
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename() == name && !it->is_symlink())
            return it->path();
    return {};
}

// Runs `program` in the background with its output in `log`; it ends with this program.
pid_t Spawn(const char* program, const std::string& log)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // The child gets SIGTERM when the parent thread dies, so a test program that crashes
        // leaves no server behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(out, 1);
        dup2(out, 2);
        // execlp searches PATH; if it fails, the child leaves with 127 through _exit, which skips
        // the atexit handlers and stdio buffers it inherited from the parent.
        execlp(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

} // namespace

PipeWireServer::PipeWireServer(const std::string& pluginFolder) : folder_(FixtureFolder())
{
    const std::string pcm = Find(pluginFolder, "libasound_module_pcm_pipewire.so");
    const std::string ctl = Find(pluginFolder, "libasound_module_ctl_pipewire.so");
    const std::string conf = Find(pluginFolder, "50-pipewire.conf");
    // Only the PCM plugin and the configuration are required; with missing_ set, Start returns
    // false at once and no child is spawned.
    if (pcm.empty() || conf.empty()) {
        missing_ = "PipeWire's ALSA plugin is not in " + pluginFolder + " (scripts/setup.sh unpacks it)";
        return;
    }
    const std::string runtime = folder_ + "/run", config = folder_ + "/config";
    fs::create_directories(runtime);
    // Owner-only access (0700), as is expected of an XDG runtime folder.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(config + "/alsa");
    fs::create_directories(config + "/pipewire/pipewire.conf.d");
    fs::create_directories(config + "/wireplumber/main.lua.d");
    WriteBytes(config + "/alsa/asoundrc", "pcm_type.pipewire { lib \"" + pcm + "\" }\n"
                                          "ctl_type.pipewire { lib \"" + ctl + "\" }\n<" + conf + ">\n");
    // Without a sink nothing schedules the streams.
    WriteBytes(config + "/pipewire/pipewire.conf.d/null-sink.conf",
               "context.objects = [ { factory = adapter args = { factory.name = support.null-audio-sink "
               "node.name = test-sink media.class = Audio/Sink audio.position = [ FL FR ] } } ]\n");
    // wireplumber ends at once without a session bus unless its two users of the bus are off.
    WriteBytes(config + "/wireplumber/main.lua.d/51-no-dbus.lua",
               "alsa_monitor.properties[\"alsa.reserve\"] = false\n"
               "default_access.properties[\"enable-flatpak-portal\"] = false\n");
    // Set in this process rather than per child, so the spawned servers and any later device
    // lookup here see the same folders.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_STATE_HOME", (folder_ + "/state").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtime + "/bus").c_str(), 1); // none: no bus is started
    Start();
}

PipeWireServer::~PipeWireServer()
{
    Stop(wireplumber_, SIGTERM);
    Stop(pipewire_, SIGTERM);
}

bool PipeWireServer::Start()
{
    if (!missing_.empty())
        return false;
    // Start also serves as a restart after Kill, so the old wireplumber is stopped first and a
    // fresh one is spawned against the new pipewire.
    Stop(wireplumber_, SIGTERM);
    const std::string socket = std::string(getenv("XDG_RUNTIME_DIR")) + "/pipewire-0";
    fs::remove(socket); // a killed server's
    pipewire_ = Spawn("pipewire", folder_ + "/pipewire.log");
    // If the socket never appears, Start gives up here with pipewire_ still set; the destructor
    // stops that child.
    if (!PollUntil([&] { return fs::exists(socket); }))
        return false;
    wireplumber_ = Spawn("wireplumber", folder_ + "/wireplumber.log");
    // system returns 0 only when grep finds test-sink in the default-sink metadata, that is, once
    // wireplumber has picked the null sink.
    return PollUntil([] {
        return std::system("pw-metadata 0 default.audio.sink 2>/dev/null | grep -q test-sink") == 0;
    });
}

void PipeWireServer::Kill()
{
    // Only pipewire gets the signal; wireplumber_ keeps its pid until Start or the destructor
    // stops it.
    Stop(pipewire_, SIGKILL);
}

void PipeWireServer::Stop(pid_t& pid, int signal)
{
    // waitpid reaps the child so no zombie stays behind; the pid then becomes -1, so a second Stop
    // does nothing and Running turns false.
    if (pid > 0) {
        kill(pid, signal);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

} // namespace sonorel_test
