// A scratch world for file library tests: an application bundle (so that the
// application folder is known), a current folder and a temporary folder, all
// under one fresh folder that is removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/fault_injection.h"
#include "platform/places.h"
#include "support/ScratchDir.h"
#include "support/TestFiles.h"

namespace filelib_test {

using zvtest::Exists;
using zvtest::IsFolder;
using zvtest::ReadFile;
using zvtest::SizeOf;
using zvtest::WriteFile;

class FileLibTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = scratch_.path();
        app = root + "/app";
        cwd = root + "/cwd";
        tmp = root + "/tmp";
        std::filesystem::create_directories(app + "/Product.bundle/Resources");
        std::filesystem::create_directories(cwd);
        std::filesystem::create_directories(tmp);
        BundleSetMainBundlePath((app + "/Product.bundle").c_str());
        const char* old = getenv("TMPDIR");
        hadTmpdir = old != nullptr;
        oldTmpdir = hadTmpdir ? old : "";
        setenv("TMPDIR", tmp.c_str(), 1);
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        oldCwd = here;
        ASSERT_EQ(chdir(cwd.c_str()), 0);
        privateTmp = tmp + "/zorvane-" + std::to_string(geteuid());
    }

    void TearDown() override {
        FaultInjection::Reset();
        if (chdir(oldCwd.c_str()) != 0) {
            ADD_FAILURE() << "cannot go back to " << oldCwd;
        }
        hadTmpdir ? setenv("TMPDIR", oldTmpdir.c_str(), 1) : unsetenv("TMPDIR");
        BundleSetMainBundlePath(nullptr);
    }

    std::string root, app, cwd, tmp, privateTmp;

  private:
    zvtest::ScratchDir scratch_{"filelib"};
    std::string oldCwd, oldTmpdir;
    bool hadTmpdir = false;
};

}  // namespace filelib_test
