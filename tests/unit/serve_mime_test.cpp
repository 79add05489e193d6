#include "shell/serve/mime.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using shell::serve::content_type_for;
using shell::serve::sniff_mime;
using namespace std::string_literals;

std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(SniffMime, RecognisesLeadingBytes) {
  const std::pair<std::string, const char*> cases[] = {
      {"\0asm\1\0\0\0"s, "application/wasm"},
      {"\x89PNG\r\n\x1a\n\0\0"s, "image/png"},
      {"\xff\xd8\xff\xe0"s, "image/jpeg"},
      {"GIF89a...."s, "image/gif"},
      {"RIFF\0\0\0\0WEBPVP8 "s, "image/webp"},
      {"RIFF\0\0\0\0WAVEfmt "s, "audio/wav"},
      {"%PDF-1.7\n"s, "application/pdf"},
      {"PK\3\4\24\0"s, "application/zip"},
      {"wOF2\0\1\0\0"s, "font/woff2"},
      {"\0\1\0\0\0\x10\0\x80"s, "font/ttf"},
      {"OTTO\0\x0b"s, "font/otf"},
      {"\0\0\0\x18" "ftypmp42\0\0\0\0"s, "video/mp4"},
      {"\0\0\0\x1c" "ftypavif\0\0\0\0"s, "image/avif"},
      {"\0\0\1\0\1\0\x10\x10"s, "image/vnd.microsoft.icon"},
      {"BM\x36\0\0\0\0\0\0\0\x36\0\0\0"s, "image/bmp"},
  };
  for (const auto& [content, type] : cases) {
    EXPECT_EQ(sniff_mime(bytes(content)), type) << type;
  }
}

TEST(SniffMime, TextAndShortOrWeakPrefixesAreNotRecognised) {
  for (const std::string& content : {"import x from './a.js';"s, "<!doctype html>"s, "BMW is a car maker"s, "\0as"s,
                                    ""s, "\0\0\1\0\0\0"s, "RIFF"s}) {
    EXPECT_EQ(sniff_mime(bytes(content)), "") << content;
  }
}

TEST(ContentType, SvgPathWinsOverContent) {
  EXPECT_EQ(content_type_for("/logo.svg", bytes("\x89PNG\r\n\x1a\n"s)), "image/svg+xml");
  EXPECT_EQ(content_type_for("/index.html.svg", bytes("<!doctype html>")), "image/svg+xml");
}

TEST(ContentType, RecognisedContentWinsOverExtension) {
  EXPECT_EQ(content_type_for("/assets/app.js", bytes("\0asm\1\0\0\0"s)), "application/wasm");
  EXPECT_EQ(content_type_for("/x.html", bytes("%PDF-1.4"s)), "application/pdf");
}

TEST(ContentType, UnrecognisedContentFollowsTheLastExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a.js", "text/javascript"},     {"/a.mjs", "text/javascript"},
      {"/a.html", "text/html"},         {"/a.css", "text/css"},
      {"/a.less", "text/css"},          {"/a.sass", "text/css"},
      {"/a.styl", "text/css"},          {"/a.json", "application/json"},
      {"/a.jsonld", "application/ld+json"}, {"/a.csv", "text/csv"},
      {"/a.ico", "image/vnd.microsoft.icon"}, {"/a.mp4", "video/mp4"},
      {"/a.rtf", "application/rtf"},    {"/a.txt", "text/plain"},
      {"/a.bin", "application/octet-stream"},
      {"/a.min.js", "text/javascript"},  // the last extension counts
      {"/a.js.map", "text/html"},       {"/a.wasm", "text/html"},
      {"/folder.js/name", "text/html"},  // a dot in a folder is no extension
      {"/route", "text/html"},          {"", "text/html"},
      {"/A.JS", "text/html"},           // extensions compare exactly
  };
  for (const auto& [path, type] : cases) {
    EXPECT_EQ(content_type_for(path, bytes("plain text")), type) << path;
  }
}

}  // namespace
