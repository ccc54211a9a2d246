// Files written for the user. Each is written whole beside its path and then put in its place: an existing file or
// link of that name is replaced, never written through or truncated in place, and a file that is being read (an
// archive, its companion, a stream file) is never replaced. A write that fails or is killed leaves the earlier file
// as it was, or no file where there was none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Stream.h"

class Frontend;

// A set of files by identity (device and inode), so that other spellings of a name and links count as the file.
class TFileIds {
public:
    TFileIds() = default;
    // A set that also holds everything `more` holds (null: nothing more).
    explicit TFileIds(const TFileIds* more) : more_(more) {}

    // Adds the file at path, links followed; a path that does not exist adds nothing.
    void Add(const std::filesystem::path& path);
    // Adds the open file.
    void Add(const TFileStream& file);
    // The file at path (links followed) is one of the set.
    bool Contains(const std::filesystem::path& path) const;
    void Clear() { ids_.clear(); }

private:
    bool Holds(uint64_t device, uint64_t inode) const;
    std::vector<std::pair<uint64_t, uint64_t>> ids_;
    const TFileIds* more_ = nullptr;
};

// The message for an output skipped because it would replace one of the files it is made from.
std::string WouldReplaceSourceText(const std::string& path);
// The same as a line of the analyzer's log.
void LogWouldReplace(Frontend& ui, const std::string& path);

// A file that takes the place of `path` as a whole once it is finished. It is written as a file without a name in
// the same folder (or, where the file system has none, under a fresh hidden name created exclusively), and Commit
// names it: a new file gets `path` itself, an existing file or link of that name is replaced by a rename (a link
// is never written through). A regular file it replaces passes its permission bits on from the start. Until the
// commit `path` is untouched; a file that is not committed is removed (a killed write leaves none), and nothing
// else ever is.
class TReplacingFile {
public:
    // Raises EStreamError when the new file cannot be made (the folder is missing and not to be made, say).
    explicit TReplacingFile(const std::filesystem::path& path, unsigned mode = 0666, bool makeFolders = false);
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    TFileStream& Stream() { return *file_; }
    // Closes the file (written through to the disk first with `sync`) and puts it in the path's place. Raises
    // EStreamError, the new file removed, when either fails.
    void Commit(bool sync = false);

    // False: every file is made under a hidden name, as where the file system has no files without a name.
    static bool UnnamedFiles;

private:
    void Discard();
    // Gives the unnamed file the name `name`: 0, or the error.
    int Link(const std::filesystem::path& name);
    std::filesystem::path path_;
    std::filesystem::path temp_; // the new file's hidden name, while it has one
    std::unique_ptr<TFileStream> file_;
    int fd_ = -1; // the new file, open until it is committed or removed
    uint64_t device_ = 0, inode_ = 0; // of the new file, so that only it is ever removed
    bool replaces_ = false; // something had the path's name when the file was made
};

// Every file written for the user: a TReplacingFile for path (with its missing folders when `makeFolders` is
// set), `write` on it, then Commit. False: refused, nothing written, the path names one of `keep` (a file the
// output is made from). Errors of `write` and of the commit are raised, the new file removed and the earlier file
// of that name, if any, as it was.
template <typename Write>
bool WriteOutputFile(const std::filesystem::path& path, const TFileIds& keep, Write&& write, bool makeFolders = false)
{
    if (keep.Contains(path))
        return false;
    TReplacingFile file(path, 0666, makeFolders);
    write(file.Stream());
    file.Commit();
    return true;
}
