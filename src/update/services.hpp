#pragma once
// What the update steps and the modes work with, handed in by main (and by
// tests) instead of read from globals.

#include "config/settings.hpp"
#include "moddb/page_source.hpp"
#include "net/http_client.hpp"

namespace tt::update {

struct Services {
  const config::Settings& Settings;
  net::HttpClient& Http;        // release files
  moddb::PageSource& Pages;     // mod pages
};

}  // namespace tt::update
