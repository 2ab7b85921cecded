// Every file new, then all of them in place together.
#include "convert_file.h"

#include <cerrno>
#include <cstring>

#include "pc/newfile.h"

bool cv_write_files(const std::vector<cv_out_file>& files, std::string& error)
{
    const size_t n = files.size();
    // Sized once and never grown, because set keeps pointers to its elements for the commit.
    std::vector<newfile_rec> recs(n);  // the records stay where they are until the end
    std::vector<newfile_rec*> set(n);
    size_t begun = 0;
    for (; begun < n; ++begun) {
        newfile_rec* nf = &recs[begun];
        set[begun] = nf;
        const cv_out_file& f = files[begun];
        if (!newfile_begin(nf, f.path.c_str(), NEWFILE_FOLLOW_LINKS) ||
            !newfile_write(nf, f.bytes.data(), f.bytes.size())) {
            // The message is made before the discards, which might change errno.
            error = "cannot write " + f.path + ": " + newfile_error_text(errno);
            // Runs up to and including begun, so the record that just failed is discarded along
            // with the finished ones.
            for (size_t i = 0; i <= begun; ++i) newfile_discard(&recs[i]);
            return false;
        }
    }
    int32_t failed = 0;
    // An empty list skips the commit and succeeds; otherwise failed is the index of the file to
    // name in the message.
    if (n > 0 && !newfile_commit_all(set.data(), static_cast<int32_t>(n), &failed)) {
        error =
            "cannot write " + files[static_cast<size_t>(failed)].path + ": " + newfile_error_text(errno);
        return false;
    }
    return true;
}

bool cv_write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    return cv_write_files({{path, bytes}}, error);
}
