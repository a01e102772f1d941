// A device of a sound server reached through ALSA's plugins: PipeWire's "pipewire", served by the
// test's own PipeWire. When the server dies, PortAudio's callback thread for such a device loops
// printing one complaint for ever; the sound layer must end that loop, keep stderr clean, say the
// loss once and open the device again once the server is back.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/sound/DeviceStream.h"
#include "platform/sound/SoundLibrary.h"
#include "platform/trace/UserMessage.h"
#include "sound_test_util.h"
#include "support/audio_fixtures.h"
#include "support/pipewire_server.h"
#include "support/trace_lines.h"
#include "support/waits.h"

namespace {

using sonorel_test::PollUntil;
using sound_test::CountStarting;
using sound_test::OutputNumber;

constexpr int kRate = 44100;

uint32_t Silence(BassHandle, void* buffer, uint32_t length, void*)
{
    std::fill_n(static_cast<char*>(buffer), length, 0);
    return length;
}

// This program's stderr goes to a file while it lives.
class StderrToFile {
public:
    explicit StderrToFile(const std::string& path)
        : saved_(dup(STDERR_FILENO)), file_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600))
    {
        dup2(file_, STDERR_FILENO);
    }
    ~StderrToFile()
    {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        close(file_);
    }
    off_t Size() const
    {
        struct stat info {};
        fstat(file_, &info);
        return info.st_size;
    }

private:
    int saved_, file_;
};

TEST(PipeWireDevice, ALostServerLeavesNoLoopingThreadAndItsReturnIsPlayedAgain)
{
    sonorel_test::PipeWireServer server(SONOREL_PIPEWIRE_ALSA);
    ASSERT_EQ(server.Missing(), "");
    ASSERT_TRUE(server.Running()) << "pipewire did not start (scripts/setup.sh installs it)";
    sonorel_test::TraceLines lines;
    SetTraceTarget(&lines);
    UserMessageRecorder messages;

    const int device = OutputNumber("pipewire");
    ASSERT_GE(device, 1) << "PortAudio lists no \"pipewire\" device";
    ASSERT_TRUE(BASS_Init(device, kRate, 0, nullptr, nullptr));
    const BassHandle stream = BASS_StreamCreate(kRate, 2, 0, Silence, nullptr);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(BASS_WaitPlayed(60000)) << "the device plays";
    {
        StderrToFile stderrFile(sonorel_test::FixtureFolder() + "/stderr.txt");
        server.Kill();
        ASSERT_TRUE(PollUntil([] { return BASS_GetOutputInfo().deviceLost; }));
        EXPECT_TRUE(PollUntil([] { return sound::DeviceStream::Alive() == 0; }))
            << "the stream's callback thread ended and its stream closed";
        EXPECT_LT(stderrFile.Size(), 64 * 1024);
    }
    EXPECT_LE(CountStarting(lines.Lines(), "PortAudio: "), 4);
    EXPECT_EQ(CountStarting(lines.Lines(), "Sound output failed: "), 1);
    EXPECT_EQ(messages.Texts().size(), 1u);

    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(BASS_RestoreDevice());
    EXPECT_TRUE(BASS_WaitPlayed(60000)) << "the device plays again";
    BASS_StreamFree(stream);
    BASS_Free();
    DetachTraceTarget(&lines);
}

} // namespace
