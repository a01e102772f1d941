// The CUE sheet reader of image drives and the sheets and CD-TEXT files it writes for libcdio.

#include "platform/sound/CueSheet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

#include "platform/files/ReadRegularFile.h"

namespace sound {
namespace {

constexpr int kFramesPerSecond = 75;
constexpr int64_t kSectorBytes = 2352; // libcdio counts a BIN's sectors in these, whatever the modes
constexpr size_t kPackBytes = 18;
constexpr size_t kPackTextBytes = 12;
constexpr size_t kCdTextHeaderBytes = 4;
constexpr size_t kMaxLeftOutSaid = 10; // more lines left out are counted, not each said

// A line's words. A word that starts with a double quote runs to the next one; a text (TITLE and
// the like) to the line's last one, so quotes inside a title do not end it.
class Words {
public:
    explicit Words(std::string_view line) : rest_(line) {}

    // The next word without its quotes; false at the end of the line or at an unclosed quote.
    bool Next(std::string_view& word)
    {
        SkipSpace();
        if (rest_.empty())
            return false;
        if (rest_.front() == '"')
            return Quoted(rest_.find('"', 1), word);
        size_t end = 0;
        while (end < rest_.size() && !IsSpace(rest_[end]))
            ++end;
        word = rest_.substr(0, end);
        rest_.remove_prefix(end);
        return true;
    }

    // The rest of the line as one text: quoted, or the words left as they stand.
    bool Text(std::string_view& text)
    {
        SkipSpace();
        if (!rest_.empty() && rest_.front() == '"')
            return Quoted(rest_.rfind('"'), text) && AtEnd();
        while (!rest_.empty() && IsSpace(rest_.back()))
            rest_.remove_suffix(1);
        text = rest_;
        rest_ = {};
        return true;
    }

