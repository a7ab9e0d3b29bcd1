/*
 * Ties a test's scratch folder and environment changes to scopes: constructors make them and
 * destructors undo them, so an early return cleans up too.
 */
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// A fresh folder under the system's temporary folder, deleted with the object.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelto-test-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in pattern itself; on failure the path is
        // empty.
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        // Keeps a variable that was set but empty apart from an unset one.
        hadOld_ = old != nullptr;
        // Copied before setenv, which may invalidate getenv's pointer.
        if (old)
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (hadOld_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object.
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};
