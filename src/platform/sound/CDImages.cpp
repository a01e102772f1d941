// Image drives: each CUE sheet is read by our own reader, and libcdio opens a private copy of it.
// The copies live in a folder of this program's own, in a folder that belongs to the user and
// that no one else can write. The program holds that folder and each checked BIN by descriptor:
// libcdio reaches a copy through /proc/self/fd, and a copy's BIN is a link to the descriptor of
// the BIN that was checked, so nothing checked is opened again by a name someone could change. A
// sheet is read again only when it or one of its files changed or its copy lost a file, so a
// refused sheet costs a few stat calls a poll; its copy goes when its drive goes.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <utility>

#include "platform/files/ReplaceFile.h"
#include "platform/sound/CDInternal.h"
#include "platform/sound/CueSheet.h"
#include "platform/trace/Trace.h"

namespace sound {
namespace {

using Clock = std::chrono::steady_clock;

std::string ThroughDescriptor(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

struct PreparedImage {
    std::string sheet;                                      // as the drive list names it
    std::vector<std::pair<std::string, FileStamp>> watched; // the sheet and the files it looked at
    std::string libraryCue;                                 // the copy libcdio opens; "" when refused
    std::string refusal;
    std::string pastBinEnd;
    std::vector<std::string> said;      // what the trace was told of the last reading
    std::vector<std::string> copyFiles; // the copy's names in the copies' folder
    FileDescriptor bin;                 // what the copy's BIN links to
    std::optional<Clock::time_point> retryAt; // when a copy that could not be written is tried again
};

bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "sonorel-cd-<pid>-<6 letters or digits>", as the copies' folders are named.
bool IsCopyFolderName(std::string_view name)
{
    constexpr std::string_view kPrefix = "sonorel-cd-";
    if (name.substr(0, kPrefix.size()) != kPrefix)
        return false;
    name.remove_prefix(kPrefix.size());
    const size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash > 10 || !AllDigits(name.substr(0, dash)))
        return false;
    const std::string_view suffix = name.substr(dash + 1);
    return suffix.size() == 6 &&
           std::all_of(suffix.begin(), suffix.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// "<n>.cue", "<n>.bin" or "<n>.cdt": the names a copy is written under.
bool IsCopyFileName(std::string_view name)
{
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos || !AllDigits(name.substr(0, dot)))
        return false;
    const std::string_view kind = name.substr(dot);
    return kind == ".cue" || kind == ".bin" || kind == ".cdt";
}

bool IsCopyFolder(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 07777) == 0700;
}

// Hands each name in the folder of `fd` to `take` until it returns false; false when `take` did,
// or the folder cannot be listed.
template <class Take>
bool ForEachName(int fd, Take take)
{
    DIR* listing = fdopendir(dup(fd));
    if (!listing)
        return false;
    rewinddir(listing); // the duplicate shares the descriptor's place in the listing
    bool going = true;
    while (const dirent* entry = going ? readdir(listing) : nullptr) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            going = take(std::string(name));
    }
    closedir(listing);
    return going;
}

// A folder that a program which ended without cleaning up left in `parent` goes, when it is named
// as ours, belongs to the user, has mode 0700, its lock can be taken (no live program holds it,
// in any pid namespace) and it holds nothing but names a copy is written under. Anything else
// found leaves it as it is; nothing is removed recursively.
void RemoveIfEnded(int parent, const std::string& name)
{
    FileDescriptor folder(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    std::vector<std::string> files;
    if (!folder || fstat(folder.Get(), &info) != 0 || !IsCopyFolder(info) || flock(folder.Get(), LOCK_EX | LOCK_NB) != 0 ||
        !ForEachName(folder.Get(), [&files](const std::string& file) {
            files.push_back(file);
            return IsCopyFileName(file);
        }))
        return;
    for (const std::string& file : files)
        unlinkat(folder.Get(), file.c_str(), 0);
    unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

void SweepEndedCopies(int parent)
{
    std::vector<std::string> folders;
    ForEachName(parent, [&folders](const std::string& name) {
        if (IsCopyFolderName(name))
            folders.push_back(name);
        return true;
    });
    for (const std::string& name : folders)
        RemoveIfEnded(parent, name);
}

// The folder at `path` when it belongs to the user and others cannot write to it.
FileDescriptor OpenPrivateFolder(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return {};
    FileDescriptor folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!folder || fstat(folder.Get(), &info) != 0 || info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return {};
    return folder;
}

std::string CacheFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return cache;
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? std::string(home) + "/.cache" : "";
}

// Where the copies' folder is made: the user's runtime folder when it is theirs and no one else
// can write to it, else their cache folder (made when missing) on the same terms. Never a folder
// such as /tmp, where others could take names over.
FileDescriptor OpenParentFolder(std::string& why)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (FileDescriptor folder = OpenPrivateFolder(runtime ? runtime : ""))
        return folder;
    const std::string cache = CacheFolder();
    if (!cache.empty())
        mkdir(cache.c_str(), 0700);
    FileDescriptor folder = OpenPrivateFolder(cache);
    if (!folder)
        why = "neither XDG_RUNTIME_DIR nor the cache folder " + cache + " is a folder of the user's that others cannot write to";
    return folder;
}

std::string RandomLettersAndDigits(size_t count)
{
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += kAlphabet[random() % kAlphabet.size()];
    return text;
}

// The copies' folder: "sonorel-cd-<pid>-<random>", mode 0700, made once and held by its descriptor
// with a lock on it for as long as the program runs. A folder that something renames there later
// is never used: every copy is written, read and removed through the descriptor. The first making
// sweeps up what ended programs left.
class CopyFolder {
public:
    // The folder, made when there is none or something removed it; -1, with `why`, when none can be.
    int Fd(std::string& why)
    {
        struct stat info {};
        if (folder_ && fstat(folder_.Get(), &info) == 0 && info.st_nlink > 0)
            return folder_.Get();
        why = Make();
        return why.empty() ? folder_.Get() : -1;
    }

