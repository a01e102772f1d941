// Real devices through a real sound server: each test starts its own JACK server (`jackd -d
// dummy`, timed like a sound card) and plays to, records from, loses and hangs its "system"
// device through the sound layer, as the program does.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/DeviceStream.h"
#include "platform/sound/SoundLibrary.h"
#include "platform/sound/SoundRecord.h"
#include "platform/trace/UserMessage.h"
#include "sound_test_util.h"
#include "support/hang_guard.h"
#include "support/jack_server.h"
#include "support/trace_lines.h"
#include "support/waits.h"

namespace {

using sonorel_test::HangGuard;
using sonorel_test::JackCapture;
using sonorel_test::JackServer;
using sonorel_test::PollUntil;
using sound_test::CountStarting;
using sound_test::InputNumber;
using sound_test::OutputNumber;

constexpr int kRate = 44100;
constexpr uint32_t kNumberBase = 30000;

// A playable stream whose every frame carries its own number (both channels non-zero), so that a
// frame lost, repeated, out of place or replaced by silence shows where it happened.
struct CountingStream {
    uint32_t frames = 0;
    std::atomic<uint32_t> next{0};
    BassHandle handle = 0;

    ~CountingStream() { BASS_StreamFree(handle); } // the output reads it no more

    static uint32_t Proc(BassHandle, void* buffer, uint32_t length, void* user)
    {
        auto& self = *static_cast<CountingStream*>(user);
        auto* out = static_cast<int16_t*>(buffer);
        uint32_t n = 0;
        for (uint32_t i = self.next; n < length / 4 && i < self.frames; ++i, ++n) {
            out[2 * n] = static_cast<int16_t>(1 + i % kNumberBase);
            out[2 * n + 1] = static_cast<int16_t>(1 + i / kNumberBase);
        }
        self.next += n;
        return n * 4 | (self.next == self.frames ? BASS_STREAM_END : 0);
    }
};

std::unique_ptr<CountingStream> PlayCounting(double seconds)
{
    auto stream = std::make_unique<CountingStream>();
    stream->frames = static_cast<uint32_t>(seconds * kRate);
    stream->handle = BASS_StreamCreate(kRate, 2, 0, CountingStream::Proc, stream.get());
    EXPECT_TRUE(BASS_ChannelPlay(stream->handle, false));
    return stream;
}

// The frame number a captured frame carries; -1 for silence.
int64_t NumberOf(const int16_t* frame)
{
    if (frame[0] == 0 && frame[1] == 0)
        return -1;
    return int64_t(frame[1] - 1) * kNumberBase + frame[0] - 1;
}

struct CaptureCheck {
    int64_t framesInOrder = 0; // frames whose number follows the one before
    int64_t framesWrong = 0;   // out of place, or silent between the first and the last
    int64_t lastNumber = -1;
};

CaptureCheck CheckCapture(const std::vector<int16_t>& frames)
{
    CaptureCheck check;
    int64_t silentRun = 0;
    for (size_t i = 0; i + 1 < frames.size(); i += 2) {
        const int64_t number = NumberOf(&frames[i]);
        if (number < 0) {
            silentRun += check.lastNumber >= 0;
            continue;
        }
        check.framesWrong += silentRun; // silence inside the signal
        silentRun = 0;
        if (number == check.lastNumber + 1)
            ++check.framesInOrder;
        else
            ++check.framesWrong;
        check.lastNumber = number;
    }
    return check;
}

int64_t ThreadCount()
{
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return std::distance(begin(tasks), end(tasks));
}

bool RecordNothing(BassHandle, const void*, uint32_t, void*) { return true; }

// Set in a child that exits with a keeper stuck on its hung server: once the sound layer's objects
// would be gone, the server goes on and the keeper returns into what is left of the program. Made
// before the sound layer's objects (this file is linked first), so destroyed after them.
pid_t serverToResumeLateInExit = 0;
struct ResumeServerLateInExit {
    ~ResumeServerLateInExit()
    {
        if (serverToResumeLateInExit <= 0)
            return;
        kill(serverToResumeLateInExit, SIGCONT);
        PollUntil([] { return sound::DeviceStream::Alive() == 0; });
    }
} resumeServerLateInExit;

class JackDeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Running()) << "jackd did not start (scripts/setup.sh installs jackd2)";
        ASSERT_TRUE(BASS_RefreshDevices(false)) << "no stream of ours is open";
        SetTraceTarget(&lines);
    }
    void TearDown() override
    {
        if (HasFailure()) // what the sound layer said, for the failure's cause
            for (const std::string& line : lines.Lines())
                std::printf("trace: %s\n", line.c_str());
        BASS_RecordFree();
        BASS_Free();
        DetachTraceTarget(&lines);
    }

    JackServer server;
    sonorel_test::TraceLines lines;
};