    bool AtEnd()
    {
        SkipSpace();
        return rest_.empty();
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t'; }
    void SkipSpace()
    {
        while (!rest_.empty() && IsSpace(rest_.front()))
            rest_.remove_prefix(1);
    }
    bool Quoted(size_t close, std::string_view& word)
    {
        if (close == std::string_view::npos || close == 0)
            return false;
        word = rest_.substr(1, close - 1);
        rest_.remove_prefix(close + 1);
        return true;
    }

    std::string_view rest_;
};

bool AllDigits(std::string_view text)
{
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return !text.empty();
}

// A number of at most `digits` digits.
bool Number(std::string_view text, size_t digits, int& value)
{
    if (text.size() > digits || !AllDigits(text))
        return false;
    value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return true;
}

bool SmallNumber(std::string_view text, int& value) { return Number(text, 2, value); }

// "mm:ss:ff" as frames; "" for a time, else what is wrong with it.
std::string TimeProblem(std::string_view text, int& frames)
{
    const size_t first = text.find(':'), second = text.find(':', first + 1);
    int minutes = 0, seconds = 0, frame = 0;
    if (first == std::string_view::npos || second == std::string_view::npos || !Number(text.substr(0, first), 9, minutes) ||
        !SmallNumber(text.substr(first + 1, second - first - 1), seconds) || !SmallNumber(text.substr(second + 1), frame))
        return "is not a time mm:ss:ff";
    if (minutes > 99)
        return "is not a time mm:ss:ff: minutes above 99";
    if (seconds >= 60)
        return "is not a time mm:ss:ff: seconds above 59";
    if (frame >= kFramesPerSecond)
        return "is not a time mm:ss:ff: frames above 74";
    frames = (minutes * 60 + seconds) * kFramesPerSecond + frame;
    return "";
}

std::string TimeText(int64_t frames)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(frames / kFramesPerSecond / 60),
                  static_cast<long long>(frames / kFramesPerSecond % 60), static_cast<long long>(frames % kFramesPerSecond));
    return text;
}

std::string TwoDigits(int n)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// A word as a reason quotes it: cut short, so that a line of garbage makes a readable reason.
std::string Quote(std::string_view word)
{
    constexpr size_t kShown = 24;
    size_t shown = std::min(word.size(), kShown);
    while (shown < word.size() && shown > 0 && (static_cast<unsigned char>(word[shown]) & 0xC0) == 0x80)
        --shown; // not inside a UTF-8 character
    return "\"" + std::string(word.substr(0, shown)) + (shown < word.size() ? "…" : "") + "\"";
}

bool IsTrackMode(std::string_view mode)
{
    for (std::string_view known : {"AUDIO", "MODE1/2048", "MODE1/2352", "MODE2/2336", "MODE2/2352"})
        if (mode == known)
            return true;
    return false;
}

// libcdio reads every sector of a BIN as 2352 bytes from its start: sound that follows sectors of
// another size would be read from the wrong place.
bool HasShortSectors(std::string_view mode) { return mode == "MODE1/2048" || mode == "MODE2/2336"; }

constexpr const char* kMissing = "does not exist";
constexpr const char* kNotRegular = "is not a regular file";

std::string StatProblem(const std::string& path, struct stat& info)
{
    if (stat(path.c_str(), &info) == 0)
        return S_ISREG(info.st_mode) ? "" : kNotRegular;
    return errno == ENOENT ? kMissing : std::string("cannot be looked at: ") + std::strerror(errno);
}

// Why the file at `path` is not one to read: "" for a readable regular file of at most `maxBytes`.
std::string FileProblem(const std::string& path, size_t maxBytes = SIZE_MAX)
{
    struct stat info {};
    if (std::string problem = StatProblem(path, info); !problem.empty())
        return problem;
    if (static_cast<uint64_t>(info.st_size) > maxBytes)
        return "is larger than " + std::to_string(maxBytes) + " bytes";
    if (access(path.c_str(), R_OK) != 0)
        return std::string("cannot be read: ") + std::strerror(errno);
    return "";
}

// Opens the regular file at `path` for reading without waiting: something swapped in since it was
// looked at (a FIFO) is refused, never waited for. "" or why it is not opened.
std::string OpenRegularFile(const std::string& path, FileDescriptor& file, struct stat& info)
{
    if (std::string problem = StatProblem(path, info); !problem.empty())
        return problem;
    file.Reset(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file)
        return std::string("cannot be read: ") + std::strerror(errno);
    if (fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        file.Reset();
        return kNotRegular;
    }
    return "";
}

// The bytes of a regular file of at most `maxBytes`; nothing, with `why`, for anything else.
std::optional<std::string> ReadBounded(const std::string& path, size_t maxBytes, std::string& why)
{
    why = FileProblem(path, maxBytes);
    std::optional<std::string> bytes = why.empty() ? ReadRegularFile(path, maxBytes) : std::nullopt;
    if (!bytes && why.empty())
        why = "cannot be read";
    return bytes;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The BIN libcdio alone would read: the sheet's name with "cue" made "bin"; "" for other names.
std::string BinNamedAfter(const std::string& sheet)
{
    const size_t stem = sheet.size() - std::min<size_t>(sheet.size(), 4);
    if (sheet.compare(stem, 4, ".cue") == 0)
        return sheet.substr(0, stem) + ".bin";
    if (sheet.compare(stem, 4, ".CUE") == 0)
        return sheet.substr(0, stem) + ".BIN";
    return "";
}

// A file name's last part, after the folders of this system or of one that writes '\'.
std::string_view LastPart(std::string_view name)
{
    const size_t separator = name.find_last_of("/\\");
    return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

// What libcdio stops a text at (a quote, a tab, a CR) becomes a character it reads on past.
std::string LibraryText(std::string_view text)
{
    std::string value(text);
    for (char& c : value)
        c = c == '"' ? '\'' : c == '\t' || c == '\r' ? ' ' : c;
    return value;
}

// Hands each character of UTF-8 `text` to `take`; false at the first bytes that are no UTF-8.
template <class Take>
bool ForEachUtf8(std::string_view text, Take take)
{
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || at + length > text.size())
            return false;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        take(c);
        at += length;
    }
    return true;
}

bool IsUtf8(std::string_view text)
{
    return ForEachUtf8(text, [](char32_t) {});
}

// UTF-8 `text` in ISO-8859-1; nothing when a character does not fit.
std::optional<std::string> Latin1(std::string_view text)
{
    std::string latin1;
    bool fits = true;
    ForEachUtf8(text, [&](char32_t c) {
        fits = fits && c <= 0xFF;
        latin1 += static_cast<char>(c);
    });
    return fits ? std::optional<std::string>(latin1) : std::nullopt;
}

bool IsTextWord(std::string_view keyword)
{
    // The CD-TEXT words libcdio 2.1 reads in a sheet.
    for (std::string_view text : {"TITLE", "PERFORMER", "SONGWRITER", "COMPOSER", "ARRANGER", "MESSAGE", "DISC_ID",
                                  "UPC_EAN", "GENRE"})
        if (keyword == text)
            return true;
    return false;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y)); });
}