    int Held() const { return folder_.Get(); }

    // Removes the folder (empty by then) when it is still where it was made.
    void Remove()
    {
        struct stat held {}, named {};
        if (folder_ && fstat(folder_.Get(), &held) == 0 &&
            fstatat(parent_.Get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            unlinkat(parent_.Get(), name_.c_str(), AT_REMOVEDIR);
    }

private:
    std::string Make()
    {
        std::string why;
        FileDescriptor parent = OpenParentFolder(why);
        if (!parent)
            return why;
        if (!std::exchange(swept_, true))
            SweepEndedCopies(parent.Get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = "sonorel-cd-" + std::to_string(getpid()) + "-" + RandomLettersAndDigits(6);
            if (mkdirat(parent.Get(), name.c_str(), 0700) != 0) {
                if (errno == EEXIST)
                    continue;
                return std::strerror(errno);
            }
            FileDescriptor folder(openat(parent.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat info {};
            // Another program's sweep may take a folder before it is locked: another one is made.
            if (!folder || flock(folder.Get(), LOCK_EX | LOCK_NB) != 0 || fstat(folder.Get(), &info) != 0 || info.st_nlink == 0)
                continue;
            if (!IsCopyFolder(info))
                return "the folder made for it is not the user's own of mode 0700";
            parent_ = std::move(parent);
            folder_ = std::move(folder);
            name_ = name;
            return "";
        }
        return "no free name for its folder";
    }

    FileDescriptor parent_;
    FileDescriptor folder_;
    std::string name_;
    bool swept_ = false;
};

bool WriteNewFile(int folder, const std::string& name, const std::string& bytes)
{
    FileDescriptor file(openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file)
        return false;
    const int error = WriteAll(file.Get(), bytes.data(), bytes.size());
    file.Reset();
    errno = error;
    return error == 0;
}

class ImageCopies {
public:
    ImageCopies() = default;
    ImageCopies(const ImageCopies&) = delete;
    ImageCopies& operator=(const ImageCopies&) = delete;
    ~ImageCopies()
    {
        if (getpid() != owner_)
            return; // a child that forked and ended: the copies are its parent's
        for (PreparedImage& image : images_)
            RemoveCopy(image);
        folder_.Remove();
    }

    // The image of `sheet`, prepared again when it or its files changed since.
    const PreparedImage& Prepared(const std::string& sheet)
    {
        for (PreparedImage& image : images_)
            if (image.sheet == sheet) {
                if (!Current(image))
                    Prepare(image);
                return image;
            }
        images_.emplace_back().sheet = sheet;
        Prepare(images_.back());
        return images_.back();
    }

    void Keep(const std::vector<std::string>& sheets)
    {
        for (auto it = images_.begin(); it != images_.end();) {
            if (std::find(sheets.begin(), sheets.end(), it->sheet) != sheets.end()) {
                ++it;
                continue;
            }
            RemoveCopy(*it);
            it = images_.erase(it);
        }
    }

private:
    // Whether the last reading of the image holds: none of its files changed, and its copy still
    // has every file, or the pause after a copy that could not be written has not passed yet.
    bool Current(const PreparedImage& image) const
    {
        for (const auto& [path, stamp] : image.watched)
            if (FileStamp::Of(path) != stamp)
                return false;
        if (image.retryAt)
            return Clock::now() < *image.retryAt;
        return std::all_of(image.copyFiles.begin(), image.copyFiles.end(), [this](const std::string& name) {
            struct stat info {};
            return fstatat(folder_.Held(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        });
    }

    // The names go before the BIN's descriptor closes, so that no link leads to a descriptor that
    // another file may take over.
    void RemoveCopy(PreparedImage& image)
    {
        for (const std::string& name : image.copyFiles)
            unlinkat(folder_.Held(), name.c_str(), 0);
        image.copyFiles.clear();
        image.libraryCue.clear();
        image.bin.Reset();
    }

    void Prepare(PreparedImage& image)
    {
        RemoveCopy(image);
        const std::string refusedBefore = std::exchange(image.refusal, "");
        image.pastBinEnd.clear();
        image.retryAt.reset();
        // Stamped before it is read: a change while it is read is seen at the next look.
        image.watched = {{image.sheet, FileStamp::Of(image.sheet)}};
        CueSheet sheet;
        std::string why;
        const bool read = ReadCueSheet(image.sheet, sheet, why);
        image.watched.insert(image.watched.end(), sheet.files.begin(), sheet.files.end());
        if (!read)
            return Refuse(image, why, refusedBefore);
        image.pastBinEnd = sheet.pastBinEnd;
        std::string cdText;
        std::vector<std::string> said;
        if (!sheet.namedBin.empty())
            said.push_back("its FILE " + sheet.namedBin + " does not exist; " + sheet.bin + " is read");
        said.insert(said.end(), sheet.leftOut.begin(), sheet.leftOut.end());
        if (!sheet.pastBinEnd.empty())
            said.push_back(sheet.pastBinEnd);
        if (!sheet.cdTextFile.empty()) {
            if (std::optional<std::string> packs = ReadCdTextPacks(sheet.cdTextFile, sheet.tracks.front().number, why))
                cdText = std::move(*packs);
            else
                said.push_back("its CD-TEXT file " + sheet.cdTextFile + " is left out: " + why);
        }
        SayOnce(image, std::move(said));
        why = WriteCopy(image, sheet, cdText);
        if (why.empty())
            return;
        RemoveCopy(image); // what was written of it: its BIN's link leads to a descriptor that closes now
        image.retryAt = Clock::now() + kCopyRetryPause;
        Refuse(image, "its copy for the CD library cannot be written: " + why, refusedBefore);
    }

    // What a reading found is traced once, not at every reading that finds it again.
    static void SayOnce(PreparedImage& image, std::vector<std::string> said)
    {
        if (said == image.said)
            return;
        for (const std::string& line : said)
            trace("CD image " + image.sheet + ": " + line);
        image.said = std::move(said);
    }

    static void Refuse(PreparedImage& image, const std::string& why, const std::string& refusedBefore)
    {
        image.refusal = why;
        if (why != refusedBefore)
            trace("CD image " + image.sheet + " cannot be read: " + why);
    }

    // Writes <n>.cue naming <n>.bin, a link to the BIN's descriptor, and <n>.cdt when there is
    // CD-TEXT; "" or why not. Each copy has names of its own, so libcdio never opens one that is
    // half written.
    std::string WriteCopy(PreparedImage& image, CueSheet& sheet, const std::string& cdText)
    {
        std::string why;
        const int folder = folder_.Fd(why);
        if (folder < 0)
            return why;
        const std::string name = std::to_string(++copies_);
        image.copyFiles = {name + ".bin"};
        if (symlinkat(ThroughDescriptor(sheet.binFile.Get()).c_str(), folder, (name + ".bin").c_str()) != 0)
            return std::strerror(errno);
        if (!cdText.empty()) {
            image.copyFiles.push_back(name + ".cdt");
            if (!WriteNewFile(folder, name + ".cdt", cdText))
                return std::strerror(errno);
        }
        image.copyFiles.push_back(name + ".cue");
        if (!WriteNewFile(folder, name + ".cue", LibraryCueSheet(sheet, name + ".bin", cdText.empty() ? "" : name + ".cdt")))
            return std::strerror(errno);
        image.bin = std::move(sheet.binFile);
        image.libraryCue = ThroughDescriptor(folder) + "/" + name + ".cue";
        return "";
    }

    std::vector<PreparedImage> images_;
    CopyFolder folder_;
    int copies_ = 0;
    const pid_t owner_ = getpid();
};

std::mutex copiesMutex;

ImageCopies& Copies()
{
    static ImageCopies copies; // removes what is left of the copies when the program ends
    return copies;
}

} // namespace

CdIo_t* OpenImage(const std::string& sheet)
{
    std::lock_guard<std::mutex> lock(copiesMutex);
    const PreparedImage& image = Copies().Prepared(sheet);
    // Under the lock, so that no change of the image closes the BIN's descriptor while libcdio
    // opens it through the copy's link.
    return image.libraryCue.empty() ? nullptr : cdio_open_cue(image.libraryCue.c_str());
}

std::string ImageRefusal(const std::string& sheet)
{
    std::lock_guard<std::mutex> lock(copiesMutex);
    return Copies().Prepared(sheet).refusal;
}

std::string ImageTrackPastTheBin(const std::string& sheet)
{
    std::lock_guard<std::mutex> lock(copiesMutex);
    return Copies().Prepared(sheet).pastBinEnd;
}

void KeepImageCopies(const std::vector<std::string>& sheets)
{
    std::lock_guard<std::mutex> lock(copiesMutex);
    Copies().Keep(sheets);
}

} // namespace sound
