// Files written beside their names and put in place whole.
//
// Linux makes a file without a name with O_TMPFILE: nothing at all is left if
// the program is killed before the file is complete.  Once the file is
// complete it gets a hidden name beside the real one (linked through
// /proc/self/fd) and is renamed over the real one, which replaces a file or a
// symbolic link of that name in one step.  A file system without O_TMPFILE
// gets the hidden name at once instead.
#include "pc/newfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t PATH_CAP = 4096;

struct pending_file {
    int fd;      // the file's descriptor while a stream holds it
    bool named;  // hidden_name exists on disk
    char hidden_name[PATH_CAP];
};
pending_file pending = {-1, false, {}};

// The folder part of name ("." when it has none), into dir.
bool folder_of(const char* name, char* dir, size_t cap)
{
    const char* slash = strrchr(name, '/');
    if (!slash) {
        snprintf(dir, cap, ".");
        return true;
    }
    size_t n = slash == name ? 1 : (size_t)(slash - name);
    if (n + 1 > cap) return false;
    memcpy(dir, name, n);
    dir[n] = '\0';
    return true;
}

// The hidden name beside name: ".", the file-name part, "." and six
// characters that mkostemp or the caller fills in.
bool hidden_beside(const char* name, char* out, size_t cap)
{
    const char* slash = strrchr(name, '/');
    const char* base = slash ? slash + 1 : name;
    int n = snprintf(out, cap, "%.*s.%s.XXXXXX", (int)(base - name), name, base);
    return n > 0 && (size_t)n < cap;
}

// May name be replaced by a new file?  Nothing there, a symbolic link (it is
// replaced, not followed) or a file we may write: yes.  Opening without O_CREAT
// and with O_NONBLOCK creates nothing and never waits on a FIFO.
int replaceable(const char* name)
{
    int fd = open(name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st;
        bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        close(fd);
        return regular ? 0 : EISDIR;  // a device or FIFO is no file to replace
    }
    if (errno == ENOENT || errno == ELOOP) return 0;
    return errno;
}

// A permissions mode as creat(2) would give a new file: 0666 less the umask.
mode_t new_file_mode()
{
    mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

void forget()
{
    if (pending.named) unlink(pending.hidden_name);
    pending.fd = -1;
    pending.named = false;
}

}  // namespace

FILE* newfile_open(const char* name)
{
    if (int err = replaceable(name)) {
        errno = err;
        return nullptr;
    }
    char dir[PATH_CAP];
    if (!folder_of(name, dir, sizeof dir) ||
        !hidden_beside(name, pending.hidden_name, sizeof pending.hidden_name)) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    pending.named = false;
    int fd = open(dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, new_file_mode());
    if (fd < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return nullptr;
        fd = mkostemp(pending.hidden_name, O_CLOEXEC);
        if (fd < 0) return nullptr;
        pending.named = true;
        fchmod(fd, new_file_mode());
    }
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        int err = errno;
        close(fd);
        forget();
        errno = err;
        return nullptr;
    }
    pending.fd = fd;
    return f;
}

int newfile_commit(FILE* f, const char* name)
{
    int err = 0;
    errno = 0;
    if (fflush(f) != 0 || ferror(f)) err = errno ? errno : EIO;
    if (!err && !pending.named) {
        // The nameless file gets its hidden name now, while it is still open.
        char proc[64];
        snprintf(proc, sizeof proc, "/proc/self/fd/%d", pending.fd);
        for (int attempt = 0; attempt < 100 && !pending.named; attempt++) {
            size_t len = strlen(pending.hidden_name);
            unsigned tag = (unsigned)(getpid() * 31 + attempt * 7919) % 1000000u;
            for (int k = 0; k < 6; k++, tag /= 10)
                pending.hidden_name[len - 1 - k] = (char)('0' + tag % 10);
            if (linkat(AT_FDCWD, proc, AT_FDCWD, pending.hidden_name, AT_SYMLINK_FOLLOW) == 0)
                pending.named = true;
            else if (errno != EEXIST)
                break;
            else
                memcpy(pending.hidden_name + len - 6, "XXXXXX", 6);
        }
        if (!pending.named) err = errno;
    }
    if (fclose(f) != 0 && !err) err = errno;
    if (!err && rename(pending.hidden_name, name) != 0) err = errno;
    if (!err) pending.named = false;  // it has its real name now
    forget();
    return err;
}

void newfile_discard(FILE* f)
{
    fclose(f);
    forget();
}
