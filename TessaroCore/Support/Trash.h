#pragma once

#include <filesystem>

namespace tessaro {

// Where files and folders go that the user may still want back. The core moves things there through
// this interface, so tests can hand in a trash of their own.
class Trash {
public:
    virtual ~Trash() = default;

    // Moves the file or folder `item` into the trash and returns where it now lies; on failure `item`
    // stays where it was.
    virtual std::filesystem::path moveToTrash(const std::filesystem::path& item) = 0;
};

// The trash of the freedesktop.org desktops: an item goes to "<folder>/files/<name>" and is described by
// "<folder>/info/<name>.trashinfo" (its original absolute path, percent-encoded, and the local time of
// deletion), where <name> is the item's name, or "<item name>.2", ".3" … when that is taken. The item is
// renamed, never copied: one on another volume than the trash is refused with FileError EXDEV.
class FreedesktopTrash : public Trash {
public:
    // The trash folder itself (the one holding "files" and "info"); missing folders are created 0700.
    explicit FreedesktopTrash(std::filesystem::path folder);

    // The user's home trash: "$XDG_DATA_HOME/Trash" when that variable holds an absolute path, else
    // "$HOME/.local/share/Trash"; FileError ENOENT when neither variable gives an absolute path.
    static FreedesktopTrash home();

    const std::filesystem::path& folder() const noexcept { return folder_; }

    // Errors are FileError: the item missing, EXDEV across volumes, EEXIST when no free name is found,
    // or the failed call's errno.
    std::filesystem::path moveToTrash(const std::filesystem::path& item) override;

    // The "Path=" value of a trash info file: the absolute path with every byte outside the unreserved
    // characters of URLs and "/" written as "%XX".
    static std::string encodedPath(const std::filesystem::path& absolutePath);

private:
    std::filesystem::path folder_;
};

} // namespace tessaro
