/*
 * Pins where the store keeps its files: a root folder taken from the environment, or fixed on
 * Windows, and the ROAD folder inside that root. The root cases set TORAN_HOME and HOME around
 * each call.
 */
#include "store/folders.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scoped_env.h"

namespace kelvane {
namespace {

using test::ScopedEnv;


#ifdef _WIN32
// The shops' PCs keep everything in C:\Toran, whatever the environment says.
TEST(Folders, RootIsCToranOnWindows) {
  ScopedEnv toran("TORAN_HOME", "D:\\elsewhere");
  EXPECT_EQ(DefaultRootFolder(), std::filesystem::path("C:\\Toran"));
}
#else
TEST(Folders, RootComesFromToranHomeThenHome) {
  {
    ScopedEnv toran("TORAN_HOME", "/srv/toran");
    EXPECT_EQ(DefaultRootFolder(), std::filesystem::path("/srv/toran"));
  }
  {
    // An empty TORAN_HOME does not become an empty root: the lookup falls back to Toran under
    // HOME.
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
#endif

TEST(Folders, StoreFolderIsRoadInsideTheRoot) {
  EXPECT_EQ(StoreFolder("/srv/toran"), std::filesystem::path("/srv/toran") / "ROAD");
}

}  // namespace
}  // namespace kelvane
