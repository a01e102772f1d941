#pragma once

// A real PipeWire for the device tests: pipewire and wireplumber with a null sink, timed like a
// sound card, in the test's own folder. Its ALSA device "pipewire" comes from Debian's
// pipewire-alsa, which scripts/setup.sh unpacks into the build folder instead of installing it
// (the package makes PipeWire the machine's ALSA default); a private ALSA configuration under
// XDG_CONFIG_HOME loads it. The constructor points this program's XDG_RUNTIME_DIR and
// XDG_CONFIG_HOME at the server's folder: make it before anything looks up the sound devices.

#include <sys/types.h>

#include <string>

namespace sonorel_test {

class PipeWireServer {
public:
    // `pluginFolder`: where pipewire-alsa was unpacked.
    explicit PipeWireServer(const std::string& pluginFolder);
    ~PipeWireServer(); // stops it

    // Why the server can't run (its plugin or programs are missing); empty when it can.
    const std::string& Missing() const { return missing_; }
    bool Start(); // pipewire, then wireplumber; true once the null sink is the default sink
    bool Running() const { return pipewire_ > 0; }
    void Kill(); // SIGKILL to pipewire: the server goes away as a crashed one does (wireplumber stops too)

private:
    void Stop(pid_t& pid, int signal);

    std::string folder_;
    std::string missing_;
    pid_t pipewire_ = -1, wireplumber_ = -1;
};

} // namespace sonorel_test
