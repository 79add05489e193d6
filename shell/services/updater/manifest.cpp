#include "shell/services/updater/manifest.h"

#include <nlohmann/json.hpp>

#include <variant>

#include "shell/net/url.h"
#include "shell/services/updater/minisign.h"
#include "shell/services/updater/update_error.h"

namespace shell::services::updater {
namespace {

using nlohmann::json;

std::optional<std::string> optional_text(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw UpdateError(std::string("the release manifest's `") + key + "` is not a text");
  return it->get<std::string>();
}

std::string required_text(const json& obj, const char* key, const std::string& where) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
    throw UpdateError(where + " has no `" + key + "`");
  return it->get<std::string>();
}

}  // namespace

void require_https(std::string_view url, std::string_view what) {
  auto parsed = net::parse_url(url);
  const auto* u = std::get_if<net::Url>(&parsed);
  if (!u || u->scheme != "https" || !u->host || u->host->empty())
    throw UpdateError(std::string(what) + " is not an https address: " + std::string(url));
}

Release parse_manifest(std::string_view json_text, std::string_view platform) {
  json doc = json::parse(json_text, nullptr, false);
  if (doc.is_discarded()) throw UpdateError("the release manifest is not valid JSON");
  if (!doc.is_object()) throw UpdateError("the release manifest is not a JSON object");

  Release r;
  r.version = required_text(doc, "version", "the release manifest");
  auto v = parse_version(r.version);
  if (!v) throw UpdateError("the release manifest's version is not a semantic version: " + r.version);
  r.parsed_version = *v;
  r.date = optional_text(doc, "date");
  r.notes = optional_text(doc, "notes");

  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object())
    throw UpdateError("the release manifest has no `platforms`");
  auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object())
    throw UpdateError("the release manifest offers no build for " + std::string(platform));
  const std::string where = "the release manifest's " + std::string(platform) + " entry";
  r.url = required_text(*entry, "url", where);
  require_https(r.url, "the release archive's url");
  r.signature = required_text(*entry, "signature", where);
  parse_signature(r.signature);
  return r;
}

}  // namespace shell::services::updater
