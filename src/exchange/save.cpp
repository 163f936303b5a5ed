// "본사저장": the local zones, details and groups sent to the head office,
// where they become the account's base DB. The local tables are only read.
// The lot-number save spans several requests; it stops at the first one that
// is not delivered or not accepted and sends nothing after it, so the head
// office never takes details whose zones it refused.
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "app/last_exchange.h"
#include "app/mainf.h"
#include "common/global_module.h"
#include "common/text.h"
#include "exchange/exchange_support.h"
#include "exchange/row_text.h"
#include "exchange/save_reply.h"
#include "net/envelope.h"
#include "zones/zone_ops.h"

namespace kelvane {

namespace {

constexpr const char* kJibunCaption = "지번DB본사저장";
constexpr const char* kRoadCaption = "도로DB본사저장";
constexpr const char* kNoChangeIp = "필수 정보를 확인 할 수 없습니다. 본사로 문의바랍니다.";
constexpr const char* kNothingToSave = "저장할 자료가 없습니다.";
constexpr const char* kNotSaved = "저장되지 않았습니다.";
// After part of the base DB was accepted: the head office holds a mix of the
// new and the old until a save goes through whole.
constexpr const char* kPartMayHaveArrived =
    "\n본사에 일부 자료만 전달되었을 수 있습니다. 본사 자료를 맞추려면 다시 저장해 주십시오.";

// The operator stopped the save. A request that had begun may have reached
// the head office before it was stopped: said so, as it cannot be known.
void TellStopped(Ui& ui, const char* caption, bool request_begun) {
  std::string text = "저장을 취소했습니다.";
  text += request_begun ? kPartMayHaveArrived : "\n본사에는 아무 자료도 전달되지 않았습니다.";
  ShowMessageBox(ui, caption, MsgKind::Information, text);
}

// The save stopped before anything (or before the whole) reached the head
// office, for a reason of this PC: said with what did reach it.
void TellNotSaved(Ui& ui, const char* caption, const std::exception& error, bool part_sent) {
  std::string text = kNotSaved;
  const auto* store = dynamic_cast<const StoreError*>(&error);
  if (store != nullptr) {
    text += "\nPC의 자료를 읽지 못했습니다";
    text += (store->code() & 0xff) == SQLITE_FULL ? " (디스크 공간 부족)." : ".";
  } else if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    text += "\n메모리가 부족합니다. 다른 프로그램을 닫은 뒤 다시 시도해 주십시오.";
  } else {
    text += std::string("\n") + error.what();
  }
  text += part_sent ? "\n본사에는 일부 자료만 전달되었습니다. 다시 저장해 주십시오."
                    : "\n본사에는 아무 자료도 전달되지 않았습니다.";
  ShowMessageBox(ui, caption, MsgKind::Warning, text);
}

// Reads every row of a query. A read that the disk fails throws StoreError:
// part of the base DB must never go to the head office as the whole of it,
// where it would replace the whole.
template <typename Row, typename Make>
std::vector<Row> ReadRows(Tmainf& form, const std::string& sql, const std::string& tag,
                          const std::vector<std::string>& params, Make make) {
  std::vector<Row> rows;
  Query query(form.dm);
  if (!form.OpenQuery(query, sql, tag, params)) {
    if (int fault = form.dm.StatementFault()) throw StoreError(tag + "read failed", fault);
    return rows;
  }
  for (; !query.Eof(); query.Next()) {
    if (form.dm.StopRequested()) throw OperationStopped();
    rows.push_back(make(query));
  }
  return rows;
}

std::vector<ZoneRowValues> ReadZones(Tmainf& form, const char* table, const char* part,
                                     const char* tag) {
  return ReadRows<ZoneRowValues>(form,
                                 std::string("SELECT CODE, BIGO, SIDO, GUGUN, DONG, RI FROM ") +
                                     table + " WHERE PART = ? ORDER BY PART, CODE",
                                 tag, {part}, [](const Query& q) {
                                   return ZoneRowValues{q.Field(0), q.Field(1), q.Field(2),
                                                        q.Field(3), q.Field(4), q.Field(5)};
                                 });
}

std::vector<GroupRowValues> ReadGroups(Tmainf& form, const char* part, const char* tag) {
  return ReadRows<GroupRowValues>(form,
                                  "SELECT CODE, NAME FROM \"GROUP\" WHERE PART = ? ORDER BY CODE",
                                  tag, {part}, [](const Query& q) {
                                    return GroupRowValues{q.Field(0), q.Field(1)};
                                  });
}

// How much of the whole save has gone out, for the loading panel. A save's
// replies are a few bytes; what takes the time is sending tens of megabytes.
// The share is counted in the rows' texts, which every request encodes alike.
struct SentSoFar {
  std::int64_t bytes_before = 0;   // the bodies of the requests already sent
  std::int64_t weight_before = 0;  // their texts
  std::int64_t weight_all = 0;     // the texts of every request of the save
};

std::int64_t Weight(const FormFields& params) {
  std::int64_t weight = 1;
  for (const auto& field : params) weight += static_cast<std::int64_t>(field.value.size());
  return weight;
}

// Sends one request; true when it was delivered and accepted. A request that
// was not delivered has been reported by the client already.
bool SendAccepted(Tmainf& form, const char* operation, const char* command,
                  const FormFields& params, SentSoFar& sent) {
  TWebPost& post = form.WebPost_Server();
  PrepareRequest(post, form.settings, command, params, {}, form.clock);
  post.Operation = operation;
  post.TimeOut = Timeouts().other_ms;
  const std::int64_t weight = Weight(params);
  std::int64_t body_size = 0;
  post.OnSendProgress = [&](TWebPost&, std::int64_t bytes, std::int64_t size) {
    body_size = size;
    LoadingProgress progress;
    progress.direction = LoadingProgress::Direction::Sending;
    progress.bytes = sent.bytes_before + bytes;
    const std::int64_t share = size > 0 ? weight * bytes / size : 0;
    progress.percent = SharePercent(sent.weight_before + share, sent.weight_all);
    form.ui.SetLoadingProgress(progress);
  };
  // Whatever way the post ends, the next post of the client (a fetch) does
  // not report into this save.
  struct Unhook {
    TWebPost& post;
    ~Unhook() { post.OnSendProgress = nullptr; }
  } unhook{post};
  const bool posted = post.Post();
  sent.bytes_before += body_size;
  sent.weight_before += weight;
  if (posted) {
    std::string unreadable;
    const bool accepted = SaveReplyAccepted(post.ReplyText, &unreadable);
    if (!unreadable.empty()) LogUnreadableReply(post, post.ReplyText.size(), unreadable);
    return accepted;
  }
  if (post.LastCancelled()) throw OperationStopped();
  return false;
}

bool HasChangeIp(Tmainf& form, const char* caption) {
  if (CharacterCount(form.ChangeIp) >= 7) return true;
  ShowMessageBox(form.ui, caption, MsgKind::Information, kNoChangeIp);
  return false;
}

void SaveJibun(Tmainf& form, bool& part_sent, bool& request_begun) {
  LoadingPanelScope panel(form);
  JibunSaveTexts texts;
  OffGuiThread(
      form.ui, form.dm,
      [&] {
        const std::vector<ZoneRowValues> zones = ReadZones(form, "JIBUN", "JUSO", "LoadJibunM: ");
        if (JibunZoneText(zones).empty()) return;
        const std::vector<GroupRowValues> groups = ReadGroups(form, "JUSO", "LoadJibunG: ");
        const std::vector<JibunDetailValues> details = ReadRows<JibunDetailValues>(
            form,
            "SELECT PART, CODE, BIGO, RI, EXT1 FROM JIBUN WHERE substr(PART, 1, 3) = ? "
            "ORDER BY PART, CODE",
            "LoadJibunD: ", {"JUA"}, [](const Query& q) {
              return JibunDetailValues{q.Field(0), q.Field(1), q.Field(2), q.Field(3), q.Field(4)};
            });
        texts = BuildJibunSaveTexts(zones, groups, details);
      },
      form.CancelFlag());
  if (texts.zones.empty()) {
    ShowMessageBox(form.ui, kJibunCaption, MsgKind::Information, kNothingToSave);
    return;
  }

  const std::string user = ToLowerAscii(form.UserId);
  const FormFields zone_params{{"param1", user},
                               {"param6", form.Company},
                               {"param7", form.ChangeIp},
                               {"param8", texts.zones},
                               {"param10", texts.groups}};
  SentSoFar sent;
  sent.weight_all = Weight(zone_params);
  for (const std::string& batch : texts.detail_batches) {
    sent.weight_all +=
        1 + static_cast<std::int64_t>(user.size() + form.ChangeIp.size() + batch.size());
  }
  if (!texts.detail_batches.empty()) {
    sent.weight_all += static_cast<std::int64_t>(form.Company.size());
  }
  request_begun = true;
  bool saved = SendAccepted(form, kJibunCaption, "zoneaddresssave", zone_params, sent);
  // The head office holds the zones and groups now, and the details so far.
  part_sent = saved;
  for (std::size_t i = 0; saved && i < texts.detail_batches.size(); ++i) {
    const bool last = i + 1 == texts.detail_batches.size();
    // Only the last detail request names the company: it closes the save.
    FormFields params{{"param1", user}};
    if (last) params.push_back({"param6", form.Company});
    params.push_back({"param7", form.ChangeIp});
    params.push_back({"param9", texts.detail_batches[i]});
    saved = SendAccepted(form, kJibunCaption, "zonedetailsave", params, sent);
  }
  if (!saved) {
    ShowMessageBox(form.ui, kJibunCaption, MsgKind::Information,
                   part_sent ? std::string(kNotSaved) + kPartMayHaveArrived : kNotSaved);
    return;
  }
  NoteLastExchange(form.settings, ExchangeKind::Saved, form.clock);
}

void SaveRoad(Tmainf& form, bool& request_begun) {
  LoadingPanelScope panel(form);
  bool no_zones = true;
  RoadSaveTexts texts;
  OffGuiThread(
      form.ui, form.dm,
      [&] {
        const std::vector<ZoneRowValues> zones = ReadZones(form, "ROAD", "ROAD", "LoadRoadM: ");
        no_zones = zones.empty();
        if (no_zones) return;
        const std::vector<RoadDetailValues> details = ReadRows<RoadDetailValues>(
            form,
            "SELECT PART, CODE, BIGO, DONG, RI, EXT1, EXT2 FROM ROAD "
            "WHERE PART <> ? AND substr(PART, 1, 3) = ? ORDER BY PART, CODE",
            "LoadRoadD: ", {"ROAD", "ROA"}, [](const Query& q) {
              return RoadDetailValues{q.Field(0), q.Field(1), q.Field(2), q.Field(3),
                                      q.Field(4), q.Field(5), q.Field(6)};
            });
        const std::vector<GroupRowValues> groups = ReadGroups(form, "ROAD", "LoadRoadG: ");
        texts = BuildRoadSaveTexts(zones, groups, details);
      },
      form.CancelFlag());
  if (no_zones) {
    ShowMessageBox(form.ui, kRoadCaption, MsgKind::Information, kNothingToSave);
    return;
  }

  FormFields params{{"param1", ToLowerAscii(form.UserId)},
                    {"param6", form.Company},
                    {"param7", form.ChangeIp},
                    {"param8", std::move(texts.zones)},
                    {"param10", std::move(texts.groups)}};
  for (std::size_t i = 0; i < 6; ++i) {
    params.push_back({kRoadDetailFields[i], std::move(texts.details[i])});
  }
  SentSoFar sent;
  sent.weight_all = Weight(params);
  request_begun = true;
  if (!SendAccepted(form, kRoadCaption, "kelvanesave", params, sent)) {
    ShowMessageBox(form.ui, kRoadCaption, MsgKind::Information, kNotSaved);
    return;
  }
  NoteLastExchange(form.settings, ExchangeKind::Saved, form.clock);
}

}  // namespace

