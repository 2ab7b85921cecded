// Files written whole or not at all: nothing under any name before the
// commit, a set that takes its names all together or not at all (a rename
// made to fail at each place in turn), the longest names a folder takes, a
// commit that must not replace, and what a fixed name held by a special file
// or a link gets.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/newfile.h"
#include "tests/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

class NewFile : public testing::Test {
protected:
    void SetUp() override { newfile_fail_commit_at(-1); }
    void TearDown() override
    {
        newfile_fail_commit_at(-1);
        newfile_use_named_files(false);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::vector<std::string> listing() const { return dir.names(); }
    void put(const std::string& name, const std::string& text) const
    {
        std::ofstream(path(name)) << text;
    }
    std::string text_of(const std::string& name) const
    {
        std::ifstream in(path(name));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A record begun for name with text written.
    void begin(newfile_rec* nf, const std::string& name, const std::string& text, uint8_t links)
    {
        ASSERT_TRUE(newfile_begin(nf, path(name).c_str(), links)) << name << ": " << strerror(errno);
        ASSERT_TRUE(newfile_write(nf, text.data(), text.size()));
    }
    scratch_folder dir{"newfile_test"};
};

// The same where files without names cannot be made: each has a hidden
// name from the start.
class NewFileEither : public NewFile, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        NewFile::SetUp();
        newfile_use_named_files(GetParam());
    }
    // The names in the folder that are not hidden.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> names = listing();
        names.erase(
            std::remove_if(names.begin(), names.end(), [](const std::string& n) { return n[0] == '.'; }),
            names.end());
        return names;
    }
};

INSTANTIATE_TEST_SUITE_P(Files, NewFileEither, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) {
                             return p.param ? "Named" : "Unnamed";
                         });

