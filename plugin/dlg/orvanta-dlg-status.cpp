// The status summary: the index, its stock, the default providers and what
// went wrong, in one information box built from two answers of the service.
#include <windows.h>

#include <optional>
#include <string>

#include "json.h"
#include "orvanta-dlg.h"
#include "wingui.h"

using namespace wingui;

namespace {

const char kLineBreak[] = "\r\n";
const char kBullet[] = "\xE2\x80\xA2 ";

// Fetch gives an empty text for every failure: no answer then.
std::optional<TJson> Answer(const std::string& Body, bool& Unparsable) {
  // A body that throws while parsing sets Unparsable, which is only ever set to true here, so one
  // flag shared by both calls records whether either answer failed. An empty body, or a parser
  // result of none, gives no answer and leaves the flag alone.
  if (Body.empty()) return std::nullopt;
  try {
    return ParseUtf8Json(Body);
  } catch (...) {
    Unparsable = true;
    return std::nullopt;
  }
}

// Only the member's presence and type count, so an empty array passes.
bool HasArray(const TJson& Obj, const char* Name) {
  auto it = Obj.find(Name);
  return it != Obj.end() && it->is_array();
}

// Each member checked here is later read with at(), so a status that passes this check cannot make
// those reads throw.
bool UsableStatus(const std::optional<TJson>& Status) {
  if (!Status || !Status->is_object()) return false;
  auto stats = Status->find("stats");
  return stats != Status->end() && stats->is_object() && HasArray(*Status, "errors") &&
         HasArray(*Status, "prompt_errors");
}

bool UsableProviders(const std::optional<TJson>& Providers) {
  // Every element must be an object, because the summary loop reads named members from each
  // provider.
  if (!Providers || !Providers->is_object() || !HasArray(*Providers, "providers")) return false;
  for (const auto& p : Providers->at("providers"))
    if (!p.is_object()) return false;
  return true;
}

// An error element as the user reads it: a text as it is, anything else as
// its JSON form, so that nothing the service reported goes unseen.
std::string ErrorText(const TJson& Element) {
  if (Element.is_string()) return Element.get<std::string>();
  // The element is dumped compactly on one line with non-ASCII left unescaped, and invalid UTF-8
  // is replaced instead of throwing, so a broken error text still shows.
  return Element.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

std::string Count(int32_t Value) { return std::to_string(Value); }

}  // namespace

void ShowHumanStatus() {
  // Both requests are made, the second also when the first failed.
  const std::string statusBody = Fetch("/index/status");
  const std::string providersBody = Fetch("/providers");
  // The flag is shared by both Answer calls below, so it is set when either body fails to parse.
  bool unparsable = false;
  std::optional<TJson> status = Answer(statusBody, unparsable);
  std::optional<TJson> providers = Answer(providersBody, unparsable);
  // One unparsable body drops both answers, so the unreachable box appears instead of a summary
  // built from a single answer.
  if (unparsable) {
    status.reset();
    providers.reset();
  }
  const std::string title = Loc("dialog.status.title");
  // Any failed shape check leads to the error box naming the service URL, never to a partial
  // summary.
  if (!UsableStatus(status) || !UsableProviders(providers)) {
    MessageDlg(LocVars("dialog.status.unreachable", {"{url}", Url}), MsgKind::Error, MsgButtons::Ok,
               title);
    return;
  }
  const TJson& s = *status;
  const TJson& stats = s.at("stats");
  const TJson& list = providers->at("providers");

  // Each of the four defaults keeps the "not set" text when no provider carries its flag. A
  // flagged provider without a name keeps the current value.
  std::string ClassifiedChat = Loc("dialog.status.not_set");
  std::string ClassifiedEmbed = ClassifiedChat, OpenChat = ClassifiedChat,
              OpenEmbed = ClassifiedChat;
  // A provider without an "enabled" member counts as enabled.
  int EnabledCount = 0;
  for (const auto& p : list) {
    if (JsonBool(p, "enabled", true)) ++EnabledCount;
    // Flags count for disabled providers too; the last flagged one wins.
    if (JsonBool(p, "is_classified_chat")) ClassifiedChat = JsonText8(p, "name", ClassifiedChat);
    if (JsonBool(p, "is_classified_embedding"))
      ClassifiedEmbed = JsonText8(p, "name", ClassifiedEmbed);
    if (JsonBool(p, "is_open_chat")) OpenChat = JsonText8(p, "name", OpenChat);
    if (JsonBool(p, "is_open_embedding")) OpenEmbed = JsonText8(p, "name", OpenEmbed);
  }

  std::string Msg = Loc("dialog.status.service_running") + kLineBreak;
  // A running index shows done of total, for example 40 of 120; otherwise the ready text is shown.
  if (JsonBool(s, "running"))
    Msg += LocVars("dialog.status.index_running",
                   {"{done}", Count(JsonInt32(s, "done")), "{total}", Count(JsonInt32(s, "total"))});
  else
    Msg += Loc("dialog.status.index_ready");
  Msg += kLineBreak;
  Msg += LocVars("dialog.status.stock", {"{documents}", Count(JsonInt32(stats, "documents")),
                                         "{chunks}", Count(JsonInt32(stats, "chunks")),
                                         "{vectors}", Count(JsonInt32(stats, "vectors"))});
  // Two line breaks leave an empty line between the stock and the provider block.
  Msg += std::string(kLineBreak) + kLineBreak;
  Msg += LocVars("dialog.status.classified_chat", {"{provider}", ClassifiedChat}) + kLineBreak;
  Msg += LocVars("dialog.status.classified_embedding", {"{provider}", ClassifiedEmbed}) + kLineBreak;
  Msg += LocVars("dialog.status.open_chat", {"{provider}", OpenChat}) + kLineBreak;
  Msg += LocVars("dialog.status.open_embedding", {"{provider}", OpenEmbed}) + kLineBreak;
  Msg += LocVars("dialog.status.enabled_providers",
                 {"{enabled}", Count(EnabledCount), "{total}", Count(static_cast<int32_t>(list.size()))}) +
         kLineBreak;
  // A missing "fulltext_enabled" reads as active; a missing "cloud_enabled" reads as blocked.
  Msg += LocVars("dialog.status.fulltext",
                 {"{state}", Loc(JsonBool(*providers, "fulltext_enabled", true) ? "dialog.status.active"
                                                                                : "dialog.status.disabled")}) +
         kLineBreak;
  Msg += LocVars("dialog.status.cloud",
                 {"{state}", Loc(JsonBool(*providers, "cloud_enabled", false) ? "dialog.status.allowed"
                                                                             : "dialog.status.blocked")});

  // Only a positive count adds the unreadable line; zero or a negative value adds nothing.
  const int32_t unreadable = JsonInt32(stats, "unreadable");
  if (unreadable > 0)
    Msg += std::string(kLineBreak) + kLineBreak +
           LocVars("dialog.status.unreadable", {"{count}", Count(unreadable)});
  const int32_t invalidVectors = JsonInt32(s, "invalid_vectors");
  if (invalidVectors > 0)
    Msg += kLineBreak + LocVars("dialog.status.invalid_vectors", {"{count}", Count(invalidVectors)});
  // Only the last element of "errors" is shown; an empty array adds nothing.
  const TJson& errors = s.at("errors");
  if (!errors.empty())
    Msg += std::string(kLineBreak) + kLineBreak +
           LocVars("dialog.status.last_error", {"{message}", ErrorText(errors.back())});
  const TJson& promptErrors = s.at("prompt_errors");
  // All prompt errors are shown: a count line, then one kBullet line per element. For two elements
  // the count reads 2 and two lines follow.
  if (!promptErrors.empty()) {
    Msg += std::string(kLineBreak) + kLineBreak +
           LocVars("dialog.status.prompt_errors",
                   {"{count}", Count(static_cast<int32_t>(promptErrors.size()))});
    for (const auto& e : promptErrors) Msg += kLineBreak + (kBullet + ErrorText(e));
  }
  // Shown8 runs over the whole text, so a NUL from any service value becomes visible instead of
  // cutting the box short.
  MessageDlg(Shown8(Msg), MsgKind::Information, MsgButtons::Ok, title);
}
