// Files written beside their names and put in place whole.
//
// Linux makes a file without a name with O_TMPFILE: nothing at all is left if
// the program is killed before the file is complete.  Once the file is
// complete it gets a hidden name beside the real one (linked through
// /proc/self/fd) and is renamed over the real one, which replaces a file or a
// symbolic link of that name in one step.  A file system without O_TMPFILE
// gets the hidden name at once instead.  A hidden name keeps to the longest
// name a folder takes (255 bytes): a long file-name part is cut for it.
//
// A name the user gave that is a symbolic link is followed, link by link, to
// the name it ends at, which is the one replaced.  Where that name is no
// longer the file the link leads to (a descriptor's entry in /proc, such as
// /dev/stdout for a file that was deleted), the file is written directly.
//
// A set is put in place in three rounds: every new file gets its hidden name;
// every name that holds a file gets a second name for that file (a hard link,
// or the file moved aside where links cannot be made); then the new files are
// renamed over the names.  A rename that fails sends the old files back under
// their names from their second names.  The ending signals wait meanwhile, so
// that a Ctrl+C or a SIGTERM finds the set whole, old or new.
#include "pc/newfile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

int32_t fail_commit_at = -1;
int32_t commits_tried = 0;  // renames into place, for the fault above
bool named_only = false;    // for tests: as on a file system without unnamed files

// The files that have their hidden names while they are written (a file
// system without unnamed files): an ending signal removes them before it
// ends the program.  Its handler is placed at the first of them, where
// nobody else handles the signal.
enum : int { NAMED_MAX = 256 };
newfile_rec* volatile named[NAMED_MAX];
bool handlers_placed = false;
const int ENDING_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void on_ending_signal(int sig)
{
    for (newfile_rec* nf : named)
        if (nf != nullptr && nf->hidden[0] != '\0') unlink(nf->hidden);
    struct sigaction dfl;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

void remember_named(newfile_rec* nf)
{
    if (!handlers_placed) {
        handlers_placed = true;
        for (int sig : ENDING_SIGNALS) {
            struct sigaction old;
            if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) ||
                old.sa_handler != SIG_DFL)
                continue;
            struct sigaction sa;
            memset(&sa, 0, sizeof sa);
            sa.sa_handler = on_ending_signal;
            sigemptyset(&sa.sa_mask);
            sa.sa_flags = SA_RESTART;
            sigaction(sig, &sa, nullptr);
        }
    }
    for (newfile_rec* volatile& slot : named) {
        if (slot == nullptr) {
            slot = nf;
            return;
        }
    }
}

// The record's file is in place or gone.
void done(newfile_rec* nf)
{
    for (newfile_rec* volatile& slot : named)
        if (slot == nf) slot = nullptr;
    nf->state = NEWFILE_NONE;
}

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

// Six characters nobody can guess, for a hidden name.
void random_tag(char* six)
{
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t v = 0;
    if (getrandom(&v, sizeof v, GRND_NONBLOCK) != (ssize_t)sizeof v) {
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        v = (uint64_t)ts.tv_nsec * 0x9E3779B97F4A7C15ull ^ (uint64_t)getpid() << 32 ^
            (uint64_t)ts.tv_sec;
    }
    for (int k = 0; k < 6; k++, v /= 36) six[k] = digits[v % 36];
}

// The hidden name beside path: ".", the file-name part (cut so that the whole
// fits in a folder's longest name), "." and six characters (tag, or "XXXXXX"
// for mkostemp to fill in).
bool hidden_beside(const char* path, const char* tag, char* out, size_t cap)
{
    const char* slash = strrchr(path, '/');
    const char* base = slash ? slash + 1 : path;
    const int room = NAME_MAX - 8;  // the two dots and the tag
    int n = snprintf(out, cap, "%.*s.%.*s.%.6s", (int)(base - path), path, room, base, tag);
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
        return regular ? 0 : NEWFILE_ESPECIAL;
    }
    if (errno == ENOENT || errno == ELOOP) return 0;
    if (errno == ENXIO) return NEWFILE_ESPECIAL;  // a FIFO nobody reads, a socket
    return errno;
}

