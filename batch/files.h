// terravel-batch's files: the input it reads and the output it writes. The
// output is written to a temporary file beside it and renamed when the run
// succeeds, so a failed or interrupted run leaves the old file as it was.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "table.h"

namespace batch {

// An input or output failure: the message says which file and why.
struct IoError {
    std::string message;
    bool quiet = false;  // the reader of the output went away (a closed pipe)
};

inline char gTemporary[4096];  // for the signal handler

extern "C" inline void removeTemporaryAndDie(int signal) {
    if (gTemporary[0] != '\0')
        unlink(gTemporary);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// The signals that end a run remove the temporary output file first.
inline void removeTemporaryOnSignals() {
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        signal(s, removeTemporaryAndDie);
}

// The output: a file, or standard output for "-".
class Output {
public:
    explicit Output(const std::string& path) : path_(path) {
        if (path_ == "-")
            return;
        struct stat old{};
        const bool exists = stat(path_.c_str(), &old) == 0;
        if (exists && !S_ISREG(old.st_mode)) {
            // A device or a pipe is written as it is: there is no file to keep.
            fd_ = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd_ < 0)
                throw IoError{"cannot write '" + path_ + "': " + std::strerror(errno)};
            return;
        }
        // Through a symbolic link, the file it points to is the one replaced.
        std::string target = path_;
        if (exists) {
            if (char* resolved = realpath(path_.c_str(), nullptr)) {
                target = resolved;
                std::free(resolved);
            }
        }
        const std::size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        std::string temporary = folder + "/." + name + ".XXXXXX";
        if (temporary.size() >= sizeof gTemporary)
            throw IoError{"cannot write '" + path_ + "': the path is too long"};
        // mkstemp writes the name into the buffer the signal handler reads
        // before it creates the file, so a signal at any moment from here on
        // finds the file's name.
        std::memcpy(gTemporary, temporary.c_str(), temporary.size() + 1);
        fd_ = mkstemp(gTemporary);
        if (fd_ < 0) {
            gTemporary[0] = '\0';
            throw IoError{"cannot write '" + path_ + "': " + std::strerror(errno)};
        }
        temporary_ = gTemporary;
        final_ = target;
        // The new file gets the mode the old one had, or that of a new file.
        mode_t mode;
        if (exists) {
            mode = old.st_mode & 07777;
        } else {
            const mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        fchmod(fd_, mode);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output() { discard(); }

    void write(std::string_view data) {
        const char* p = data.data();
        std::size_t left = data.size();
        while (left > 0) {
            const ssize_t n = ::write(fd_, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw IoError{"cannot write " + where() + ": " + std::strerror(errno),
                              errno == EPIPE};
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }

    // Makes the output final: the temporary file takes the output's name.
    void commit() {
        if (temporary_.empty())
            return;
        if (close(fd_) != 0) {
            fd_ = -1;
            throw IoError{"cannot write " + where() + ": " + std::strerror(errno)};
        }
        fd_ = -1;
        if (rename(temporary_.c_str(), final_.c_str()) != 0)
            throw IoError{"cannot write " + where() + ": " + std::strerror(errno)};
        temporary_.clear();
        gTemporary[0] = '\0';
    }

    // A failed run: the temporary file goes, the output's old file stays.
    void discard() {
        if (temporary_.empty())
            return;
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        unlink(temporary_.c_str());
        temporary_.clear();
        gTemporary[0] = '\0';
    }

private:
    std::string where() const { return path_ == "-" ? "standard output" : "'" + path_ + "'"; }

    std::string path_;
    std::string final_;      // the file the temporary one replaces
    std::string temporary_;
    int fd_ = STDOUT_FILENO;
};

// The input: a file, or standard input for "-".
class Input {
public:
    explicit Input(const std::string& path) : path_(path) {
        if (path_ != "-") {
            fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0)
                throw IoError{"cannot read " + inputDescription(path_) + ": " + std::strerror(errno)};
        }
        struct stat info{};
        if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode))
            size_ = static_cast<std::uint64_t>(info.st_size);
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input() {
        if (fd_ != STDIN_FILENO)
            close(fd_);
    }

    std::size_t read(char* data, std::size_t size) {
        for (;;) {
            const ssize_t n = ::read(fd_, data, size);
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR)
                throw IoError{"cannot read " + inputDescription(path_) + ": " + std::strerror(errno)};
        }
    }

    // The input's size in bytes where it is known (a regular file).
    std::optional<std::uint64_t> size() const { return size_; }

private:
    std::string path_;
    int fd_ = STDIN_FILENO;
    std::optional<std::uint64_t> size_;
};

}  // namespace batch
