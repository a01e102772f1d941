// Audio CD drives: the drive list, track addresses, disc ids, track counts, lengths and CD-TEXT.

#include <glob.h>
#include <unistd.h>

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/sound/CDInternal.h"
#include "platform/sound/SoundCD.h"
#include "platform/trace/Trace.h"

namespace sound {
namespace {

// These are read and changed only under imagesMutex, by ListDrives, BASS_CD_AddImageDrive and
// BASS_CD_RemoveImageDrives.
std::mutex imagesMutex;
std::vector<std::string> addedImages;

std::vector<std::string> EnvironmentImages()
{
    std::vector<std::string> images;
    const char* value = std::getenv("SONOREL_CD_IMAGES");
    std::string list = value ? value : "";
    size_t start = 0;
    // The value is split on ':' and empty pieces are skipped. "a.cue::b.cue" gives two images; an
    // unset or empty variable gives none.
    while (start <= list.size() && !list.empty()) {
        const size_t end = std::min(list.find(':', start), list.size());
        if (end > start)
            images.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return images;
}

std::vector<CdDrive> DeviceDrives()
{
    std::vector<CdDrive> drives;
    glob_t found{};
    // glob returns sorted paths. Names that resolve to the same real device are listed once, under
    // the first name.
    if (glob("/dev/sr*", 0, nullptr, &found) == 0) {
        std::set<std::string> seen;
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            char real[PATH_MAX];
            const std::string device = found.gl_pathv[i];
            const std::string key = realpath(device.c_str(), real) ? real : device;
            if (seen.insert(key).second)
                drives.push_back({device, false});
        }
    }
    globfree(&found);
    return drives;
}

std::string Trimmed(const char* text)
{
    std::string s = text ? text : "";
    // Trailing spaces and NULs and leading spaces are dropped; a null pointer gives an empty
    // string.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    while (!s.empty() && s.front() == ' ')
        s.erase(s.begin());
    return s;
}

std::string DeviceDescription(const std::string& device)
{
    // A drive without read permission is still listed, with a description that says so.
    if (access(device.c_str(), R_OK) != 0) {
        trace("CD drive " + device + " cannot be opened: no read permission (join the group cdrom)");
        return device + " - no permission (" + device + ")";
    }
    std::string text;
    if (CdIo_t* cdio = cdio_open(device.c_str(), DRIVER_DEVICE)) {
        cdio_hwinfo_t hw{};
        if (cdio_get_hwinfo(cdio, &hw))
            text = Trimmed(hw.psz_vendor) + " " + Trimmed(hw.psz_model) + " " + Trimmed(hw.psz_revision);
        cdio_destroy(cdio);
    }
    // Without hardware info the text is "CD drive"; the device path in parentheses is always
    // appended.
    return (text.empty() ? std::string("CD drive") : text) + " (" + device + ")";
}

std::string FileName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps one libcdio handle for the length of a call.
struct OpenDisc {
    // Each use opens the drive afresh and closes it when the object goes out of scope.
    explicit OpenDisc(int drive) : cdio(OpenDrive(drive)) {}
    ~OpenDisc() { if (cdio) cdio_destroy(cdio); }
    OpenDisc(const OpenDisc&) = delete;
    OpenDisc& operator=(const OpenDisc&) = delete;
    int Tracks() const
    {
        if (!cdio)
            return -1;
        const track_t count = cdio_get_num_tracks(cdio);
        return count == CDIO_INVALID_TRACK ? -1 : count;
    }
    CdIo_t* cdio;
};

// libcdio's warnings (short tracks in an image, unreadable TOCs) go to the trace, not to stderr.
void LogToTrace(cdio_log_level_t level, const char* message)
{
    if (level >= CDIO_LOG_WARN)
        trace(std::string("libcdio: ") + (message ? message : ""));
}

void RouteLibraryLog()
{
    static std::once_flag once;
    // The handler is installed once per process, on the first drive or image open.
    std::call_once(once, [] { cdio_log_set_handler(LogToTrace); });
}

// What `say` tells of the sheet of image drive `drive`, after the sheet's file name ("disc.cue: ...");
// "" when it tells nothing, for a real drive and past the last drive.
std::string ImageSaying(int drive, std::string (*say)(const std::string& sheet))
{
    // The list is rebuilt on each call, so the index is matched against the current drives.
    const std::vector<CdDrive> drives = ListDrives();
    if (drive < 0 || drive >= static_cast<int>(drives.size()) || !drives[drive].image)
        return "";
    const std::string said = say(drives[drive].path);
    return said.empty() ? "" : FileName(drives[drive].path) + ": " + said;
}

int DigitSum(int n)
{
    // For example, 266 gives 14; zero or a negative number gives 0.
    int sum = 0;
    for (; n > 0; n /= 10)
        sum += n % 10;
    return sum;
}

} // namespace

bool ParseTrackAddress(const std::string& path, int& drive, int& track)
{
    // Exactly 14 characters in the form "x:\trackNN.cda", compared case-insensitively.
    // "D:\Track07.cda" gives drive 3 and track 6; "track00" yields -1 and is refused.
    if (path.size() != 14 || path[1] != ':' || path[2] != '\\')
        return false;
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower[0] < 'a' || lower[0] > 'z' || lower.compare(3, 5, "track") != 0 || lower.compare(10, 4, ".cda") != 0 ||
        !std::isdigit(static_cast<unsigned char>(lower[8])) || !std::isdigit(static_cast<unsigned char>(lower[9])))
        return false;
    drive = lower[0] - 'a';
    track = (lower[8] - '0') * 10 + (lower[9] - '0') - 1;
    return track >= 0;
}

