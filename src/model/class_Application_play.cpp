// Live playback: the output device's fill callback runs the render step on the sound thread.
#include "model/class_Application.h"

#include "engine/class_SoundDevice.h"
#include "platform/trace/Trace.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

void cSonorelApp::Play(int32_t device, int32_t rate)
{
    cWavProducer& producer = WavProducer;
    const bool wasPlaying = producer.Stopped == 0;
    // The resume point, 0.08 before the current main time, is read before the producer is stopped.
    const float pos = static_cast<float>(producer.MainTime - 0.08);
    trace("snl.stop()");
    {
        // The sound thread reads the format while it mixes.
        std::lock_guard<cMutex> lock(producer.WavMix.Mutex);
        producer.Stopped = 1;
        Playing = 0;
        producer.WaitState = 0;
        producer.WavMix.Format = SoundFormat{2, rate, 16, device};
    }
    // A second of sound is far beyond any block the output asks for.
    producer.WavMix.ReserveBlock(BytesPerSecond(producer.WavMix.Format));
    trace("Sound Init");
    // OutputDevice wins when set; otherwise the global SoundDevice is used, and with neither
    // nothing opens.
    if (cSoundDevice* output = OutputDevice ? OutputDevice : SoundDevice)
        output->Open(producer.WavMix.Format, &cSonorelApp::StreamProc);
    // Only a mix that was running resumes, at the saved point.
    if (wasPlaying) {
        trace("snl.play(pos)");
        producer.SetNeedlePos(mixdata, pos, true, -1);
        Playing = 1;
    }
}

void cSonorelApp::InitOutput(int32_t device, int32_t rate)
{
    Play(device, rate);
    SelectedBin = 0;
}

void cSonorelApp::ReopenLostOutput()
{
    if (cSoundDevice* output = OutputDevice ? OutputDevice : SoundDevice)
        output->Reopen();
}

void cSonorelApp::RefreshSoundDevices()
{
    cSoundDevice::RefreshDeviceList(!Playing);
}

void cSonorelApp::StreamProc(cSoundDevice*, void* buffer, int32_t n)
{
    CheckSoundThread();
    if (n <= 0)
        return;
    // The whole block is zeroed, so the output plays silence rather than stale data.
    if (!snl.Playing) {
        std::memset(buffer, 0, static_cast<size_t>(n));
        return;
    }
    LiveRenderScope live;
    snl.WavProducer.RenderStep(buffer, n);
    // Once the render step ends the mix, later blocks are silence.
    if (snl.WavProducer.Stopped)
        snl.Playing = 0;
}

void cSonorelApp::SetRowVolume(int32_t row, int32_t max, int32_t position)
{
    cMixRow* mixRow = mixdata.Get(row);
    const int32_t half = max / 2;
    if (!Enabled || !mixRow || half == 0)
        return;
    // The midpoint maps to 100. With max 200, position 50 gives 50 and position 200 gives 200. A
    // max below 2 makes half 0, and nothing changes.
    const int64_t volume = int64_t{position} * 100 / half;
    mixRow->MixParams.volume = static_cast<int32_t>(
        std::clamp<int64_t>(volume, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void cSonorelApp::ApplyPlayingRowParams()
{
    const int32_t index = WavProducer.PlayingRowIndex;
    const cMixRow* mixRow = mixdata.Get(index);
    // Parameters are pushed only while enabled and playing, and only for an existing row.
    if (!Enabled || !Playing || !mixRow)
        return;
    trace(TraceValueLine("WavProducer.PlayingRowIndex", "class_Application_play.cpp", std::to_string(index)));
    WavProducer.WavMix.UpdateRowParams(index, &mixRow->MixParams);
}
