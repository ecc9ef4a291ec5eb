/*
 * Decodes a page whose description and changelog have 100000 characters each, runs
 * DropUnreadMembers on it, and checks that names, ids and release data survive while the long
 * texts and unread lists are gone.
 */
#include "mod/page_slim.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tt::mod {
namespace {

TEST(PageSlim, KeepsWhatTheModesReadAndFreesTheRest) {
  const std::string big(100000, 'x');
  auto doc = DecodeAPIResponse(R"({"mod":{"modid":7,"assetid":9,"name":"Foo","urlalias":"foo","text":")" + big +
                               R"(","author":"a","tags":["t"],"screenshots":[{"id":1}],"releases":[{"modidstr":"foo",
      "modversion":"1.2.0","filename":"foo.zip","mainfile":"http://x/foo.zip","tags":["1.20.0"],
      "changelog":")" + big + R"("}]}})");
  ASSERT_TRUE(doc.has_value()) << doc.error().Text();
  ModPage p = std::move(doc->Mod);
  DropUnreadMembers(p);
  EXPECT_EQ(p.Name, "Foo");
  EXPECT_EQ(p.UrlAlias, "foo");
  EXPECT_EQ(p.ModID, 7);
  EXPECT_EQ(p.AssetID, 9);
  ASSERT_EQ(p.Releases.size(), 1u);
  const Release& r = p.Releases[0];
  EXPECT_EQ(r.ModIDStr, "foo");
  EXPECT_EQ(r.ModVersion.Text(), "v1.2.0");
  EXPECT_EQ(r.Filename, "foo.zip");
  EXPECT_EQ(r.Mainfile, "http://x/foo.zip");
  ASSERT_EQ(r.Tags.size(), 1u);
  // An emptied string may still hold its buffer, so the test compares capacity, not length. The
  // yardstick is a fresh string, because a library that stores short texts inside the object
  // reports a capacity above zero even then.
  EXPECT_EQ(p.Text.capacity(), std::string().capacity()) << "the description's memory is given back";
  EXPECT_EQ(r.Changelog.capacity(), std::string().capacity());
  EXPECT_TRUE(p.Author.empty());
  EXPECT_TRUE(p.Tags.empty());
  EXPECT_TRUE(p.Screenshots.empty());
}

}  // namespace
}  // namespace tt::mod
