/*
 * Creates a fresh directory under the system temp folder and makes it the working directory. The
 * destructor moves back first and then deletes the folder with everything in it.
 */
#include "scratch_directory.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

ScratchDirectory::ScratchDirectory() {
    previous_ = std::filesystem::current_path().string();
    std::string pattern = (std::filesystem::temp_directory_path() / "engine-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}
