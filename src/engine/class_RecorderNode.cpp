/*
 * Captures sound from a recording device and passes it on. SetActive starts capture with a
 * callback that the library runs for each block on its own thread. OnBlock turns a block into peak
 * meters, gives it raw to OnRecordBlock, appends it to the fixed RECBUFLEN buffer while record_ is
 * set, and then fires OnAmpChanged. GetData drains that buffer from the front. Shared counts and
 * flags sit under mutex_, which is recursive, so a handler running under the lock may call Record
 * or RecordTime.
 */
#include "engine/class_RecorderNode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/sound/SoundRecord.h"
#include "platform/trace/Trace.h"

TRecorderNode::TRecorderNode() : buffer_(new char[RECBUFLEN]) {}

TRecorderNode::~TRecorderNode()
{
    // Freed first, not under the mutex: freeing waits for the block in hand, whose callback takes
    // the mutex and calls the events. Once it returns, the recording thread calls nothing of ours.
    if (started_)
        BASS_RecordFree();
    OnAmpChanged = nullptr;
    OnRecordBlock = nullptr;
}

const std::vector<std::string>& TRecorderNode::GetDevices()
{
    // Entry 0 is the default, so list position i is library device i-1, matching Device - 1 in
    // SetActive.
    devices_.assign(1, "Default Device");
    for (int i = 0;; ++i) {
        std::string text = BASS_RecordGetDeviceText(i);
        if (text.empty())
            break;
        devices_.push_back(std::move(text));
    }
    return devices_;
}

void TRecorderNode::SetActive(bool active)
{
    // Any earlier capture is freed and the state reset first, so a call with false leaves the
    // recorder stopped.
    BASS_RecordFree();
    started_ = false;
    active_ = false;
    errorText_.clear();
    if (active) {
        // Device 0 selects library device -1, the default. Device 2 selects library device 1, the
        // second text GetDevices found.
        if (!BASS_RecordInit(Device - 1))
            errorText_ = "There is no recording device number " + std::to_string(Device) + ".";
        else if (!BASS_RecordStart(static_cast<uint32_t>(Frequency), static_cast<uint32_t>(Channels), 0,
                                   &TRecorderNode::RecorderNode_RecordCallback, this))
            errorText_ = "The recording device can't be opened (it may be in use, unplugged, or refuse " +
                         std::to_string(Frequency) + " Hz with " + std::to_string(Channels) + " channels).";
        if (errorText_.empty()) {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            recordBytes_ = 0;
            started_ = true;
            active_ = true;
            return;
        }
        trace("Recorder: " + errorText_);
        BASS_RecordFree();
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    DropLevels();
}

void TRecorderNode::DropLevels()
{
    amp_left = amp_right = amp_mid = 0;
    if (OnAmpChanged)
        OnAmpChanged(this);
}

void TRecorderNode::SetRecord(bool record)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Starting a recording restarts the time count. Stopping discards bytes that GetData has not
    // yet pulled.
    if (record)
        recordBytes_ = 0;
    else
        recorded_ = 0;
    record_ = record;
}

bool TRecorderNode::Record() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return record_;
}

float TRecorderNode::RecordTime() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // At 44100 Hz stereo, 352,800 bytes give 2.0 s.
    const int bytesPerSecond = Frequency * Channels * 2;
    return bytesPerSecond > 0 ? static_cast<float>(static_cast<double>(recordBytes_) / bytesPerSecond) : 0.0f;
}

int64_t TRecorderNode::DroppedBytes() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return droppedBytes_;
}

int TRecorderNode::GetData(void* Buffer, int Length)
{
    // The atomic count lets an empty buffer return without locking. It is read again under the
    // lock, because the callback may have added to it since.
    if (recorded_.load() == 0 || Length <= 0)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const uint32_t n = std::min(static_cast<uint32_t>(Length), recorded_.load());
    std::memcpy(Buffer, buffer_.get(), n);
    // With 1000 bytes held and Length 400, 400 bytes are copied out and the other 600 move to
    // offset 0.
    std::memmove(buffer_.get(), buffer_.get() + n, recorded_ - n);
    recorded_ -= n;
    return static_cast<int>(n);
}

int TRecorderNode::PeakOfChannel(const void* block, uint32_t length, int channel)
{
    const auto* samples = static_cast<const int16_t*>(block);
    const uint32_t offset = channel == 1 ? 1 : 0;
    int peak = 0;
    // Samples are read as interleaved 16-bit pairs, four bytes per frame. -32768 is clamped to
    // 32767, so the level never exceeds 1.0.
    for (uint32_t frame = 0; frame < length / 4; ++frame)
        peak = std::max(peak, std::abs(static_cast<int>(samples[frame * 2 + offset])));
    return std::min(peak, 32767);
}

bool TRecorderNode::RecorderNode_RecordCallback(BassHandle, const void* block, uint32_t length, void* node)
{
    auto* self = static_cast<TRecorderNode*>(node);
    // A missing or empty block means capture ended. Returning false stops the recording in the
    // library.
    if (!block || length == 0) {
        self->OnCaptureEnd();
        return false;
    }
    self->OnBlock(block, length);
    return true;
}

void TRecorderNode::OnBlock(const void* block, uint32_t length)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const float left = PeakOfChannel(block, length, 0) * (1.0f / 32767);
    const float right = PeakOfChannel(block, length, 1) * (1.0f / 32767);
    amp_left = left;
    amp_right = right;
    amp_mid = std::max(left, right);
    // The raw block reaches OnRecordBlock before it is stored. OnAmpChanged comes last, so it sees
    // the new levels and counts.
    if (OnRecordBlock)
        OnRecordBlock(this, block, static_cast<int>(length));
    if (record_)
        Store(block, length);
    if (OnAmpChanged)
        OnAmpChanged(this);
}

// A consumer that stops pulling (the UI thread held up by a dialog) must not make the buffer
// overflow: what fits is kept, whole frames only; the rest is counted and traced once per spell.
void TRecorderNode::Store(const void* block, uint32_t length)
{
    const uint32_t frameBytes = static_cast<uint32_t>(std::max(1, Channels * 2));
    // With 10 bytes free and 4-byte frames, 8 bytes are stored and the rest of the block counts as
    // dropped.
    uint32_t fit = std::min(length, RECBUFLEN - recorded_);
    fit -= fit % frameBytes;
    std::memcpy(buffer_.get() + recorded_, block, fit);
    recorded_ += fit;
    recordBytes_ += fit;
    if (fit < length) {
        droppedBytes_ += length - fit;
        if (!overflowing_)
            trace("Recorder: the record buffer is full, recorded sound is being dropped");
        // The flag stays set until a block fits whole, so the trace appears once per spell.
        overflowing_ = true;
    } else {
        overflowing_ = false;
    }
}

// The device went away: capture has ended and the meter drops to silence.
void TRecorderNode::OnCaptureEnd()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    active_ = false;
    trace("Recorder: capture ended, the recording device stopped delivering");
    DropLevels();
}