constexpr const char* kCdTextLine = "CDTEXTFILE"; // where the sheet had its CDTEXTFILE line

// Reads a sheet line by line into a CueSheet; each line's check fails with the reason in `why`.
class SheetReader {
public:
    SheetReader(const std::string& path, bool utf8, CueSheet& sheet)
        : folder_(FolderOf(path)), binNamedAfterSheet_(BinNamedAfter(path)), utf8_(utf8), sheet_(sheet)
    {
    }

    bool Line(int number, std::string_view text)
    {
        line_ = number;
        if (text.size() > kMaxCueLineBytes)
            return Fail("longer than " + std::to_string(kMaxCueLineBytes) + " characters");
        if (text.find('\0') != std::string_view::npos)
            return Fail("holds a NUL character");
        Words words(text);
        std::string_view keyword;
        if (words.AtEnd())
            return true;
        if (!words.Next(keyword))
            return Fail("an unclosed quote");
        if (keyword == "REM")
            return true;
        if (keyword == "FILE")
            return File(words);
        if (keyword == "TRACK")
            return Track(words);
        if (keyword == "INDEX")
            return Index(words);
        if (keyword == "PREGAP" || keyword == "POSTGAP")
            return Gap(keyword, words);
        if (keyword == "FLAGS")
            return Flags(words);
        if (keyword == "ISRC")
            return Isrc(words);
        if (keyword == "CATALOG")
            return Catalog(words);
        if (keyword == "CDTEXTFILE")
            return CdTextFile(words);
        if (IsTextWord(keyword))
            return Text(keyword, words);
        return Fail("unknown word " + Quote(keyword));
    }

    bool Finish()
    {
        if (sheet_.bin.empty())
            return Fail("no FILE line", false);
        if (sheet_.tracks.empty())
            return Fail("no TRACK line", false);
        if (leftOutUnsaid_ > 0)
            sheet_.leftOut.push_back(std::to_string(leftOutUnsaid_) + " more lines are left out");
        return TrackHasItsStart() && SomeTrackInTheBin();
    }

    std::string why;

private:
    bool Fail(const std::string& what, bool onLine = true)
    {
        why = onLine ? "line " + std::to_string(line_) + ": " + what : what;
        return false;
    }
    bool Unexpected(std::string_view keyword) { return Fail("unexpected words after " + std::string(keyword)); }
    // A line that only carries a text or a code: the sheet is read without it.
    bool LeaveOut(const std::string& why)
    {
        if (sheet_.leftOut.size() < kMaxLeftOutSaid)
            sheet_.leftOut.push_back("line " + std::to_string(line_) + " is left out: " + why);
        else
            ++leftOutUnsaid_;
        return true;
    }
    bool InTrack(std::string_view keyword)
    {
        return !sheet_.tracks.empty() || Fail(std::string(keyword) + " before the first TRACK");
    }
    std::vector<std::string>& Lines() { return sheet_.tracks.empty() ? sheet_.discLines : sheet_.tracks.back().lines; }
    std::string InFolder(std::string_view name) const
    {
        return !name.empty() && name.front() == '/' ? std::string(name) : folder_ + "/" + std::string(name);
    }