TEST_F(JackDeviceTest, OutputToSystemPlaysEveryFrameInOrderToTheLast)
{
    ASSERT_TRUE(BASS_Init(OutputNumber("system"), kRate, 0, nullptr, nullptr));
    JackCapture capture(server.Name(), 8.0);
    ASSERT_TRUE(capture.Open());
    ASSERT_TRUE(capture.ConnectFrom("Sonorel"));
    const auto stream = PlayCounting(3.0);
    ASSERT_TRUE(PollUntil([&] { return BASS_ChannelIsActive(stream->handle) == BASS_ACTIVE_STOPPED; }));
    EXPECT_TRUE(BASS_WaitPlayed(60000));
    const BassOutputInfo info = BASS_GetOutputInfo();
    EXPECT_FALSE(info.deviceLost);
    EXPECT_GT(info.grantedLatencyMs, 0);
    BASS_Free(); // what was not played by now never will be
    EXPECT_TRUE(PollUntil([&] { return CheckCapture(capture.Frames()).lastNumber == stream->frames - 1; }))
        << "played to the last frame";

    const CaptureCheck check = CheckCapture(capture.Frames());
    // The server's own xruns (a dummy driver woken late) and our underflows may cost a period each;
    // nothing else may be missing, and never the half of the sound that a blocking write lost.
    const int64_t excused = (info.underflows + 1) * 1024;
    EXPECT_LE(check.framesWrong, excused) << "underflows: " << info.underflows;
    EXPECT_GE(check.framesInOrder, int64_t(stream->frames) * 95 / 100);
    if (info.underflows == 0) {
        EXPECT_EQ(check.framesWrong, 0);
    }
}

TEST_F(JackDeviceTest, ALostServerNeverStallsTheOutputAndItsReturnIsPlayedAgain)
{
    UserMessageRecorder messages;
    const int system = OutputNumber("system");
    ASSERT_TRUE(BASS_Init(system, kRate, 0, nullptr, nullptr));
    const auto stream = PlayCounting(600.0);
    ASSERT_TRUE(PollUntil([] { return BASS_GetOutputInfo().framesWritten > kRate / 2; }));

    server.Kill();
    ASSERT_TRUE(PollUntil([] { return BASS_GetOutputInfo().deviceLost; }));
    const int64_t at = BASS_GetOutputInfo().framesWritten;
    EXPECT_TRUE(PollUntil([&] { return BASS_GetOutputInfo().framesWritten > at + kRate; })) << "the clock runs on";
    ASSERT_TRUE(PollUntil([&] { return CountStarting(lines.Lines(), "Sound output failed: ") == 1; }));
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0].rfind("The sound output \"system\" stopped: ", 0), 0u) << messages.Texts()[0];
    {
        HangGuard guard("BASS_RestoreDevice while the server is gone");
        EXPECT_FALSE(BASS_RestoreDevice());
    }

    ASSERT_TRUE(server.Start());
    {
        HangGuard guard("BASS_RestoreDevice once the server is back");
        ASSERT_TRUE(BASS_RestoreDevice());
    }
    EXPECT_FALSE(BASS_GetOutputInfo().deviceLost);
    {
        // Closed before its server goes: libjack frees the clients of a server that went away
        // when the next client opens.
        JackCapture capture(server.Name(), 30.0);
        ASSERT_TRUE(capture.ConnectFrom("Sonorel"));
        EXPECT_TRUE(PollUntil([&] { return CheckCapture(capture.Frames()).framesInOrder > kRate / 2; }))
            << "the mix plays on where it stood";
    }
    EXPECT_EQ(messages.Texts().size(), 1u);

    server.Kill();
    ASSERT_TRUE(PollUntil([] { return BASS_GetOutputInfo().deviceLost; }));
    {
        HangGuard guard("BASS_Stop and BASS_Free after the server went away");
        EXPECT_TRUE(BASS_Stop());
        EXPECT_TRUE(BASS_Free());
    }
    {
        HangGuard guard("BASS_Init of the device that went away");
        if (BASS_Init(system, kRate, 0, nullptr, nullptr))
            BASS_Free();
    }
    {
        HangGuard guard("starting PortAudio again without the server");
        BASS_RefreshDevices(true);
    }
    EXPECT_EQ(OutputNumber("system"), -2) << "a server that went away is not listed";
}