void Tmainf::btn_send_jibunClick() {
  ExchangeScope exchange(*this);
  if (!exchange.acquired()) return;
  bool part_sent = false;
  bool request_begun = false;
  try {
    if (HasChangeIp(*this, kJibunCaption)) SaveJibun(*this, part_sent, request_begun);
  } catch (const OperationStopped&) {
    WriteLog("SendJibun: stopped by the operator");
    TellStopped(ui, kJibunCaption, request_begun);
  } catch (const std::exception& error) {
    WriteLog(std::string("SendJibun: ") + error.what());
    TellNotSaved(ui, kJibunCaption, error, part_sent);
  }
}

void Tmainf::btn_send_roadClick() {
  ExchangeScope exchange(*this);
  if (!exchange.acquired()) return;
  bool request_begun = false;
  try {
    if (HasChangeIp(*this, kRoadCaption)) SaveRoad(*this, request_begun);
  } catch (const OperationStopped&) {
    WriteLog("SendRoad: stopped by the operator");
    TellStopped(ui, kRoadCaption, request_begun);
  } catch (const std::exception& error) {
    WriteLog(std::string("SendRoad: ") + error.what());
    // The road-name save is one request: it reached the head office whole
    // or not at all.
    TellNotSaved(ui, kRoadCaption, error, false);
  }
}

}  // namespace kelvane