// The name the links from name end at, into out: a name that is not a link,
// or that nothing holds.  False with errno (ELOOP for a circle of links).
bool follow_links(const char* name, char* out, size_t cap)
{
    if (strlen(name) >= cap) {
        errno = ENAMETOOLONG;
        return false;
    }
    strcpy(out, name);
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(out, &st) != 0) return errno == ENOENT;
        if (!S_ISLNK(st.st_mode)) return true;
        char to[NEWFILE_PATH_SIZE];
        const ssize_t n = readlink(out, to, sizeof to - 1);
        if (n < 0) return false;
        to[n] = '\0';
        char next[NEWFILE_PATH_SIZE];
        const char* slash = strrchr(out, '/');
        const int dir_len = to[0] == '/' || !slash ? 0 : (int)(slash - out) + 1;
        const int len = snprintf(next, sizeof next, "%.*s%s", dir_len, out, to);
        if (len < 0 || (size_t)len >= cap) {
            errno = ENAMETOOLONG;
            return false;
        }
        strcpy(out, next);
    }
    errno = ELOOP;
    return false;
}

// Opens a special file (or what a descriptor's link leads to) for writing
// in place.
bool open_direct(newfile_rec* nf, const char* name, bool truncate)
{
    const int fd = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC | (truncate ? O_TRUNC : 0));
    if (fd < 0) return false;
    nf->fd = fd;
    nf->state = NEWFILE_DIRECT;
    return true;
}