    bool File(Words& words)
    {
        std::string_view name, type;
        if (!sheet_.bin.empty())
            return Fail("a second FILE: sheets of more than one file are not read");
        if (!words.Next(name) || name.empty() || !words.Next(type))
            return Fail("FILE needs a file name and a type");
        if (!words.AtEnd())
            return Unexpected("FILE");
        sheet_.bin = InFolder(name);
        if (!EqualIgnoringCase(type, "BINARY"))
            return Fail("FILE of type " + Quote(type) + ": only BINARY files of raw CD sectors are read");
        const std::string problem = OpenBin(sheet_.bin);
        if (problem.empty())
            return true;
        if (problem == kMissing &&
            (ReadInstead(folder_ + "/" + std::string(LastPart(name))) || ReadInstead(binNamedAfterSheet_)))
            return true;
        return Fail("the file " + sheet_.bin + " " + problem);
    }

    // Reads `bin` in place of the FILE line's file when it is there.
    bool ReadInstead(const std::string& bin)
    {
        const auto looked = [&bin](const auto& file) { return file.first == bin; };
        if (bin.empty() || std::any_of(sheet_.files.begin(), sheet_.files.end(), looked) || !OpenBin(bin).empty())
            return false;
        sheet_.namedBin = std::exchange(sheet_.bin, bin);
        return true;
    }

    // Holds the BIN at `path` open, as libcdio is to read it: "" or why not. It is stamped before it
    // is looked at, so that a file swapped in meanwhile is seen at the next look.
    std::string OpenBin(const std::string& path)
    {
        sheet_.files.emplace_back(path, FileStamp::Of(path));
        struct stat info {};
        const std::string problem = OpenRegularFile(path, sheet_.binFile, info);
        binBytes_ = info.st_size;
        return problem;
    }

    bool Track(Words& words)
    {
        std::string_view numberText, mode;
        int number = 0;
        if (sheet_.bin.empty())
            return Fail("TRACK before the FILE line");
        if (!words.Next(numberText) || !words.Next(mode))
            return Fail("TRACK needs a number and a mode");
        if (!words.AtEnd())
            return Unexpected("TRACK");
        if (!SmallNumber(numberText, number) || number < 1)
            return Fail("track number " + Quote(numberText) + " is not 1 to 99");
        if (!sheet_.tracks.empty() && number != sheet_.tracks.back().number + 1)
            return Fail("TRACK " + TwoDigits(number) + " after TRACK " + TwoDigits(sheet_.tracks.back().number) +
                        ": tracks must be numbered in sequence");
        if (!IsTrackMode(mode))
            return Fail("unknown track mode " + Quote(mode));
        if (mode == "AUDIO" && shortSectorsSeen_)
            return Fail("an AUDIO track after a data track of 2048- or 2336-byte sectors: its sound cannot be found in the BIN");
        if (!TrackHasItsStart())
            return false;
        shortSectorsSeen_ = shortSectorsSeen_ || HasShortSectors(mode);
        sheet_.tracks.push_back({number, std::string(mode), {}, line_});
        lastIndex_ = -1;
        return true;
    }

    // The track before has its INDEX 01 (checked when the next TRACK starts and at the end).
    bool TrackHasItsStart()
    {
        if (sheet_.tracks.empty() || lastIndex_ >= 1)
            return true;
        line_ = sheet_.tracks.back().line;
        return Fail("TRACK " + TwoDigits(sheet_.tracks.back().number) + " has no INDEX 01");
    }

    // libcdio's disc ends with the BIN's last whole sector: a track that starts past it lies outside
    // the disc, and so does the one before it. A sheet without a track inside its BIN is refused.
    bool SomeTrackInTheBin()
    {
        const int64_t binSectors = binBytes_ / kSectorBytes;
        for (const CueTrack& track : sheet_.tracks) {
            if (track.start < binSectors)
                continue;
            line_ = track.line;
            const std::string what = "TRACK " + TwoDigits(track.number) + " starts at " + TimeText(track.start) +
                                     ", past the end of its BIN at " + TimeText(binSectors);
            if (&track == &sheet_.tracks.front())
                return Fail(what + ": no track lies inside the BIN");
            sheet_.pastBinEnd = "line " + std::to_string(line_) + ": " + what;
            break;
        }
        return true;
    }

