#pragma once

// Small helpers shared by the sound library's tests.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/SoundLibrary.h"
#include "platform/sound/SoundRecord.h"

namespace sound_test {

// Reads a decode-only stream to its end in blocks of `block` bytes.
inline std::vector<int16_t> DecodeAll(BassHandle stream, uint32_t block = 16384)
{
    std::vector<int16_t> all;
    std::vector<int16_t> buffer(block / 2);
    for (int guard = 0; guard < 1000000; ++guard) {
        const int32_t got = BASS_ChannelGetData(stream, buffer.data(), block);
        if (got < 0)
            break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + got / 2);
    }
    return all;
}

// Frequency of the first channel of an interleaved signal, from its rising zero crossings, leaving
// out `skipFrames` at both ends (where a stream settles in and where it is flushed).
inline double MeasureFrequency(const std::vector<int16_t>& samples, int channels, int rate, size_t skipFrames = 0)
{
    double first = -1, last = -1;
    int crossings = 0;
    const size_t frames = samples.size() / channels > skipFrames ? samples.size() / channels - skipFrames : 0;
    for (size_t i = skipFrames + 1; i < frames; ++i) {
        const double a = samples[(i - 1) * channels], b = samples[i * channels];
        if (a < 0 && b >= 0) {
            const double at = double(i - 1) + a / (a - b);
            if (first < 0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    return crossings > 0 ? crossings * rate / (last - first) : 0;
}

// The number of the output (text: BASS_GetDeviceText, first 1) or input (BASS_RecordGetDeviceText,
// first 0) device called `name`; -2 when none is.
inline int DeviceNumber(std::string (*text)(int), int first, const std::string& name)
{
    for (int i = first;; ++i) {
        const std::string device = text(i);
        if (device.empty())
            return -2;
        if (device == name)
            return i;
    }
}

inline int OutputNumber(const std::string& name) { return DeviceNumber(BASS_GetDeviceText, 1, name); }
inline int InputNumber(const std::string& name) { return DeviceNumber(BASS_RecordGetDeviceText, 0, name); }

// How many of `lines` start with `start`.
inline int64_t CountStarting(const std::vector<std::string>& lines, const std::string& start)
{
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

} // namespace sound_test