// Where a name the user gave is to be written: into nf->target, or opened
// directly (nf->state NEWFILE_DIRECT).  False with errno for a folder.
bool place_of(newfile_rec* nf, const char* name)
{
    struct stat lst;
    const bool held = lstat(name, &lst) == 0;
    if (!held && errno != ENOENT) return false;
    if (!held || S_ISREG(lst.st_mode)) {
        if (strlen(name) >= sizeof nf->target) {
            errno = ENAMETOOLONG;
            return false;
        }
        strcpy(nf->target, name);
        return true;
    }
    if (S_ISDIR(lst.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (!S_ISLNK(lst.st_mode)) return open_direct(nf, name, false);
    // A link: where it leads, as the system opens it, and where its names end.
    struct stat st;
    const bool leads = stat(name, &st) == 0;
    if (!leads && errno != ENOENT) return false;
    if (leads && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (leads && !S_ISREG(st.st_mode)) return open_direct(nf, name, false);
    if (!follow_links(name, nf->target, sizeof nf->target)) return false;
    struct stat end;
    const bool there = lstat(nf->target, &end) == 0;
    if (leads && (!there || end.st_dev != st.st_dev || end.st_ino != st.st_ino)) {
        nf->target[0] = '\0';
        return open_direct(nf, name, true);
    }
    return true;
}

// A permissions mode as creat(2) would give a new file: 0666 less the umask.
mode_t new_file_mode()
{
    mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

// A file without a name gets its hidden name, under which it is renamed.
bool give_hidden_name(newfile_rec* nf)
{
    if (nf->state != NEWFILE_UNNAMED) return true;
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", nf->fd);
    for (int attempt = 0; attempt < 100; attempt++) {
        char tag[6];
        random_tag(tag);
        if (!hidden_beside(nf->target, tag, nf->hidden, sizeof nf->hidden)) {
            nf->hidden[0] = '\0';
            errno = ENAMETOOLONG;
            return false;
        }
        if (linkat(AT_FDCWD, proc, AT_FDCWD, nf->hidden, AT_SYMLINK_FOLLOW) == 0 ||
            linkat(nf->fd, "", AT_FDCWD, nf->hidden, AT_EMPTY_PATH) == 0) {
            nf->state = NEWFILE_HIDDEN;
            return true;
        }
        if (errno != EEXIST) break;
    }
    const int err = errno;
    nf->hidden[0] = '\0';
    errno = err;
    return false;
}

// Closes the descriptor of a complete file; false with errno when the last
// of its bytes could not be written.
bool close_file(newfile_rec* nf)
{
    const int fd = nf->fd;
    nf->fd = -1;
    return fd < 0 || close(fd) == 0;
}

// A second name beside target for the file that target holds, if any, so that
// it can be sent back; false with errno when it could not be made.
bool keep_old(newfile_rec* nf)
{
    nf->backup[0] = '\0';
    struct stat st;
    if (lstat(nf->target, &st) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;  // a folder is never replaced
        return false;
    }
    for (int attempt = 0; attempt < 100; attempt++) {
        char tag[6];
        random_tag(tag);
        if (!hidden_beside(nf->target, tag, nf->backup, sizeof nf->backup)) {
            nf->backup[0] = '\0';
            errno = ENAMETOOLONG;
            return false;
        }
        if (link(nf->target, nf->backup) == 0) return true;
        if (errno == EEXIST) continue;
        // No hard links here (or not for us): the old file moves aside.
        struct stat taken;
        if (lstat(nf->backup, &taken) == 0) continue;
        if (rename(nf->target, nf->backup) == 0) return true;
        break;
    }
    const int err = errno;
    nf->backup[0] = '\0';
    errno = err;
    return false;
}

// The old file back under its name (or no file, where there was none).
void send_back(newfile_rec* nf, bool renamed)
{
    if (nf->backup[0] != '\0') {
        rename(nf->backup, nf->target);
        unlink(nf->backup);  // still there when both names were one file
        nf->backup[0] = '\0';
    } else if (renamed) {
        unlink(nf->target);
    }
}

bool rename_into_place(newfile_rec* nf)
{
    const bool fault = commits_tried++ == fail_commit_at;
    if (fault) {
        errno = EIO;
        return false;
    }
    return rename(nf->hidden, nf->target) == 0;
}

void block_ending_signals(sigset_t* old)
{
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : ENDING_SIGNALS) sigaddset(&ending, sig);
    sigprocmask(SIG_BLOCK, &ending, old);
}

}  // namespace

void newfile_fail_commit_at(int32_t index)
{
    fail_commit_at = index;
    commits_tried = 0;
}

bool newfile_begin(newfile_rec* nf, const char* name, uint8_t links)
{
    nf->state = NEWFILE_NONE;
    nf->fd = -1;
    nf->target[0] = nf->hidden[0] = nf->backup[0] = '\0';
    if (links == NEWFILE_REPLACE_LINKS) {
        if (int err = replaceable(name)) {
            errno = err;
            return false;
        }
    }
    if (links == NEWFILE_FOLLOW_LINKS) {
        if (!place_of(nf, name)) return false;
        if (nf->state == NEWFILE_DIRECT) return true;
    } else if (strlen(name) < sizeof nf->target) {
        strcpy(nf->target, name);
    } else {
        errno = ENAMETOOLONG;
        return false;
    }
    char dir[NEWFILE_PATH_SIZE];
    if (!folder_of(nf->target, dir, sizeof dir)) {
        errno = ENAMETOOLONG;
        return false;
    }
    int fd = named_only ? -1 : open(dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        nf->fd = fd;
        nf->state = NEWFILE_UNNAMED;
        return true;
    }
    if (named_only) errno = EOPNOTSUPP;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    if (!hidden_beside(nf->target, "XXXXXX", nf->hidden, sizeof nf->hidden)) {
        nf->hidden[0] = '\0';
        errno = ENAMETOOLONG;
        return false;
    }
    fd = mkostemp(nf->hidden, O_CLOEXEC);
    if (fd < 0) {
        nf->hidden[0] = '\0';
        return false;
    }
    fchmod(fd, new_file_mode());
    nf->fd = fd;
    nf->state = NEWFILE_HIDDEN;
    remember_named(nf);
    return true;
}

bool newfile_begin_standard_output(newfile_rec* nf)
{
    nf->target[0] = nf->hidden[0] = nf->backup[0] = '\0';
    nf->fd = fcntl(1, F_DUPFD_CLOEXEC, 0);
    nf->state = nf->fd >= 0 ? NEWFILE_DIRECT : NEWFILE_NONE;
    return nf->fd >= 0;
}

FILE* newfile_stream(newfile_rec* nf)
{
    if (nf->state == NEWFILE_NONE) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = fcntl(nf->fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        const int err = errno;
        close(fd);
        errno = err;
    }
    return f;
}

bool newfile_write(newfile_rec* nf, const void* bytes, size_t n)
{
    if (nf->state == NEWFILE_NONE) {
        errno = EINVAL;
        return false;
    }
    const char* p = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t w = write(nf->fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = ENOSPC;
            return false;
        }
        p += w;
        n -= (size_t)w;
    }
    return true;
}

bool newfile_commit(newfile_rec* nf)
{
    int32_t failed = 0;
    newfile_rec* one[1] = {nf};
    return newfile_commit_all(one, 1, &failed);
}

bool newfile_commit_all(newfile_rec* const* files, int32_t count, int32_t* failed)
{
    for (int32_t i = 0; i < count; i++) {
        if (files[i]->state == NEWFILE_NONE) {
            for (int32_t j = 0; j < count; j++) newfile_discard(files[j]);
            *failed = i;
            errno = EINVAL;
            return false;
        }
    }
    sigset_t old_mask;
    block_ending_signals(&old_mask);
    int err = 0;
    int32_t at = 0;
    // The new files complete under their hidden names (those written
    // directly complete as they are).
    for (; at < count; at++) {
        if (!give_hidden_name(files[at]) || !close_file(files[at])) break;
    }
    // The old files under their second names, where there are more files
    // than one: one alone replaces its old file in one rename, or leaves it.
    int32_t kept = 0;
    if (at == count && count == 1) {
        kept = count;
    } else if (at == count) {
        for (; kept < count; kept++)
            if (files[kept]->state != NEWFILE_DIRECT && !keep_old(files[kept])) break;
        at = kept;
    }
    int32_t renamed = 0;
    if (kept == count) {
        for (; renamed < count; renamed++)
            if (files[renamed]->state != NEWFILE_DIRECT && !rename_into_place(files[renamed])) break;
        at = renamed;
    }
    if (renamed == count) {
        for (int32_t i = 0; i < count; i++) {
            if (files[i]->backup[0] != '\0') unlink(files[i]->backup);
            files[i]->backup[0] = files[i]->hidden[0] = '\0';
            done(files[i]);
        }
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        return true;
    }
    err = errno;
    for (int32_t i = 0; i < count; i++)
        if (files[i]->state != NEWFILE_DIRECT) send_back(files[i], i < renamed);
    for (int32_t i = 0; i < count; i++) {
        if (i < renamed) files[i]->hidden[0] = '\0';  // it had taken the real name
        newfile_discard(files[i]);
    }
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    *failed = at;
    errno = err;
    return false;
}

bool newfile_commit_new(newfile_rec* nf, const char* name)
{
    if (nf->state == NEWFILE_NONE || nf->state == NEWFILE_DIRECT) {
        errno = EINVAL;
        return false;
    }
    if (nf->state == NEWFILE_UNNAMED) {
        // Linking never replaces: a name that is taken stays as it was.
        char proc[64];
        snprintf(proc, sizeof proc, "/proc/self/fd/%d", nf->fd);
        if (linkat(AT_FDCWD, proc, AT_FDCWD, name, AT_SYMLINK_FOLLOW) != 0 &&
            (errno == EEXIST || linkat(nf->fd, "", AT_FDCWD, name, AT_EMPTY_PATH) != 0))
            return false;
    } else {
        if (renameat2(AT_FDCWD, nf->hidden, AT_FDCWD, name, RENAME_NOREPLACE) != 0) {
            if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
            // A file system without the no-replace rename: a new link cannot
            // replace either.
            if (link(nf->hidden, name) != 0) return false;
            unlink(nf->hidden);
        }
        nf->hidden[0] = '\0';
    }
    if (!close_file(nf)) {
        const int err = errno;
        unlink(name);
        newfile_discard(nf);
        errno = err;
        return false;
    }
    done(nf);
    return true;
}

void newfile_discard(newfile_rec* nf)
{
    if (nf->state == NEWFILE_NONE) return;
    close_file(nf);
    if (nf->hidden[0] != '\0') unlink(nf->hidden);
    nf->hidden[0] = '\0';
    done(nf);
}

void newfile_use_named_files(bool on) { named_only = on; }

const char* newfile_error_text(int err)
{
    return err == NEWFILE_ESPECIAL ? "Is a device or other special file, not replaced" : strerror(err);
}
