// sonorel-play --cd lists the CD drives and their tracks the way a person checks an image with it;
// --list lists the output devices even while a sound server hangs.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "support/audio_fixtures.h"
#include "support/cd_images.h"
#include "support/ended_process.h"
#include "support/jack_server.h"

using namespace sonorel_test;

namespace {

namespace fs = std::filesystem;

// Lists the drives of `images` (paths separated by ':') with `environment` before the command;
// its output.
std::string ListCdDrives(const std::string& environment, const std::string& images, const std::string& folder)
{
    const std::string output = folder + "/output.txt";
    const std::string command =
        environment + " SONOREL_CD_IMAGES='" + images + "' '" SONOREL_PLAY "' --cd >'" + output + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return ReadBytes(output);
}

// The copies a program wrote for libcdio, as a program that was killed leaves them.
void MakeCopies(const fs::path& folder)
{
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    WriteBytes(folder / "1.cue", "left behind");
    WriteBytes(folder / "1.cdt", "left behind");
    fs::create_symlink("/proc/self/fd/7", folder / "1.bin");
}

// Image drives only: a good sheet numbered from 80 whose second track is data, one whose last
// track starts past the end of its BIN, and one that is refused. The copies of the sheets the
// program made for libcdio go when it ends.
TEST(SonorelPlay, CdListsEachDriveWithItsTracksOrWhyItIsUnreadable)
{
    const std::string folder = FixtureFolder();
    MakeCdImage(folder, "disc", {{4.0}, {6.0, true}});
    WriteBytes(folder + "/from80.cue", "FILE \"disc.bin\" BINARY\n  TRACK 80 AUDIO\n    INDEX 01 00:00:00\n"
                                       "  TRACK 81 MODE1/2352\n    INDEX 01 00:04:00\n");
    WriteBytes(folder + "/past.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                     "  TRACK 02 AUDIO\n    INDEX 01 00:20:00\n");
    WriteBytes(folder + "/none.cue", "FILE \"disc.bin\" BINARY\n");
    const std::string runtime = folder + "/runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const std::string listed = ListCdDrives("XDG_RUNTIME_DIR='" + runtime + "'",
                                            folder + "/from80.cue:" + folder + "/past.cue:" + folder + "/none.cue", folder);
    EXPECT_TRUE(fs::is_empty(runtime));
    const std::string pastTheBin = "past.cue: line 4: TRACK 02 starts at 00:20:00, past the end of its BIN at 00:10:00";
    EXPECT_EQ(listed, "drive 0: Image from80.cue (" + folder + "/from80.cue)\n"
                      "  track 1: 300 sectors, audio\n"
                      "  track 2: 450 sectors, data\n"
                      "drive 1: Image past.cue (" + folder + "/past.cue)\n"
                      "  track 1: outside the disc, audio: " + pastTheBin + "\n"
                      "  track 2: outside the disc, audio: " + pastTheBin + "\n"
                      "drive 2: Image none.cue (" + folder + "/none.cue)\n"
                      "  unreadable: none.cue: no TRACK line\n");
}

// Every file and folder under `folder` (links not followed), relative to it.
std::set<std::string> EverythingUnder(const fs::path& folder)
{
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        found.insert(entry.path().lexically_relative(folder).string());
    return found;
}

// A program's first copy sweeps up the copies that programs which ended without cleaning up left
// in its runtime folder, and nothing else there: not a folder holding a file of someone's, nor
// one merely named like them, a file, a link, a folder others may read or that belongs to someone
// else, nor the folder of a live program, however its process id looks from here (another pid
// namespace). A runtime folder that others can write to is never used.
TEST(SonorelPlay, OnlyTheCopiesOfEndedProgramsAreSweptUp)
{
    const std::string folder = FixtureFolder();
    MakeCdImage(folder, "disc", {{1.0}});
    const fs::path runtime = folder + "/runtime", elsewhere = folder + "/elsewhere";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    MakeCopies(elsewhere);
    const std::string ended = "sonorel-cd-" + std::to_string(EndedProcess()) + "-";
    int liveLock = -1;
    std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> lookAlikes = {
        {ended + "Notes1", [](const fs::path& at) { MakeCopies(at); WriteBytes(at / "notes.txt", "mine"); }},
        {"sonorel-cd-2024-mix", MakeCopies},
        {ended + "File12", [](const fs::path& at) { WriteBytes(at, "mine"); }},
        {ended + "Link12", [&](const fs::path& at) { fs::create_directory_symlink(elsewhere, at); }},
        {ended + "Open12",
         [](const fs::path& at) {
             MakeCopies(at);
             fs::permissions(at, fs::perms::group_read | fs::perms::group_exec, fs::perm_options::add);
         }},
        {ended + "Live12",
         [&](const fs::path& at) {
             MakeCopies(at);
             liveLock = open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             ASSERT_EQ(flock(liveLock, LOCK_EX), 0);
         }},
    };
    if (geteuid() == 0) // only root can give a folder to someone else
        lookAlikes.emplace_back(ended + "Other1", [](const fs::path& at) {
            MakeCopies(at);
            ASSERT_EQ(lchown(at.c_str(), 65534, 65534), 0);
        });
    for (const auto& [name, make] : lookAlikes)
        make(runtime / name);
    const std::set<std::string> before = EverythingUnder(runtime), elsewhereBefore = EverythingUnder(elsewhere);
    MakeCopies(runtime / (ended + "Ab12Cd"));

    EXPECT_EQ(ListCdDrives("XDG_RUNTIME_DIR='" + runtime.string() + "'", folder + "/disc.cue", folder),
              "drive 0: Image disc.cue (" + folder + "/disc.cue)\n  track 1: 75 sectors, audio\n");
    EXPECT_EQ(EverythingUnder(runtime), before) << "the ended program's copies alone are gone";
    EXPECT_EQ(EverythingUnder(elsewhere), elsewhereBefore);
    close(liveLock);

    const fs::path shared = folder + "/shared", cache = folder + "/cache";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    MakeCopies(shared / (ended + "Ab12Cd"));
    const std::set<std::string> sharedBefore = EverythingUnder(shared);
    EXPECT_EQ(ListCdDrives("XDG_RUNTIME_DIR='" + shared.string() + "' XDG_CACHE_HOME='" + cache.string() + "'",
                           folder + "/disc.cue", folder),
              "drive 0: Image disc.cue (" + folder + "/disc.cue)\n  track 1: 75 sectors, audio\n");
    EXPECT_EQ(EverythingUnder(shared), sharedBefore) << "never used, so never swept";
    EXPECT_TRUE(fs::is_empty(cache)) << "the copies made there go when the program ends";
}

// The device list of a program that starts while its JACK server hangs (stopped, as a deadlocked
// one is): the program does not wait for the server, and lists what it can.
TEST(SonorelPlay, ListsTheDevicesWhileTheJackServerHangs)
{
    JackServer server;
    ASSERT_TRUE(server.Running()) << "jackd did not start (scripts/setup.sh installs jackd2)";
    server.Pause();
    const std::string output = FixtureFolder() + "/list.txt";
    // The time limit only ends a program that hangs.
    const int status = std::system(("timeout 60 '" SONOREL_PLAY "' --list >'" + output + "' 2>&1").c_str());
    server.Resume();
    EXPECT_EQ(status, 0);
    EXPECT_NE(ReadBytes(output).find(": No sound (null output)\n"), std::string::npos) << ReadBytes(output);
}

} // namespace