std::vector<CdDrive> ListDrives()
{
    // Device drives come first, then environment images, then added images. An index is a position
    // in this list, so a new device shifts every image's index.
    std::vector<std::string> images = EnvironmentImages();
    {
        std::lock_guard<std::mutex> lock(imagesMutex);
        images.insert(images.end(), addedImages.begin(), addedImages.end());
        KeepImageCopies(images); // the copies of images no longer listed go, none that is being added
    }
    std::vector<CdDrive> drives = DeviceDrives();
    for (const std::string& image : images)
        drives.push_back({image, true});
    return drives;
}

CdIo_t* OpenDrive(int drive)
{
    RouteLibraryLog();
    // An index past the end gives null. Images open through OpenImage, devices directly.
    const std::vector<CdDrive> drives = ListDrives();
    if (drive < 0 || drive >= static_cast<int>(drives.size()))
        return nullptr;
    const CdDrive& d = drives[drive];
    return d.image ? OpenImage(d.path) : cdio_open(d.path.c_str(), DRIVER_DEVICE);
}

bool TrackExtent(CdIo_t* cdio, int track, lsn_t& first, lsn_t& last)
{
    // The track number is zero-based and offset by the disc's first track number, so 0 is the
    // first track whatever its number.
    const track_t count = cdio_get_num_tracks(cdio);
    if (count == CDIO_INVALID_TRACK || track < 0 || track >= count)
        return false;
    const track_t number = static_cast<track_t>(cdio_get_first_track_num(cdio) + track);
    first = cdio_get_track_lsn(cdio, number);
    last = cdio_get_track_last_lsn(cdio, number);
    const lsn_t discEnd = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
    if (first == CDIO_INVALID_LSN || last == CDIO_INVALID_LSN || discEnd == CDIO_INVALID_LSN)
        return false;
    // The extent must start at or after sector 0, not be reversed, and end before the lead-out.
    if (first >= 0 && first <= last && last < discEnd)
        return true;
    trace("CD track " + std::to_string(track + 1) + " lies outside the disc (sectors " + std::to_string(first) + " to " +
          std::to_string(last) + ", disc ends at " + std::to_string(discEnd) + "): its TOC or CUE sheet is damaged");
    return false;
}

bool ReadTrackText(int drive, int track, std::string& artist, std::string& title)
{
    OpenDisc disc(drive);
    if (track < 0 || track >= disc.Tracks())
        return false;
    const cdtext_t* text = cdio_get_cdtext(disc.cdio);
    // A disc without CD-TEXT gives false. A missing field on a disc that has CD-TEXT gives an
    // empty string.
    if (!text)
        return false;
    const track_t number = static_cast<track_t>(cdio_get_first_track_num(disc.cdio) + track);
    auto field = [text, number](cdtext_field_t key) {
        const char* value = cdtext_get_const(text, key, number);
        return std::string(value ? value : "");
    };
    artist = field(CDTEXT_FIELD_PERFORMER);
    title = field(CDTEXT_FIELD_TITLE);
    return true;
}

} // namespace sound

using namespace sound;

int BASS_CD_GetDriveLetter(int drive)
{
    // The letter is the drive's list index, so GetDrives stops at the first index past the end.
    return drive >= 0 && drive < static_cast<int>(ListDrives().size()) ? drive : -1;
}