TEST_F(NewFile, NothingHasANameBeforeTheCommit)
{
    newfile_rec nf;
    begin(&nf, "a.txt", "new", NEWFILE_FOLLOW_LINKS);
    EXPECT_TRUE(listing().empty());
    ASSERT_TRUE(newfile_commit(&nf));
    EXPECT_EQ(listing(), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(text_of("a.txt"), "new");

    begin(&nf, "b.txt", "abandoned", NEWFILE_FOLLOW_LINKS);
    newfile_discard(&nf);
    EXPECT_EQ(listing(), std::vector<std::string>{"a.txt"});
}

// Three files of an earlier run and a set of four (one of them new): the
// rename into place fails at each of the four places in turn, and every time
// the folder holds the earlier run's files exactly, and nothing else.
TEST_P(NewFileEither, ASetTakesItsNamesAllTogetherOrNotAtAll)
{
    const std::vector<std::string> names = {"step0.glo", "step1.glo", "step2.glo", "run.lst"};
    for (int32_t at = 0; at <= 4; ++at) {
        for (const std::string& n : names) fs::remove(path(n));
        for (int i = 0; i < 3; ++i) put(names[size_t(i)], "old " + std::to_string(i));
        newfile_rec recs[4];
        newfile_rec* set[4];
        for (int i = 0; i < 4; ++i) {
            set[i] = &recs[i];
            begin(&recs[i], names[size_t(i)], "new " + std::to_string(i), NEWFILE_FOLLOW_LINKS);
        }
        newfile_fail_commit_at(at < 4 ? at : -1);
        int32_t failed = -1;
        const bool ok = newfile_commit_all(set, 4, &failed);
        if (at == 4) {
            ASSERT_TRUE(ok);
            EXPECT_EQ(listing(),
                      (std::vector<std::string>{"run.lst", "step0.glo", "step1.glo", "step2.glo"}));
            for (int i = 0; i < 4; ++i) EXPECT_EQ(text_of(names[size_t(i)]), "new " + std::to_string(i));
            continue;
        }
        EXPECT_FALSE(ok) << "fault at " << at;
        EXPECT_EQ(failed, at);
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(listing(), (std::vector<std::string>{"step0.glo", "step1.glo", "step2.glo"}))
            << "fault at " << at;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(text_of(names[size_t(i)]), "old " + std::to_string(i)) << "fault at " << at;
        for (newfile_rec& r : recs) EXPECT_EQ(r.state, NEWFILE_NONE);
    }
}

// Names of 249 to 255 characters: the hidden names stay within a folder's
// longest name.
TEST_P(NewFileEither, TheLongestNamesAreWritten)
{
    for (size_t len : {249u, 255u}) {
        const std::string name(len, 'n');
        put(name, "old");
        newfile_rec nf;
        begin(&nf, name, "new", NEWFILE_FOLLOW_LINKS);
        EXPECT_EQ(shown(), std::vector<std::string>{name});
        ASSERT_TRUE(newfile_commit(&nf)) << len << ": " << strerror(errno);
        EXPECT_EQ(text_of(name), "new");
        EXPECT_EQ(listing(), std::vector<std::string>{name});
        fs::remove(path(name));
    }
}

TEST_F(NewFile, ACommitThatMustNotReplaceLeavesATakenNameAlone)
{
    put("taken.png", "mine");
    fs::create_symlink("nowhere.png", path("link.png"));
    newfile_rec nf;
    begin(&nf, "taken.png", "picture", NEWFILE_NEW_NAME);
    for (const char* taken : {"taken.png", "link.png"}) {
        errno = 0;
        EXPECT_FALSE(newfile_commit_new(&nf, path(taken).c_str())) << taken;
        EXPECT_EQ(errno, EEXIST) << taken;
    }
    ASSERT_TRUE(newfile_commit_new(&nf, path("free.png").c_str()));
    EXPECT_EQ(text_of("taken.png"), "mine");
    EXPECT_EQ(text_of("free.png"), "picture");
    EXPECT_EQ(listing(), (std::vector<std::string>{"free.png", "link.png", "taken.png"}));
}

// A program ended by a signal while it writes leaves nothing: killed
// outright where its file has no name yet, by SIGTERM or SIGHUP where it has
// a hidden one.  The program is a child that begins a file and signals itself.
TEST_P(NewFileEither, AProgramEndedBySignalLeavesNothing)
{
    const bool named = GetParam();
    for (int sig : named ? std::vector<int>{SIGTERM, SIGHUP} : std::vector<int>{SIGKILL, SIGTERM}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            newfile_rec nf;
            const std::string text = "half a picture";
            if (!newfile_begin(&nf, path("a.png").c_str(), NEWFILE_FOLLOW_LINKS) ||
                !newfile_write(&nf, text.data(), text.size()))
                _exit(2);
            // The hidden name, where there is one, is there up to the signal.
            if (named != (listing().size() == 1)) _exit(3);
            raise(sig);
            _exit(4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << sig << ", status " << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_TRUE(listing().empty()) << "signal " << sig;
    }
}

// A fixed name (NEWFILE_REPLACE_LINKS): a link is replaced, never followed;
// a FIFO or a device is left alone with its own error, a folder with EISDIR.
TEST_F(NewFile, AFixedNameReplacesALinkAndRefusesSpecialFiles)
{
    put("victim", "victim");
    fs::create_symlink("victim", path("SCREEN0.BMP"));
    newfile_rec nf;
    begin(&nf, "SCREEN0.BMP", "capture", NEWFILE_REPLACE_LINKS);
    ASSERT_TRUE(newfile_commit(&nf));
    EXPECT_FALSE(fs::is_symlink(path("SCREEN0.BMP")));
    EXPECT_EQ(text_of("SCREEN0.BMP"), "capture");
    EXPECT_EQ(text_of("victim"), "victim");

    ASSERT_EQ(mkfifo(path("SCREEN1.BMP").c_str(), 0600), 0);
    fs::create_directory(path("SCREEN2.BMP"));
    struct {
        const char* name;
        int err;
    } refused[] = {
        {"SCREEN1.BMP", NEWFILE_ESPECIAL}, {"SCREEN2.BMP", EISDIR}, {"SCREEN3.BMP", NEWFILE_ESPECIAL}};
    const bool root = geteuid() == 0;
    if (root) {
        EXPECT_EQ(mknod(path("SCREEN3.BMP").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    }
    for (const auto& r : refused) {
        if (!root && std::string(r.name) == "SCREEN3.BMP") continue;  // mknod needs root
        errno = 0;
        EXPECT_FALSE(newfile_begin(&nf, path(r.name).c_str(), NEWFILE_REPLACE_LINKS)) << r.name;
        EXPECT_EQ(errno, r.err) << r.name;
    }
    EXPECT_STREQ(newfile_error_text(NEWFILE_ESPECIAL),
                 "Is a device or other special file, not replaced");
    EXPECT_TRUE(fs::is_fifo(path("SCREEN1.BMP")));
}

}  // namespace