    bool Index(Words& words)
    {
        std::string_view numberText, timeText;
        int number = 0, frames = 0;
        if (!InTrack("INDEX"))
            return false;
        if (!words.Next(numberText) || !words.Next(timeText))
            return Fail("INDEX needs a number and a time");
        if (!words.AtEnd())
            return Unexpected("INDEX");
        if (!SmallNumber(numberText, number))
            return Fail("index number " + Quote(numberText) + " is not 0 to 99");
        if (number != lastIndex_ + 1 && !(lastIndex_ == -1 && number == 1))
            return Fail("INDEX " + TwoDigits(number) + (lastIndex_ < 0 ? " first in its track" : " after INDEX " + TwoDigits(lastIndex_)) +
                        ": indexes must be numbered in sequence from 00 or 01");
        if (const std::string problem = TimeProblem(timeText, frames); !problem.empty())
            return Fail(Quote(timeText) + " " + problem);
        const bool pregapOfNoLength = number == 1 && lastIndex_ == 0 && frames == lastFrames_;
        if (frames <= lastFrames_ && !pregapOfNoLength)
            return Fail("INDEX " + TwoDigits(number) + " at " + TimeText(frames) + " is not after the index before it, at " +
                        TimeText(lastFrames_));
        lastIndex_ = number;
        lastFrames_ = frames;
        if (number == 1)
            sheet_.tracks.back().start = frames;
        Lines().push_back("INDEX " + TwoDigits(number) + " " + TimeText(frames));
        return true;
    }

    // PREGAP and POSTGAP are silence the BIN does not hold; libcdio reads no POSTGAP, so it is checked
    // and left out of its sheet.
    bool Gap(std::string_view keyword, Words& words)
    {
        std::string_view timeText;
        int frames = 0;
        if (!InTrack(keyword))
            return false;
        if (!words.Next(timeText) || !words.AtEnd())
            return Fail(std::string(keyword) + " needs one time mm:ss:ff");
        if (const std::string problem = TimeProblem(timeText, frames); !problem.empty())
            return Fail(Quote(timeText) + " " + problem);
        if (keyword == "PREGAP")
            Lines().push_back("PREGAP " + TimeText(frames));
        return true;
    }

    bool Flags(Words& words)
    {
        if (!InTrack("FLAGS"))
            return false;
        std::string line = "FLAGS";
        for (std::string_view flag; words.Next(flag);) {
            if (flag != "DCP" && flag != "4CH" && flag != "PRE" && flag != "SCMS")
                return Fail("unknown flag " + Quote(flag));
            line += " " + std::string(flag);
        }
        Lines().push_back(line);
        return true;
    }

    // Whether the disc, or the track in hand, has a `keyword` line already: libcdio 2.1 loses each
    // CATALOG or ISRC that a later one of its kind replaces.
    bool Repeated(std::string_view keyword)
    {
        const std::vector<std::string>& lines = Lines();
        return std::any_of(lines.begin(), lines.end(), [keyword](const std::string& line) { return line.rfind(keyword, 0) == 0; });
    }

    bool Isrc(Words& words)
    {
        std::string_view code;
        if (sheet_.tracks.empty())
            return LeaveOut("ISRC before the first TRACK");
        bool valid = words.Next(code) && words.AtEnd() && code.size() == 12;
        for (char c : code)
            valid = valid && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'));
        if (!valid)
            return LeaveOut("ISRC needs a code of 12 capital letters and digits");
        if (Repeated("ISRC "))
            return LeaveOut("a second ISRC in TRACK " + TwoDigits(sheet_.tracks.back().number));
        Lines().push_back("ISRC " + std::string(code));
        return true;
    }

    bool Catalog(Words& words)
    {
        std::string_view number;
        if (!sheet_.tracks.empty())
            return LeaveOut("CATALOG after a TRACK: it belongs before them");
        if (!words.Next(number) || !words.AtEnd() || number.size() != 13 || !AllDigits(number))
            return LeaveOut("CATALOG needs a number of 13 digits");
        if (Repeated("CATALOG "))
            return LeaveOut("a second CATALOG");
        sheet_.discLines.push_back("CATALOG " + std::string(number));
        return true;
    }