TEST_F(JackDeviceTest, RecordingFromSystemDeliversWholeBlocksUntilTheServerGoes)
{
    struct Blocks {
        std::atomic<int> whole{0}, odd{0}, ends{0};
        uint32_t bytes = 0;
    } blocks;
    auto proc = [](BassHandle, const void* buffer, uint32_t length, void* user) {
        auto& b = *static_cast<Blocks*>(user);
        if (!buffer)
            ++b.ends;
        else if (length == b.bytes)
            ++b.whole;
        else
            ++b.odd;
        return true;
    };
    ASSERT_TRUE(BASS_RecordInit(InputNumber("system")));
    blocks.bytes = kRate / 10 * 4; // the default record period, 100 ms of stereo
    ASSERT_NE(BASS_RecordStart(kRate, 2, 0, proc, &blocks), 0u);
    EXPECT_TRUE(PollUntil([&] { return blocks.whole >= 20; }));
    EXPECT_EQ(blocks.odd, 0);

    server.Kill();
    ASSERT_TRUE(PollUntil([&] { return blocks.ends == 1; })) << "a lost input ends the capture";
    EXPECT_TRUE(BASS_RecordGetInfo().deviceLost);
    EXPECT_FALSE(BASS_RecordGetInfo().running);
    EXPECT_TRUE(PollUntil([&] { return CountStarting(lines.Lines(), "Sound input failed: ") == 1; }));
    HangGuard guard("BASS_RecordFree after the server went away");
    EXPECT_TRUE(BASS_RecordFree());
}

TEST_F(JackDeviceTest, DeviceListsShowTheServersPresentAtTheirLastRefresh)
{
    EXPECT_GE(OutputNumber("system"), 1);
    EXPECT_GE(InputNumber("system"), 0);
    // The server's own ports are "system": ALSA's device of JACK's plugin is not offered beside it.
    EXPECT_EQ(OutputNumber("jack"), -2);
    EXPECT_EQ(InputNumber("jack"), -2);

    server.Stop();
    ASSERT_TRUE(BASS_RefreshDevices(false));
    EXPECT_EQ(OutputNumber("system"), -2);
    EXPECT_EQ(InputNumber("system"), -2);

    ASSERT_TRUE(server.Start());
    EXPECT_EQ(OutputNumber("system"), -2) << "not before a refresh";
    ASSERT_TRUE(BASS_RefreshDevices(false));
    ASSERT_GE(OutputNumber("system"), 1);

    // A device playing is paused for a refresh only when the caller allows it.
    ASSERT_TRUE(BASS_Init(OutputNumber("system"), kRate, 0, nullptr, nullptr));
    const auto stream = PlayCounting(600.0);
    EXPECT_FALSE(BASS_RefreshDevices(false));
    EXPECT_TRUE(BASS_RefreshDevices(true));
    const BassOutputInfo info = BASS_GetOutputInfo();
    EXPECT_FALSE(info.deviceLost);
    EXPECT_EQ(info.deviceText, "system");
    EXPECT_EQ(info.device, OutputNumber("system"));
    const int64_t at = info.framesWritten;
    EXPECT_TRUE(PollUntil([&] { return BASS_GetOutputInfo().framesWritten > at + kRate / 2; }));
}

// A server that hangs (stopped, as a deadlocked one is) holds no caller: the lists keep the devices
// known so far and say why, and its device is refused at once while a call of ours waits on it,
// without a thread more for each try. Once the server goes on, all is as before.
TEST_F(JackDeviceTest, AHungServerHoldsNoCallerAndPilesUpNoThreads)
{
    const int output = OutputNumber("system");
    const int input = InputNumber("system");
    server.Pause();
    {
        HangGuard guard("refreshing the devices while the server hangs");
        EXPECT_FALSE(BASS_RefreshDevices(false));
    }
    EXPECT_EQ(CountStarting(lines.Lines(), "Sound devices: the list could not be refreshed: "), 1);
    EXPECT_EQ(OutputNumber("system"), output) << "the devices known so far";
    const int64_t threads = ThreadCount();
    {
        HangGuard guard("opening the devices of a server that hangs");
        for (int i = 0; i < 10; ++i) {
            EXPECT_FALSE(BASS_Init(output, kRate, 0, nullptr, nullptr));
            EXPECT_TRUE(BASS_RecordInit(input));
            EXPECT_EQ(BASS_RecordStart(kRate, 2, 0, RecordNothing, nullptr), 0u);
        }
    }
    EXPECT_LE(ThreadCount(), threads);
    EXPECT_EQ(CountStarting(lines.Lines(), "Sound output: can't open \"system\""), 10);
    EXPECT_EQ(CountStarting(lines.Lines(), "Sound input: can't open \"system\""), 10);

    server.Resume();
    ASSERT_TRUE(PollUntil([] { return BASS_RefreshDevices(false); }));
    EXPECT_TRUE(BASS_Init(output, kRate, 0, nullptr, nullptr));
}

