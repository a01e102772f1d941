/*
 * Wraps the CD layer for one chosen drive. SetDriveIndex caches the track count, the image-drive
 * reports and placeholder names, which GetTracks or GetCDDBInfo later replace. Tracks are
 * addressed as paths such as "a:\track01.cda", the form ParseTrackAddress accepts. Two streams can
 * be open at once: a decode-only needle stream that GetData drains, updating Progress, and a
 * separate preview stream started by PlayTrack. Each is freed before it is replaced and again in
 * the destructor.
 */
#include "disc/class_CDRipper.h"

#include <cmath>
#include <stdexcept>

#include "disc/class_CDDB.h"
#include "platform/sound/SoundCD.h"
#include "platform/trace/UserMessage.h"

namespace {

std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

} // namespace

TCDRipper::~TCDRipper()
{
    // Both stream handles are zeroed after freeing, so a stream already closed is not freed again.
    StopPlay();
    CloseNeedle();
}

const std::vector<std::string>& TCDRipper::GetDrives()
{
    DriveNames.clear();
    // Indices are probed upward until the letter is negative. The CD layer returns the index
    // itself as the letter, so index 2 is listed as "C: " plus its description.
    for (int d = 0;; ++d) {
        const int letter = BASS_CD_GetDriveLetter(d);
        if (letter < 0)
            break;
        DriveNames.push_back(std::string(1, static_cast<char>('A' + letter)) + ": " + BASS_CD_GetDriveDescription(d));
    }
    return DriveNames;
}

void TCDRipper::SetDriveIndex(int d)
{
    driveIndex_ = d;
    TrackCount = BASS_CD_GetTracks(d);
    // A negative count means no readable disc. The refusal reason is fetched only then and the
    // past-the-BIN report only with tracks, so each is empty in the other case.
    ImageRefusal = TrackCount < 0 ? BASS_CD_GetImageRefusal(d) : "";
    ImageTrackPastTheBin = TrackCount > 0 ? BASS_CD_GetImageTrackPastTheBin(d) : "";
    DiscTitle.clear();
    TrackTitles.clear();
    TrackNames.clear();
    // Placeholders keep TrackNames one entry per track, so ValidTrackIndex works before GetTracks.
    // With a count of -1 the list stays empty.
    for (int i = 0; i < TrackCount; ++i)
        TrackNames.push_back("track " + std::to_string(i + 1));
    TrackMarks.fill(false);
}

double TCDRipper::GetTrackLength(int i) const
{
    const int64_t bytes = BASS_CD_GetTrackLength(driveIndex_, i);
    // An unknown or empty length gives 0. Otherwise 35,280,000 bytes give 200.0 s.
    return bytes > 0 ? static_cast<double>(bytes) * (1.0 / BytesPerSecond) : 0.0;
}

std::string TCDRipper::GetTrackLenStr(int i) const { return TimeToStr(static_cast<float>(GetTrackLength(i)), 1); }

std::string TCDRipper::GetTrackName(int i) { return "track" + TwoDigits(i + 1) + ".cda"; }

std::string TCDRipper::TrackFileName(int i) const
{
    // A negative letter falls back to 'a'. Drive 0, track 0 gives "a:\track01.cda".
    const int letter = std::max(BASS_CD_GetDriveLetter(driveIndex_), 0);
    return std::string(1, static_cast<char>('a' + letter)) + ":\\" + GetTrackName(i);
}

const std::vector<std::string>& TCDRipper::GetTracks()
{
    TrackNames.clear();
    for (int i = 0; i < TrackCount; ++i)
        TrackNames.push_back(GetTrackName(i) + " (" + GetTrackLenStr(i) + ")");
    return TrackNames;
}

void TCDRipper::PutNeedleOnTrack(int i)
{
    StopPlay();
    CloseNeedle();
    needleTrack_ = i;
    Progress = 0;
    needleStream_ = BASS_CD_StreamCreateFile(TrackFileName(i), BASS_STREAM_DECODE);
    if (!needleStream_)
        throw std::runtime_error("Can't read cd track.");
}