    bool CdTextFile(Words& words)
    {
        std::string_view name;
        if (!sheet_.tracks.empty())
            return LeaveOut("CDTEXTFILE after a TRACK: it belongs before them");
        if (!sheet_.cdTextFile.empty())
            return LeaveOut("a second CDTEXTFILE");
        if (!words.Next(name) || name.empty() || !words.AtEnd())
            return LeaveOut("CDTEXTFILE needs one file name");
        sheet_.cdTextFile = InFolder(name);
        sheet_.files.emplace_back(sheet_.cdTextFile, FileStamp::Of(sheet_.cdTextFile)); // before it is read
        sheet_.discLines.push_back(kCdTextLine); // libcdio reads the texts in order: a later one wins
        return true;
    }

    bool Text(std::string_view keyword, Words& words)
    {
        std::string_view text;
        if (!words.Text(text))
            return LeaveOut(std::string(keyword) + " has an unclosed quote or words after its closing one");
        std::optional<std::string> written = utf8_ ? Latin1(text) : std::string(text);
        if (!written)
            return LeaveOut(std::string(keyword) + " has characters that ISO-8859-1, the CD library's, does not have");
        if (!written->empty())
            Lines().push_back(std::string(keyword) + " \"" + LibraryText(*written) + "\"");
        return true;
    }

    const std::string folder_;
    const std::string binNamedAfterSheet_;
    const bool utf8_; // the sheet's texts are UTF-8, which libcdio would take for ISO-8859-1
    CueSheet& sheet_;
    int line_ = 0;
    int lastIndex_ = -1;  // the last INDEX number of the track in hand; -1 before its first
    int lastFrames_ = -1; // the time of the sheet's last INDEX
    bool shortSectorsSeen_ = false;
    int64_t binBytes_ = 0;
    size_t leftOutUnsaid_ = 0;
};