std::string BASS_CD_GetDriveDescription(int drive)
{
    const std::vector<CdDrive> drives = ListDrives();
    if (drive < 0 || drive >= static_cast<int>(drives.size()))
        return "";
    const CdDrive& d = drives[drive];
    return d.image ? "Image " + FileName(d.path) + " (" + d.path + ")" : DeviceDescription(d.path);
}

std::string BASS_CD_GetID(int drive, int kind)
{
    if (kind != BASS_CDID_CDDB)
        return "";
    OpenDisc disc(drive);
    const int tracks = disc.Tracks();
    if (tracks <= 0)
        return "";
    const track_t first = cdio_get_first_track_num(disc.cdio);
    std::string offsets;
    int digitSums = 0;
    // Each track's start in seconds feeds the digit sum, and its LBA is appended to the query
    // text.
    for (int t = 0; t < tracks; ++t) {
        const lba_t lba = cdio_get_track_lba(disc.cdio, static_cast<track_t>(first + t));
        if (lba == CDIO_INVALID_LBA)
            return "";
        digitSums += DigitSum(lba / CDIO_CD_FRAMES_PER_SEC);
        offsets += " " + std::to_string(lba);
    }
    const lba_t leadOut = cdio_get_track_lba(disc.cdio, CDIO_CDROM_LEADOUT_TRACK);
    const lba_t start = cdio_get_track_lba(disc.cdio, first);
    if (leadOut == CDIO_INVALID_LBA)
        return "";
    const int seconds = leadOut / CDIO_CD_FRAMES_PER_SEC;
    // Example: tracks at LBAs 150, 20000 and 40000 with the lead-out at 60000 give seconds 2, 266
    // and 533. Their digit sums total 2+14+11 = 27, and 800 - 2 = 798. The id is 0x1b031e03 and
    // the text "1b031e03 3 150 20000 40000 800".
    const unsigned id = (static_cast<unsigned>(digitSums % 0xff) << 24) |
                        (static_cast<unsigned>(seconds - start / CDIO_CD_FRAMES_PER_SEC) << 8) |
                        static_cast<unsigned>(tracks);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", id);
    return std::string(hex) + " " + std::to_string(tracks) + offsets + " " + std::to_string(seconds);
}

// The temporary is closed at the end of the statement. The result is -1 without a readable disc.
int BASS_CD_GetTracks(int drive) { return OpenDisc(drive).Tracks(); }

int64_t BASS_CD_GetTrackLength(int drive, int track)
{
    OpenDisc disc(drive);
    lsn_t first = 0, last = 0;
    if (!disc.cdio || !TrackExtent(disc.cdio, track, first, last))
        return -1;
    // Both end sectors count: first 0 and last 14999 give 15000 sectors times
    // BASS_CD_SECTOR_BYTES.
    return static_cast<int64_t>(last - first + 1) * BASS_CD_SECTOR_BYTES;
}

bool BASS_CD_IsAudioTrack(int drive, int track)
{
    OpenDisc disc(drive);
    if (track < 0 || track >= disc.Tracks())
        return false;
    // The index is zero-based, shifted by the first track number as in TrackExtent.
    const track_t number = static_cast<track_t>(cdio_get_first_track_num(disc.cdio) + track);
    return cdio_get_track_format(disc.cdio, number) == TRACK_FORMAT_AUDIO;
}

std::string BASS_CD_GetImageRefusal(int drive)
{
    return ImageSaying(drive, ImageRefusal);
}

std::string BASS_CD_GetImageTrackPastTheBin(int drive)
{
    return ImageSaying(drive, ImageTrackPastTheBin);
}

bool BASS_CD_AddImageDrive(const std::string& cuePath)
{
    RouteLibraryLog();
    {
        std::lock_guard<std::mutex> lock(imagesMutex); // listed first, so that its copy is kept
        addedImages.push_back(cuePath);
    }
    if (CdIo_t* cdio = OpenImage(cuePath)) {
        cdio_destroy(cdio);
        return true;
    }
    std::lock_guard<std::mutex> lock(imagesMutex);
    // Only the last matching entry goes, so an earlier identical addition stays.
    // std::next(added).base() points at that same element.
    if (const auto added = std::find(addedImages.rbegin(), addedImages.rend(), cuePath); added != addedImages.rend())
        addedImages.erase(std::next(added).base());
    return false;
}

void BASS_CD_RemoveImageDrives()
{
    {
        std::lock_guard<std::mutex> lock(imagesMutex);
        // Environment images are unaffected; they are read again from SONOREL_CD_IMAGES on every
        // listing.
        addedImages.clear();
    }
    ListDrives(); // lets go of their copies
}