void TCDRipper::PlayTrack(int i)
{
    StopPlay();
    playStream_ = BASS_CD_StreamCreateFile(TrackFileName(i), 0);
    if (playStream_)
        BASS_ChannelPlay(playStream_, false);
}

void TCDRipper::StopPlay()
{
    if (playStream_)
        BASS_StreamFree(playStream_);
    playStream_ = 0;
}

void TCDRipper::CloseNeedle()
{
    if (needleStream_)
        BASS_StreamFree(needleStream_);
    needleStream_ = 0;
}

int TCDRipper::GetData(void* Buffer, int Length)
{
    if (!needleStream_ || Length <= 0)
        return -1;
    const int32_t count = BASS_ChannelGetData(needleStream_, Buffer, static_cast<uint32_t>(Length));
    const int64_t length = BASS_ChannelGetLength(needleStream_);
    if (length > 0)
        Progress = static_cast<float>(static_cast<double>(BASS_ChannelGetPosition(needleStream_)) / static_cast<double>(length));
    // End of track and read errors both come back as -1, the same as having no stream.
    return count <= 0 ? -1 : count;
}

bool TCDRipper::NeedleReadFailed() const
{
    BassCDReadStatus status;
    return needleStream_ && BASS_CD_StreamGetReadStatus(needleStream_, &status) && status.failed;
}

int64_t TCDRipper::NeedleSkippedSectors() const
{
    BassCDReadStatus status;
    return needleStream_ && BASS_CD_StreamGetReadStatus(needleStream_, &status) ? status.skippedSectors : 0;
}

std::string TCDRipper::TimeToStr(float seconds, int digits)
{
    // For example, 200 s with digits 1 gives 3 minutes, and the remainder 20 scaled by 10 gives
    // 200, shown as "20.0".
    const int minutes = static_cast<int>(std::floor(seconds / 60));
    const double s = seconds - minutes * 60.0;
    const int decimals = digits == -1 ? 0 : digits;
    // Fixed-point with '.', whatever the locale; rounding may show 60 (59.96 s gives "0:60.0").
    const double scale = std::pow(10.0, decimals);
    const long long scaled = std::llround(s * scale);
    std::string t = std::to_string(scaled / static_cast<long long>(scale));
    if (decimals > 0) {
        std::string fraction = std::to_string(scaled % static_cast<long long>(scale));
        fraction.insert(0, static_cast<size_t>(decimals) - std::min<size_t>(fraction.size(), decimals), '0');
        t += "." + fraction;
    }
    // Whole seconds are padded to two digits. For 65 s, digits -1 gives "1:05" and digits 0 gives
    // "1 min 05 sec". For 3.0 s, digits 1 gives "0:03.0".
    const size_t width = digits == -1 ? 2 : static_cast<size_t>(2 * digits + 2);
    if (t.size() < width)
        t.insert(0, width - t.size(), '0');
    if (digits == 0)
        return std::to_string(minutes) + " min " + t + " sec";
    return std::to_string(minutes) + ":" + t;
}

std::string TCDRipper::GetCDID(int drive) { return BASS_CD_GetID(drive, BASS_CDID_CDDB); }

std::string TCDRipper::GetDriveState(int drive)
{
    const std::string id = GetCDID(drive);
    return id.empty() ? BASS_CD_GetImageRefusal(drive) : id;
}

bool TCDRipper::GetCDDBInfo()
{
    const std::string id = GetCDID(driveIndex_);
    std::vector<std::string> titles;
    cCDDB_Talk talk(&titles);
    if (!RunCDDBQuery(talk, id))
        return false;
    // The count must match the disc so that names stay one per track; on a mismatch nothing is
    // changed.
    if (static_cast<int>(titles.size()) != BASS_CD_GetTracks(driveIndex_)) {
        ShowUserMessage("Wrong tracks number received from Internet Database.");
        return false;
    }
    DiscTitle = talk.DiscTitle;
    // Each '/' in the title becomes '-', so "A/B" is kept as "A-B".
    for (char& c : DiscTitle)
        if (c == '/')
            c = '-';
    TrackNames = titles;
    TrackTitles = titles;
    return true;
}