uint16_t PackCrc(const uint8_t* pack)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < kPackBytes - 2; ++i) {
        crc ^= static_cast<uint16_t>(pack[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return static_cast<uint16_t>(~crc);
}

void SetPackCrc(uint8_t* pack)
{
    const uint16_t crc = PackCrc(pack);
    pack[16] = static_cast<uint8_t>(crc >> 8);
    pack[17] = static_cast<uint8_t>(crc & 0xFF);
}

// The kinds of text that each track has one string of (titles, performers, songwriters, composers,
// arrangers, messages and ISRCs), unlike the disc's own (its id, its genre after a binary code).
bool IsTrackText(uint8_t type) { return (type >= 0x80 && type <= 0x85) || type == 0x8E; }

// One text of a block: the track it belongs to and where it lies in the block's text bytes.
struct PackedText {
    int track;    // 0: the disc's
    size_t start; // its first character
    size_t end;   // its closing NUL
};

// The texts of one kind in one block: `text` holds the text bytes of its packs in order, and
// `packTracks` the track each pack names. The texts follow each other, each ended by a NUL (two in
// double-byte text): the disc's, then those of the tracks from the block's first (`textFirstTrack`)
// on. A pack names the track of the text its first character belongs to. NULs that run to the end
// of a pack without ending a text are padding, not empty texts: writers start each text in a pack
// of its own that way, and the next pack names its track. Empty texts are not returned.
std::vector<PackedText> ReadPackedTexts(const std::string& text, const std::vector<int>& packTracks, size_t unit,
                                        int textFirstTrack)
{
    const auto isNul = [&](size_t at) { return text.compare(at, unit, std::string(unit, '\0')) == 0; };
    const auto onlyNulsToPackEnd = [&](size_t at) {
        for (; at % kPackTextBytes != 0; at += unit)
            if (!isNul(at))
                return false;
        return true;
    };
    std::vector<PackedText> texts;
    int track = 0;
    size_t start = 0; // of the text in hand
    for (size_t at = 0; at < text.size(); at += unit) {
        if (at % kPackTextBytes == 0)
            track = packTracks[at / kPackTextBytes];
        if (!isNul(at))
            continue;
        if (start < at)
            texts.push_back({track, start, at});
        if (start < at || !onlyNulsToPackEnd(at + unit)) // an empty text takes its track, padding none
            track = track == 0 ? std::max(textFirstTrack, 1) : track + 1;
        start = at + unit;
    }
    return texts;
}

// Writes the texts of one kind in one block (the packs at `at`, in order) for the sheet's copy, in
// the same places: those of tracks 1 to firstTrack - 1 become NULs, the others are numbered so that
// firstTrack becomes track 1. libcdio counts a pack's texts from the track the pack names and
// passes over NULs that end nothing, so a pack names the first kept text that it holds a
// character or the closing NUL of, and how many characters of it came before (at most 15).
void RewriteTexts(std::string& packs, const std::vector<size_t>& at, int textFirstTrack, int firstTrack)
{
    const size_t unit = static_cast<uint8_t>(packs[at.front() + 3]) & 0x80 ? 2 : 1;
    std::string text;
    std::vector<int> packTracks;
    for (size_t pack : at) {
        text.append(packs, pack + 4, kPackTextBytes);
        packTracks.push_back(static_cast<uint8_t>(packs[pack + 1]) & 0x7F);
    }
    std::vector<PackedText> kept;
    for (PackedText packed : ReadPackedTexts(text, packTracks, unit, textFirstTrack)) {
        if (packed.track != 0 && (packed.track < firstTrack || packed.track > 99)) {
            std::fill(text.begin() + packed.start, text.begin() + packed.end, '\0');
            continue;
        }
        packed.track = packed.track == 0 ? 0 : packed.track - firstTrack + 1;
        kept.push_back(packed);
    }
    for (size_t i = 0; i < at.size(); ++i) {
        auto* pack = reinterpret_cast<uint8_t*>(&packs[at[i]]);
        const size_t first = i * kPackTextBytes;
        const auto owner = std::find_if(kept.begin(), kept.end(), [first](const PackedText& packed) {
            return packed.end >= first && packed.start < first + kPackTextBytes;
        });
        const PackedText named = owner == kept.end() ? PackedText{0, first, first} : *owner;
        pack[1] = static_cast<uint8_t>(named.track);
        pack[3] = static_cast<uint8_t>((pack[3] & 0xF0) | std::min<size_t>(15, (first - std::min(first, named.start)) / unit));
        text.copy(reinterpret_cast<char*>(pack + 4), kPackTextBytes, first);
        SetPackCrc(pack);
    }
}

// Numbers the CD-TEXT as the sheet's copy numbers its tracks, from firstTrack as track 1; the texts
// of tracks below it are left out, never moved onto other tracks. The first size information pack
// (0x8F) holds the first and last track in bytes 5 and 6.
void RenumberPacks(std::string& packs, int firstTrack)
{
    if (firstTrack == 1)
        return;
    std::map<int, std::vector<size_t>> texts; // the packs of each block and kind
    std::map<int, int> textFirstTracks;       // of each block
    for (size_t at = 0; at + kPackBytes <= packs.size(); at += kPackBytes) {
        auto* pack = reinterpret_cast<uint8_t*>(&packs[at]);
        const int block = pack[3] >> 4 & 0x07;
        if (IsTrackText(pack[0])) {
            texts[block << 8 | pack[0]].push_back(at);
        } else if (pack[0] == 0x8F && pack[1] == 0) {
            textFirstTracks.emplace(block, pack[5]);
            for (uint8_t* track : {pack + 5, pack + 6})
                if (*track >= firstTrack && *track <= 99)
                    *track = static_cast<uint8_t>(*track - firstTrack + 1);
            SetPackCrc(pack);
        }
    }
    for (const auto& [kind, at] : texts) {
        const auto textFirstTrack = textFirstTracks.find(kind >> 8);
        RewriteTexts(packs, at, textFirstTrack == textFirstTracks.end() ? firstTrack : textFirstTrack->second, firstTrack);
    }
}

// What keeps a sheet's lines from being read as lines of text: "" when nothing does.
std::string EncodingProblem(std::string_view text)
{
    const bool byteOrderMark = text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF";
    if (byteOrderMark || (text.size() >= 2 && (text[0] == '\0') != (text[1] == '\0')))
        return "UTF-16: save the sheet as UTF-8";
    if (text.find('\n') == std::string_view::npos && text.find('\r') != std::string_view::npos)
        return "its lines end in CR only: save the sheet with LF or CR LF line ends";
    return "";
}

} // namespace

void FileDescriptor::Reset(int fd)
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = fd;
}

