#include "store/folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kelvane {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Folders, RootComesFromToranHomeThenHome) {
  {
    ScopedEnv toran("TORAN_HOME", "/srv/toran");
    EXPECT_EQ(DefaultRootFolder(), std::filesystem::path("/srv/toran"));
  }
  {
    ScopedEnv toran("TORAN_HOME", "");
    ScopedEnv home("HOME", "/home/shop");
    EXPECT_EQ(DefaultRootFolder(), std::filesystem::path("/home/shop/Toran"));
  }
  {
    ScopedEnv toran("TORAN_HOME", nullptr);
    ScopedEnv home("HOME", "/home/other");
    EXPECT_EQ(DefaultRootFolder(), std::filesystem::path("/home/other/Toran"));
  }
}

TEST(Folders, StoreFolderIsRoadInsideTheRoot) {
  EXPECT_EQ(StoreFolder("/srv/toran"), std::filesystem::path("/srv/toran/ROAD"));
}

}  // namespace
}  // namespace kelvane