// A stream whose server hangs is lost after its silence, early in its sound too; closing it leaves
// its keeper behind with the server, and the device opens no other stream until that keeper has
// returned.
TEST_F(JackDeviceTest, AStreamStuckWithItsServerKeepsItsDeviceClosedUntilItReturns)
{
    const int system = OutputNumber("system");
    ASSERT_TRUE(BASS_Init(system, kRate, 0, nullptr, nullptr));
    const auto stream = PlayCounting(600.0);
    ASSERT_TRUE(PollUntil([] { return BASS_GetOutputInfo().framesWritten > kRate / 2; }));
    server.Pause();
    ASSERT_TRUE(PollUntil([] { return BASS_GetOutputInfo().deviceLost; }));
    EXPECT_TRUE(PollUntil([&] {
        return CountStarting(lines.Lines(), "Sound output failed: the device stopped calling back for 2.5 s") == 1;
    }));
    {
        HangGuard guard("freeing and opening the device while its stream is stuck");
        EXPECT_TRUE(BASS_Free());
        const int64_t threads = ThreadCount();
        for (int i = 0; i < 10; ++i)
            EXPECT_FALSE(BASS_Init(system, kRate, 0, nullptr, nullptr));
        EXPECT_LE(ThreadCount(), threads);
        EXPECT_FALSE(BASS_RefreshDevices(false));
    }
    EXPECT_EQ(CountStarting(lines.Lines(), "Sound output: can't open \"system\""), 10);
    EXPECT_EQ(CountStarting(lines.Lines(), "Sound devices: the list could not be refreshed: "), 1);

    server.Resume();
    ASSERT_TRUE(PollUntil([] { return sound::DeviceStream::Alive() == 0; }));
    EXPECT_EQ(CountStarting(lines.Lines(), "Sound output: \"system\" closed after all"), 1);
    EXPECT_TRUE(BASS_Init(system, kRate, 0, nullptr, nullptr));
}

// Output and input open and close at the same time while their server is killed and started again:
// every client is closed once, by its own keeper or before the next client opens.
TEST_F(JackDeviceTest, BothSidesOpeningAndClosingSurviveKilledServers)
{
    const int output = OutputNumber("system");
    const int input = InputNumber("system");
    std::atomic<bool> done{false};
    std::atomic<int> opened{0};
    std::thread outputs([&] {
        while (!done)
            if (BASS_Init(output, kRate, 0, nullptr, nullptr) && (++opened, BASS_Free()))
                std::this_thread::yield();
    });
    std::thread inputs([&] {
        while (!done) {
            if (BASS_RecordInit(input) && BASS_RecordStart(kRate, 2, 0, RecordNothing, nullptr) != 0)
                ++opened;
            BASS_RecordFree();
        }
    });
    for (int kill = 0; kill < 20; ++kill) {
        const int before = opened;
        ASSERT_TRUE(PollUntil([&] { return opened > before + 1; }));
        server.Kill();
        ASSERT_TRUE(server.Start());
    }
    done = true;
    outputs.join();
    inputs.join();
}

// libjack talks to its server with plain write(): once the devices were looked up, a write into a
// pipe or socket whose reader has gone fails with EPIPE on any thread; it never ends the program.
TEST_F(JackDeviceTest, ABrokenPipeIsAnErrorOnceTheDevicesWereLookedUp)
{
    EXPECT_EXIT(
        {
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_UNBLOCK, &pipeSignal, nullptr); // as on a thread libjack never blocked it on
            int pipeFds[2];
            if (pipe(pipeFds) != 0)
                std::_Exit(2);
            close(pipeFds[0]);
            std::_Exit(write(pipeFds[1], "x", 1) < 0 && errno == EPIPE ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

// Exit leaves a keeper stuck on its hung server behind: nothing waits for it, and when it returns
// late in the exit it finds nothing of ours destroyed.
TEST_F(JackDeviceTest, ExitLeavesAKeeperStuckOnAHungServerBehind)
{
    const int system = OutputNumber("system");
    const pid_t serverPid = server.Pid();
    EXPECT_EXIT(
        {
            if (!BASS_Init(system, kRate, 0, nullptr, nullptr))
                std::_Exit(2);
            const auto stream = PlayCounting(600.0); // still playing when the program exits
            PollUntil([] { return BASS_GetOutputInfo().framesWritten > kRate / 2; });
            kill(serverPid, SIGSTOP);
            PollUntil([] { return BASS_GetOutputInfo().deviceLost; });
            BASS_Free(); // its keeper is left behind, closing the stream
            serverToResumeLateInExit = serverPid;
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    server.Resume();
}

} // namespace
