// A scratch folder for one test: a new folder of its own under /tmp (made by
// mkdtemp, so that tests running side by side never share one), made the
// current folder if asked, and removed with all it holds when the test's
// fixture goes (after TearDown).  The current folder of its making is given
// back first, wherever the test went meanwhile.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

class scratch_folder {
public:
    enum mode { STAY, ENTER };
    explicit scratch_folder(const std::string& name, mode m = STAY)
    {
        std::string pattern = "/tmp/" + name + ".XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) {
            ADD_FAILURE() << "cannot make a scratch folder " << pattern;
            return;
        }
        path_ = pattern;
        home_ = std::filesystem::current_path();
        if (m == ENTER) std::filesystem::current_path(path_);
    }
    ~scratch_folder()
    {
        std::error_code ignored;
        if (!home_.empty()) std::filesystem::current_path(home_, ignored);
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // The names in the folder, hidden ones too, sorted.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    std::filesystem::path path_, home_;
};
