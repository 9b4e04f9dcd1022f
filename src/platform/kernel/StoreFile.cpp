#include "platform/kernel/StoreFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::store {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now, for the callers that must see close's error.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void lockFile(int fd, int operation) {
    while (flock(fd, operation) != 0 && errno == EINTR) {
    }
}

void readUnlocked(const std::string& path, Snapshot& out, struct stat& st) {
    // Non-blocking so that a FIFO planted at the path cannot hang us; it is refused below.
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0) {
        out.error = errno;
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        out.error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return;
    }
    out.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (static_cast<std::uint64_t>(st.st_size) > maxFileSize) {
        out.error = EFBIG;
        return;
    }
    out.bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t used = 0;
    for (;;) {
        if (used == out.bytes.size()) {
            // The file may have grown since fstat; read on, but never past the limit.
            if (used > maxFileSize) {
                out.bytes.clear();
                out.error = EFBIG;
                return;
            }
            out.bytes.resize(used + 4096);
        }
        const ssize_t n = ::read(fd.get(), out.bytes.data() + used, out.bytes.size() - used);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            out.bytes.clear();
            out.error = errno;
            return;
        }
        if (n == 0) {
            break;
        }
        used += static_cast<std::size_t>(n);
    }
    out.bytes.resize(used);
}

int makeFolders(const std::string& folder) {
    for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos < folder.size() && folder[pos] != '/') {
            continue;
        }
        const std::string prefix = folder.substr(0, pos);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
            return errno;
        }
    }
    return 0;
}

// A descriptor for "<path>.lock", or -errno.
int openLock(const std::string& path) {
    const std::string name = path + ".lock";
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
        return fd;
    }
    // A lock file someone else created may still be locked through a read-only descriptor.
    const int first = errno;
    const int readOnly = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    return readOnly >= 0 ? readOnly : -first;
}

int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// Writes the temporary file beside the target. Only the holder of the lock writes it, so a file
// left by a writer that died is removed first; O_EXCL then refuses anything planted meanwhile.
int writeTemporary(const std::string& temporary, const std::string& bytes,
                   const struct stat* replaced) {
    if (unlink(temporary.c_str()) != 0 && errno != ENOENT) {
        return errno;
    }
    Fd fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (fd.get() < 0) {
        return errno;
    }
    if (replaced) {
        if (fchown(fd.get(), replaced->st_uid, replaced->st_gid) != 0) {
            // Only root may give a file away; the permissions below are kept all the same.
        }
        fchmod(fd.get(), replaced->st_mode & 07777);
    }
    int error = writeAll(fd.get(), bytes);
    if (!error && fsync(fd.get()) != 0) {
        error = errno;
    }
    if (fd.close() != 0 && !error) {
        error = errno;
    }
    if (error) {
        unlink(temporary.c_str());
    }
    return error;
}

} // namespace

Snapshot read(const std::string& path) {
    Snapshot out;
    struct stat st {};
    // Writers rename a whole new file into place, so the lock only keeps us from reading while
    // one is busy; without a lock file (or the right to open it) the read is still whole.
    Fd lock(open((path + ".lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (lock.get() >= 0) {
        lockFile(lock.get(), LOCK_SH);
    }
    readUnlocked(path, out, st);
    return out;
}

int update(const std::string& path, const Edit& edit, bool createFolders) {
    const std::string folder = folderOf(path);
    if (createFolders) {
        if (const int error = makeFolders(folder)) {
            return error;
        }
    }
    Fd lock(openLock(path));
    if (lock.get() < 0) {
        return -lock.get();
    }
    lockFile(lock.get(), LOCK_EX);

    Snapshot current;
    struct stat st {};
    readUnlocked(path, current, st);
    if (current.error && current.error != ENOENT) {
        return current.error;
    }
    // rename() needs only the folder's permission; a file we may not write stays unwritten.
    if (current.error == 0 && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        return errno;
    }
    const std::optional<std::string> next = edit(current);
    if (!next) {
        return 0;
    }
    if (next->size() > maxFileSize) {
        return EFBIG; // written, it could never be read again
    }
    const std::string temporary = folder + "/." + baseName(path) + ".tmp";
    if (const int error = writeTemporary(temporary, *next, current.error == 0 ? &st : nullptr)) {
        return error;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        return error;
    }
    // Make the rename itself durable; the new content is in place either way.
    Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        fsync(dir.get());
    }
    return 0;
}

DecodedText decode(std::string_view bytes, Encoding fallback) {
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        String text;
        text.reserve(bytes.size() / 2);
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        return {std::move(text), Encoding::utf16le};
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return {text::fromUtf8(bytes.substr(3)), Encoding::utf8Bom};
    }
    String text = text::fromUtf8(bytes);
    // Broken UTF-8 shows as U+FFFD; only a text that has one needs the slower check.
    if (fallback == Encoding::utf8 || text.find(u'\uFFFD') == String::npos ||
        text::toUtf8(text) == bytes) {
        return {std::move(text), Encoding::utf8};
    }
    return {text::fromCodePage(bytes), Encoding::ansi};
}

std::string encode(std::u16string_view text, Encoding encoding) {
    switch (encoding) {
    case Encoding::utf8Bom:
        return "\xEF\xBB\xBF" + text::toUtf8(text);
    case Encoding::utf16le: {
        std::string out = "\xFF\xFE";
        out.reserve(2 + text.size() * 2);
        for (char16_t c : text) {
            out += static_cast<char>(c & 0xFF);
            out += static_cast<char>(c >> 8);
        }
        return out;
    }
    case Encoding::ansi:
        return text::toCodePage(text);
    case Encoding::utf8:
        break;
    }
    return text::toUtf8(text);
}

std::vector<std::u16string_view> splitLines(std::u16string_view text) {
    std::vector<std::u16string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(u'\n', start);
        if (end == std::u16string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace platform::store