FileStamp::FileStamp(const struct stat* info) : present(info != nullptr)
{
    if (info)
        values = {static_cast<int64_t>(info->st_dev), static_cast<int64_t>(info->st_ino), info->st_size, info->st_mtim.tv_sec,
                  info->st_mtim.tv_nsec, info->st_ctim.tv_sec, info->st_ctim.tv_nsec};
}

FileStamp FileStamp::Of(const std::string& path)
{
    struct stat info {};
    return FileStamp(stat(path.c_str(), &info) == 0 ? &info : nullptr);
}

bool ReadCueSheet(const std::string& path, CueSheet& sheet, std::string& why)
{
    sheet = {};
    const std::optional<std::string> text = ReadBounded(path, kMaxCueSheetBytes, why);
    if (!text) {
        why = "the sheet " + why;
        return false;
    }
    std::string_view rest(*text);
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") // a byte order mark, as editors on other systems write
        rest.remove_prefix(3);
    if (const std::string problem = EncodingProblem(rest); !problem.empty()) {
        why = problem;
        return false;
    }
    SheetReader reader(path, IsUtf8(rest), sheet);
    for (int number = 1; !rest.empty(); ++number) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!reader.Line(number, line)) {
            why = reader.why;
            return false;
        }
    }
    if (!reader.Finish()) {
        why = reader.why;
        return false;
    }
    return true;
}

std::string LibraryCueSheet(const CueSheet& sheet, const std::string& binName, const std::string& cdTextName)
{
    std::string text;
    for (const std::string& line : sheet.discLines)
        if (line != kCdTextLine)
            text += line + "\n";
        else if (!cdTextName.empty())
            text += "CDTEXTFILE \"" + cdTextName + "\"\n";
    text += "FILE \"" + binName + "\" BINARY\n";
    const int shift = sheet.tracks.front().number - 1;
    for (const CueTrack& track : sheet.tracks) {
        text += "  TRACK " + TwoDigits(track.number - shift) + " " + track.mode + "\n";
        for (const std::string& line : track.lines)
            text += "    " + line + "\n";
    }
    return text;
}

std::optional<std::string> ReadCdTextPacks(const std::string& path, int firstTrack, std::string& why)
{
    std::optional<std::string> packs = ReadBounded(path, kMaxCdTextBytes + kCdTextHeaderBytes + 1, why);
    if (!packs) {
        why = "it " + why;
        return std::nullopt;
    }
    const size_t bytes = packs->size();
    const size_t extra = bytes % kPackBytes;
    if ((extra == 1 || extra == kCdTextHeaderBytes + 1) && packs->back() == '\0')
        packs->pop_back();
    if (packs->size() % kPackBytes == kCdTextHeaderBytes)
        packs->erase(0, kCdTextHeaderBytes);
    if (packs->empty() || packs->size() % kPackBytes != 0) {
        why = "its " + std::to_string(bytes) + " bytes are not whole 18-byte packs after an optional 4-byte header";
        return std::nullopt;
    }
    // libcdio 2.1 takes a first byte above 0x80 for a header, which it then cuts from the end, not
    // the start: four bytes of padding give it back its last pack.
    const bool padded = static_cast<uint8_t>(packs->front()) > 0x80;
    if (packs->size() + (padded ? kCdTextHeaderBytes : 0) > kMaxCdTextBytes) {
        why = "its packs are larger than " + std::to_string(kMaxCdTextBytes - (padded ? kCdTextHeaderBytes : 0)) + " bytes";
        return std::nullopt;
    }
    RenumberPacks(*packs, firstTrack);
    if (padded)
        packs->append(kCdTextHeaderBytes, '\0');
    return packs;
}

} // namespace sound
