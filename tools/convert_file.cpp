// Write beside, then rename; remove on failure.
#include "convert_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string part_name(const std::string& path) { return path + ".part"; }

// Writes bytes to path; false with errno's description in why.
bool write_whole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& why)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        why = std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Taken before fclose, which may overwrite errno.
    int saved = errno;
    // Buffered bytes may reach the disk only at fclose, so a full disk can first show here; an
    // earlier fwrite error keeps its own errno.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) why = std::strerror(saved);
    return ok;
}

}  // namespace

bool cv_write_files(const std::vector<cv_out_file>& files, std::string& error)
{
    // Files before renamed bear their final names; those from renamed up to written still exist as
    // .part.
    size_t written = 0, renamed = 0;
    std::string why;
    bool ok = true;
    for (; written < files.size(); ++written) {
        if (!write_whole(part_name(files[written].path), files[written].bytes, why)) {
            error = "cannot write " + files[written].path + ": " + why;
            // The failing file is not counted in written, so the cleanup loops below would miss
            // its partial copy.
            std::remove(part_name(files[written].path).c_str());
            ok = false;
            break;
        }
    }
    for (; ok && renamed < files.size(); ++renamed) {
        const std::string& path = files[renamed].path;
        if (std::rename(part_name(path).c_str(), path.c_str()) != 0) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            ok = false;
            break;
        }
    }
    if (ok) return true;
    // If the second of three renames fails, renamed is 1 and written 3: file 0 goes by its final
    // name, 1 and 2 as .part.
    for (size_t i = 0; i < renamed; ++i) std::remove(files[i].path.c_str());
    for (size_t i = renamed; i < written; ++i) std::remove(part_name(files[i].path).c_str());
    return false;
}

bool cv_write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    return cv_write_files({{path, bytes}}, error);
}
