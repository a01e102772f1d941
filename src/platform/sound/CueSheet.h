#pragma once

// CUE sheets of image drives, read and checked by our own reader before libcdio sees them.
// libcdio 2.1's reader writes outside its track table for a sheet numbered from above 1 or
// without a track, leaks a descriptor for every short CD-TEXT file and the memory of a repeated
// CATALOG or ISRC, takes every text for ISO-8859-1 and reads the BIN named after the sheet
// whatever the FILE line says. So libcdio only ever gets a sheet written here: numbered from 1,
// naming the BIN and CD-TEXT file it is to read, holding nothing this reader did not check.

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sound {

// A descriptor that is closed when it goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        Reset(std::exchange(other.fd_, -1));
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { Reset(); }

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

// What a file looked like when it was looked at: missing, or its identity, size and times. A
// reading of a sheet holds while the stamps of the files it looked at stay the same.
struct FileStamp {
    static FileStamp Of(const std::string& path);
    explicit FileStamp(const struct stat* info = nullptr); // nullptr: missing
    bool operator==(const FileStamp& other) const = default;

    bool present = false;
    std::array<int64_t, 7> values{};
};

// One TRACK of a sheet and the lines that follow it, written out again the way libcdio reads them.
struct CueTrack {
    int number = 0;                 // as the sheet numbers it: 1 to 99
    std::string mode;               // AUDIO, MODE1/2048, MODE1/2352, MODE2/2336 or MODE2/2352
    std::vector<std::string> lines; // FLAGS, ISRC, PREGAP, INDEX and texts, in the sheet's order
    int line = 0;                   // the sheet's line of the TRACK
    int start = -1;                 // its INDEX 01, in frames
};

struct CueSheet {
    std::string bin;                    // the BIN read (relative names under the sheet's folder)
    FileDescriptor binFile;             // the BIN, opened and checked: what libcdio is to read
    std::string namedBin;               // the file the FILE line names, when another BIN is read instead
    std::string cdTextFile;             // the CDTEXTFILE line's file; "" without one
    // Every file looked at, stamped before it was checked: a change to one may change the reading.
    std::vector<std::pair<std::string, FileStamp>> files;
    std::vector<std::string> discLines; // CATALOG, CDTEXTFILE (the line alone) and the disc's texts
    std::vector<CueTrack> tracks;       // at least one, numbered in sequence
    std::vector<std::string> leftOut;   // why lines of text or codes were left out: "line 7 is left out: ..."
    std::string pastBinEnd;             // which track starts past the BIN's end: "line 9: TRACK 03 starts ..."
};

constexpr size_t kMaxCueSheetBytes = 1 << 20;
constexpr size_t kMaxCueLineBytes = 4000; // libcdio reads lines of up to 4095 bytes

// Reads and checks the sheet at `path`: one FILE line of a readable BINARY file (the type in any
// case), TRACKs numbered 1 to 99 in sequence in the modes libcdio reads, each with an INDEX 01,
// every INDEX after the one before (an INDEX 00 may equal its INDEX 01), the first track inside the
// BIN. Where the FILE line's file is not there, the file of its name beside the sheet is read (a
// sheet made on another system names that system's folders), else the BIN named after the sheet.
// The BIN is held open (never waited for) in `binFile`; nothing else but the sheet is opened.
// Lines that only carry texts or codes never refuse a sheet: a malformed, misplaced or repeated
// one is left out and said in `leftOut`. Texts of a UTF-8 sheet are written in ISO-8859-1, which
// libcdio takes them for; one that does not fit is left out. On refusal `sheet` is left as far as
// it was read (its `files` are what a change should be watched on) and `why` names the line.
bool ReadCueSheet(const std::string& path, CueSheet& sheet, std::string& why);

// The sheet as libcdio is to read it: tracks numbered from 1, FILE naming `binName`, CDTEXTFILE
// naming `cdTextName` (none when empty), no remarks and no postgaps (libcdio reads neither).
// `sheet` is one that ReadCueSheet read.
std::string LibraryCueSheet(const CueSheet& sheet, const std::string& binName, const std::string& cdTextName);

// libcdio reads at most this much of a CD-TEXT file.
constexpr size_t kMaxCdTextBytes = 9216;

// The packs of the CD-TEXT file at `path` as libcdio 2.1 reads them: without the file's 4-byte
// header, with tracks numbered so that `firstTrack` becomes track 1 and without the texts of the
// tracks below it. Nothing, with `why`, for
// anything but a regular file of whole 18-byte packs (after an optional 4-byte header, and before
// an optional closing NUL, as some programs write) within kMaxCdTextBytes.
std::optional<std::string> ReadCdTextPacks(const std::string& path, int firstTrack, std::string& why);

} // namespace sound
