#pragma once

// The built module as a host uses it: loaded with dlopen, VEC2BMP looked up
// by name. POSIX test programs only.

#include <dlfcn.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tamrik/vec2bmp.h"

namespace tamrik_test {

class ModuleHost {
public:
    explicit ModuleHost(const char* path) {
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            error_ = dlerror();
            return;
        }
        void* symbol = dlsym(handle_, "VEC2BMP");
        if (symbol == nullptr) {
            error_ = std::string(path) + " has no VEC2BMP";
            return;
        }
        std::memcpy(&vec2bmp_, &symbol, sizeof vec2bmp_);
    }
    ~ModuleHost() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    // Null when the module or its export could not be had; error() says why.
    vec2bmp_function vec2bmp() const { return vec2bmp_; }
    const std::string& error() const { return error_; }

private:
    void* handle_ = nullptr;
    vec2bmp_function vec2bmp_ = nullptr;
    std::string error_;
};

// A test suite whose tests share one loaded module: loaded before the
// first test, unloaded after the last.
class ModuleSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        host = new ModuleHost(TAMRIK_MODULE_PATH);
        convert = host->vec2bmp();
        ASSERT_NE(convert, nullptr) << host->error();
    }
    static void TearDownTestSuite() {
        delete host;
        host = nullptr;
        convert = nullptr;
    }
    inline static ModuleHost* host = nullptr;
    inline static vec2bmp_function convert = nullptr;
};

// An ASCII path as the UTF-16 string VEC2BMP takes.
inline std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace tamrik_test
