/*
 * Swaps members of a page, and two of each release, with empty values to give their memory back.
 */
#include "mod/page_slim.hpp"

#include <utility>

namespace tt::mod {

namespace {

template <class T>
void Free(T& member) {
  // The temporary takes the old buffer and frees it as this statement ends; clear() could keep the
  // capacity.
  T().swap(member);
}

}  // namespace

void DropUnreadMembers(ModPage& page) {
  Free(page.Text);
  Free(page.Author);
  Free(page.LogoFilename);
  Free(page.LogoFile);
  Free(page.LogoFileDB);
  Free(page.HomepageUrl);
  Free(page.SourcecodeUrl);
  Free(page.TrailervideoUrl);
  Free(page.IssuetrackerUrl);
  Free(page.WikiUrl);
  Free(page.Side);
  Free(page.Type);
  Free(page.Created);
  Free(page.LastReleased);
  Free(page.LastModified);
  Free(page.Tags);
  Free(page.Screenshots);
  for (Release& r : page.Releases) {
    Free(r.Created);
    Free(r.Changelog);
  }
  page.Releases.shrink_to_fit();
}

}  // namespace tt::mod
