/*
 * Keeps a queue of uploads in SQLite so that several processes can add, send and cancel items
 * without sending one twice. An item goes in through AddItems, is leased and marked sending by
 * TakeNext, kept by RenewLease and ended by Release, which stores the outcome only while the lease
 * row still carries the caller's pid and start time. The database is the only state shared between
 * processes, so steps that must hold together run in InWriteTransaction. The SQL spells
 * TOutboxState as plain numbers, so a change to the enum means reading the statements too. SQLite
 * errors surface as EOutboxError.
 */
#include "upload/kovra_outbox_journal.h"

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "base/kovra_process.h"
#include "settings/kovra_config_location.h"

namespace kovra {

namespace fs = std::filesystem;

namespace {

// Includes the execute bit, which a folder needs to be entered; the database file gets read and
// write only.
constexpr fs::perms kOwnerOnly = fs::perms::owner_all;

// The schema; "IF NOT EXISTS" lets every process open an existing journal.
// Columns added later must come with a default so that older journals read.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS batches(
  id INTEGER PRIMARY KEY,
  created INTEGER NOT NULL,
  collection TEXT NOT NULL DEFAULT '',
  embed INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS items(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  batch INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  photo TEXT NOT NULL,
  spool TEXT NOT NULL,
  target TEXT NOT NULL,
  remote TEXT NOT NULL,
  agency_number INTEGER NOT NULL DEFAULT 0,
  state INTEGER NOT NULL,
  reason INTEGER NOT NULL DEFAULT 0,
  detail TEXT NOT NULL DEFAULT '',
  attempts INTEGER NOT NULL DEFAULT 0,
  next_attempt INTEGER NOT NULL DEFAULT 0,
  bytes INTEGER NOT NULL,
  held INTEGER NOT NULL DEFAULT 0,
  created INTEGER NOT NULL,
  service_fields TEXT NOT NULL DEFAULT '',
  cancel_requested INTEGER NOT NULL DEFAULT 0,
  asset_id INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS items_by_target ON items(kind, target, state);
CREATE TABLE IF NOT EXISTS leases(
  item INTEGER PRIMARY KEY,
  pid INTEGER NOT NULL,
  start INTEGER NOT NULL,
  expires INTEGER NOT NULL);
)sql";

// The order is a contract with ItemAt, which reads by position: id is column 0 and asset_id column
// 17. TakeNext appends the lease's pid, start and expires as columns 18 to 20, so a column added
// here moves those too. The names are unqualified, so the leases table must not gain a column of
// the same name.
constexpr const char* kItemColumns =
    "id, batch, kind, photo, spool, target, remote, agency_number, state, reason, detail, "
    "attempts, next_attempt, bytes, held, created, service_fields, asset_id";

// The start time of a process in clock ticks since boot (field 22 of
// /proc/PID/stat), or nothing when no such process runs.
std::optional<std::int64_t> ProcessStart(std::int64_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name (field 2) is in parentheses and may hold blanks and
  // parentheses itself: the fields after it start behind the last ")".
  const std::size_t close = text.rfind(')');
  if (text.empty() || close == std::string::npos)
    return std::nullopt;
  // For "42 (my (odd) cmd) S 1 ..." the rest begins with "S", which is field 3. The loop below
  // reads 19 fields away, 3 to 21, and the next read yields field 22.
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  // Fields 3 to 21, then the start time.
  for (int i = 3; i <= 21; ++i)
    if (!(fields >> field))
      return std::nullopt;
  std::int64_t start = 0;
  if (!(fields >> start))
    return std::nullopt;
  return start;
}

// A value list for "IN (...)" can only be bound one value at a time; the
// batches are numbers, joined here into a JSON array that SQLite's json_each
// unpacks, so the statement keeps one parameter.
std::string BatchList(const std::vector<std::int64_t>& batches) {
  // Batches 3 and 7 give "[3,7]", none give "[]". An empty array would match no batch, so the
  // callers bind a separate 0 or 1 that switches the filter off when no batches are named.
  std::string list = "[";
  for (std::size_t i = 0; i < batches.size(); ++i)
    list += (i > 0 ? "," : "") + std::to_string(batches[i]);
  return list + "]";
}

}  // namespace

// ClearEnded spells the same set in SQL as 2, 3 and 5; the two must change together.
// UnneededSpoolFiles differs on purpose: a failed item is ended but still keeps its spool file.
bool IsEndedState(TOutboxState state) {
  return state == TOutboxState::Sent || state == TOutboxState::Failed ||
         state == TOutboxState::Cancelled;
}

const char* OutboxStateName(TOutboxState state) {
  switch (state) {
    case TOutboxState::Waiting:
      return "waiting";
    case TOutboxState::Sending:
      return "sending";
    case TOutboxState::Sent:
      return "sent";
    case TOutboxState::Failed:
      return "failed";
    case TOutboxState::WaitingForUser:
      return "waiting for the user";
    case TOutboxState::Cancelled:
      return "cancelled";
  }
  // Reached when the value matches no enumerator, which can happen because ItemAt casts the stored
  // number without a check.
  return "unknown";
}

std::int64_t OutboxNowMs() {
  // The wall clock, because these times are stored and compared by other processes and after a
  // restart, where a steady clock's origin would not have to match.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TOutboxOwner CurrentOutboxOwner() {
  const std::int64_t pid = getpid();
  return {pid, ProcessStart(pid).value_or(0)};
}

bool IsOwnerAlive(const TOutboxOwner& owner) {
  // No process with that pid, or one with another start time, both count as dead: a lease of pid
  // 4120 started at tick 900 is not alive when 4120 now shows tick 75000.
  const std::optional<std::int64_t> start = ProcessStart(owner.Pid);
  return start && *start == owner.Start;
}

// One prepared statement; parameters are bound by position from 1.
class TOutboxJournal::TStatement {
 public:
  TStatement(TOutboxJournal& journal, const std::string& sql) : journal_(journal) {
    // When this throws, the destructor does not run, but SQLite leaves the handle null after a
    // failed prepare, so nothing leaks.
    if (sqlite3_prepare_v2(journal.db_, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK)
      journal.Fail("prepare");
  }
  ~TStatement() { sqlite3_finalize(stmt_); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  TStatement& Bind(int at, std::int64_t value) {
    Check(sqlite3_bind_int64(stmt_, at, value));
    return *this;
  }
  TStatement& Bind(int at, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary such as the result of
    // BatchList may be bound. The length is passed explicitly, so the text need not end at a zero
    // byte.
    Check(sqlite3_bind_text(stmt_, at, value.data(), static_cast<int>(value.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  // True while a row is there.
  bool Step() {
    // An INSERT, UPDATE or DELETE here runs whole in a single step and returns false, so for
    // writes the result says nothing about success; an error is thrown instead.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
      return true;
    if (rc != SQLITE_DONE)
      journal_.Fail("step");
    return false;
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::string Text(int column) const {
    // The text is fetched before its byte count, since fetching may convert the value and the
    // count must belong to the converted form. NULL becomes an empty string.
    const auto* text = sqlite3_column_text(stmt_, column);
    return text == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(text),
                             static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
  }
  TOutboxItem ItemAt(int first) const {
    TOutboxItem item;
    item.Id = Int(first);
    item.Batch = Int(first + 1);
    item.Kind = static_cast<TOutboxKind>(Int(first + 2));
    item.Photo = Text(first + 3);
    item.Spool = Text(first + 4);
    item.Target = Text(first + 5);
    item.Remote = Text(first + 6);
    item.AgencyNumber = static_cast<std::int32_t>(Int(first + 7));
    item.State = static_cast<TOutboxState>(Int(first + 8));
    item.Reason = static_cast<int>(Int(first + 9));
    item.Detail = Text(first + 10);
    item.Attempts = static_cast<int>(Int(first + 11));
    item.NextAttempt = Int(first + 12);
    item.Bytes = static_cast<std::uint64_t>(Int(first + 13));
    item.Held = static_cast<std::uint64_t>(Int(first + 14));
    item.Created = Int(first + 15);
    item.ServiceFields = Text(first + 16);
    item.AssetId = Int(first + 17);
    return item;
  }
  // SQLite counts for the connection's latest completed write, not for this statement, so it must
  // be read straight after Step and before another write.
  int Changes() const { return sqlite3_changes(journal_.db_); }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK)
      journal_.Fail("bind");
  }
  TOutboxJournal& journal_;
  sqlite3_stmt* stmt_ = nullptr;
};

TOutboxJournal::TOutboxJournal(const fs::path& folder) : folder_(folder) {
  std::error_code error;
  fs::create_directories(SpoolFolder(), error);
  if (error)
    throw EOutboxError("Cannot create the outbox folder \"" + SpoolFolder().string() +
                       "\": " + error.message());
  // The spool holds the photographer's pictures before they are published.
  fs::permissions(folder_, kOwnerOnly, error);
  fs::permissions(SpoolFolder(), kOwnerOnly, error);
  const fs::path database = folder_ / "outbox.db";
  // NOMUTEX leaves out SQLite's own locking of the connection, so one journal object must not be
  // used by two threads at the same time.
  if (sqlite3_open_v2(database.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails: the message must be read from it
    // before it is closed, and it must be closed. The destructor will not do it, as it does not
    // run for a constructor that throws.
    const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw EOutboxError("Cannot open the outbox \"" + database.string() + "\": " + reason);
  }
  try {
    // Set before the first statement, because switching to WAL and creating the tables can already
    // meet another process's lock.
    sqlite3_busy_timeout(db_, static_cast<int>(kOutboxBusyWait.count()));
    Exec("PRAGMA journal_mode=WAL");
    // With WAL, NORMAL loses no committed transaction on a crash of the
    // program, only on a power loss; FULL keeps those too, and an item is
    // worth the fsync.
    Exec("PRAGMA synchronous=FULL");
    Exec(kSchema);
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
  fs::permissions(database, fs::perms::owner_read | fs::perms::owner_write, error);
}

TOutboxJournal::~TOutboxJournal() {
  // SQLite refuses to close a connection with unfinished statements, so a TStatement must not
  // outlive its journal; here they are locals of the methods.
  sqlite3_close(db_);
}

fs::path TOutboxJournal::DefaultFolder() {
  if (auto xdg = process::GetEnv("XDG_STATE_HOME"); xdg && fs::path(*xdg).is_absolute())
    return fs::path(*xdg) / "kovra";
  return fs::path(HomeFolder()) / ".local" / "state" / "kovra";
}

void TOutboxJournal::Exec(const char* sql) {
  char* message = nullptr;
  // Runs every statement in the string, which the schema needs; a TStatement would prepare only
  // the first one.
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string reason = message != nullptr ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw EOutboxError("Outbox \"" + (folder_ / "outbox.db").string() + "\": " + reason);
  }
}

void TOutboxJournal::Fail(const char* what) {
  // The reason is the connection's latest error, so this must be called before another SQLite call
  // replaces it.
  throw EOutboxError("Outbox \"" + (folder_ / "outbox.db").string() + "\" (" + what +
                     "): " + sqlite3_errmsg(db_));
}

// BEGIN IMMEDIATE takes the write lock at once, so that two processes never
// both read an item as free and then both lease it.
template <typename F>
auto TOutboxJournal::InWriteTransaction(F&& body) {
  // Outside the try, since a failed BEGIN leaves nothing to roll back. SQLite has no nested BEGIN,
  // so a body must not call another method that uses this function. The deduced return type also
  // requires this definition to stand above its callers.
  Exec("BEGIN IMMEDIATE");
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      Exec("COMMIT");
    } else {
      auto result = body();
      Exec("COMMIT");
      return result;
    }
  } catch (...) {
    // Calls SQLite directly and ignores the result, so that a failing rollback does not replace
    // the error being passed on.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::int64_t TOutboxJournal::AddBatch(const TOutboxBatch& batch) {
  TStatement insert(*this, "INSERT INTO batches(created, collection, embed) VALUES(?, ?, ?)");
  insert.Bind(1, batch.Created).Bind(2, batch.CollectionName).Bind(3, batch.EmbedIntoCollection);
  insert.Step();
  return sqlite3_last_insert_rowid(db_);
}

std::optional<TOutboxBatch> TOutboxJournal::Batch(std::int64_t id) {
  TStatement select(*this, "SELECT id, created, collection, embed FROM batches WHERE id = ?");
  select.Bind(1, id);
  if (!select.Step())
    return std::nullopt;
  // Filled by position, so the values must follow the member order of TOutboxBatch.
  return TOutboxBatch{select.Int(0), select.Int(1), select.Text(2), select.Int(3) != 0};
}

std::vector<std::int64_t> TOutboxJournal::AddItems(const std::vector<TOutboxItem>& items) {
  // All or nothing: if the third of five inserts fails, the first two are rolled back and no ids
  // are returned. AssetId is not written and starts at the column's default 0.
  return InWriteTransaction([&] {
    std::vector<std::int64_t> ids;
    for (const TOutboxItem& item : items) {
      TStatement insert(*this,
                        "INSERT INTO items(batch, kind, photo, spool, target, remote, "
                        "agency_number, state, reason, detail, attempts, next_attempt, bytes, "
                        "held, created, service_fields) "
                        "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      insert.Bind(1, item.Batch)
          .Bind(2, static_cast<std::int64_t>(item.Kind))
          .Bind(3, item.Photo)
          .Bind(4, item.Spool)
          .Bind(5, item.Target)
          .Bind(6, item.Remote)
          .Bind(7, item.AgencyNumber)
          .Bind(8, static_cast<std::int64_t>(item.State))
          .Bind(9, item.Reason)
          .Bind(10, item.Detail)
          .Bind(11, item.Attempts)
          .Bind(12, item.NextAttempt)
          .Bind(13, static_cast<std::int64_t>(item.Bytes))
          .Bind(14, static_cast<std::int64_t>(item.Held))
          .Bind(15, item.Created)
          .Bind(16, item.ServiceFields);
      insert.Step();
      // AUTOINCREMENT never reuses an id, so ordering by id is queue order, and an id still held
      // elsewhere after ClearEnded cannot come to mean a newer item.
      ids.push_back(sqlite3_last_insert_rowid(db_));
    }
    return ids;
  });
}

std::vector<TOutboxItem> TOutboxJournal::Items() {
  TStatement select(*this, std::string("SELECT ") + kItemColumns + " FROM items ORDER BY id");
  std::vector<TOutboxItem> items;
  while (select.Step())
    items.push_back(select.ItemAt(0));
  return items;
}

std::vector<TOutboxItem> TOutboxJournal::ItemsOfBatch(std::int64_t batch) {
  TStatement select(
      *this, std::string("SELECT ") + kItemColumns + " FROM items WHERE batch = ? ORDER BY id");
  select.Bind(1, batch);
  std::vector<TOutboxItem> items;
  while (select.Step())
    items.push_back(select.ItemAt(0));
  return items;
}

std::optional<TOutboxItem> TOutboxJournal::Item(std::int64_t id) {
  TStatement select(*this, std::string("SELECT ") + kItemColumns + " FROM items WHERE id = ?");
  select.Bind(1, id);
  if (!select.Step())
    return std::nullopt;
  return select.ItemAt(0);
}

std::vector<TOutboxJournal::TTargetKey> TOutboxJournal::OpenTargets() {
  // A target's place is set by its oldest open item. With items 1 for A, 2 for B and 3 for A the
  // order is A, B; once item 1 has ended it is B, A.
  TStatement select(*this,
                    "SELECT kind, target, MIN(id) AS first FROM items WHERE state IN (0, 1) "
                    "GROUP BY kind, target ORDER BY first");
  std::vector<TTargetKey> targets;
  while (select.Step())
    targets.push_back({static_cast<TOutboxKind>(select.Int(0)), select.Text(1)});
  return targets;
}

std::optional<TTakenItem> TOutboxJournal::TakeNext(const TTargetKey& target,
                                                   const TOutboxOwner& owner, std::int64_t now,
                                                   std::chrono::milliseconds lease,
                                                   const std::vector<std::int64_t>& batches) {
  return InWriteTransaction([&]() -> std::optional<TTakenItem> {
    // State 1 is selected along with 0 so that an item whose sender died can be found again. The
    // lease columns come from a LEFT JOIN and are NULL for an item without a lease.
    TStatement select(
        *this, std::string("SELECT ") + kItemColumns +
                   ", leases.pid, leases.start, leases.expires FROM items LEFT JOIN leases "
                   "ON leases.item = items.id WHERE kind = ? AND target = ? AND state IN (0, 1) "
                   "AND next_attempt <= ? AND (? = 0 OR batch IN (SELECT value FROM json_each(?))) "
                   "ORDER BY id");
    select.Bind(1, static_cast<std::int64_t>(target.Kind))
        .Bind(2, target.Target)
        .Bind(3, now)
        .Bind(4, batches.empty() ? 0 : 1)
        .Bind(5, BatchList(batches));
    std::optional<TTakenItem> taken;
    while (select.Step()) {
      // A NULL pid reads as 0, which means no lease.
      const bool leased = select.Int(18) != 0;
      // The caller's own live leases block as well, so a process asking again gets the next item,
      // not the one it is already sending. An expiry equal to now counts as expired.
      const TOutboxOwner holder{select.Int(18), select.Int(19)};
      // A live owner's lease counts until it expires; a dead owner's never.
      if (leased && select.Int(20) > now && IsOwnerAlive(holder))
        continue;
      TOutboxItem item = select.ItemAt(0);
      taken = TTakenItem{item, item.State == TOutboxState::Sending};
      break;
    }
    if (!taken)
      return std::nullopt;
    // REPLACE overwrites the former holder's row, as an item has at most one lease. That holder's
    // later RenewLease, SetHeld and Release then match no row. With now 1000000 and a lease of
    // 60000 the row expires at 1060000.
    TStatement take(*this,
                    "INSERT OR REPLACE INTO leases(item, pid, start, expires) VALUES(?, ?, ?, ?)");
    take.Bind(1, taken->Item.Id)
        .Bind(2, owner.Pid)
        .Bind(3, owner.Start)
        .Bind(4, now + lease.count());
    take.Step();
    // Stored, not just returned: if this process dies, the next TakeNext finds state 1 and reports
    // WasSending.
    TStatement mark(*this, "UPDATE items SET state = 1 WHERE id = ?");
    mark.Bind(1, taken->Item.Id);
    mark.Step();
    taken->Item.State = TOutboxState::Sending;
    return taken;
  });
}

bool TOutboxJournal::RenewLease(std::int64_t item, const TOutboxOwner& owner, std::int64_t now,
                                std::chrono::milliseconds lease) {
  // The expiry is not tested, so a lease that ran out but that nobody took over can still be
  // renewed. A single UPDATE is atomic by itself and needs no explicit transaction.
  TStatement renew(*this, "UPDATE leases SET expires = ? WHERE item = ? AND pid = ? AND start = ?");
  renew.Bind(1, now + lease.count()).Bind(2, item).Bind(3, owner.Pid).Bind(4, owner.Start);
  renew.Step();
  return renew.Changes() == 1;
}

bool TOutboxJournal::Release(const TOutboxItem& item, const TOutboxOwner& owner) {
  return InWriteTransaction([&] {
    // Deleting the lease doubles as the ownership test, and the shared transaction keeps the item
    // from being taken between this and the update below.
    TStatement drop(*this, "DELETE FROM leases WHERE item = ? AND pid = ? AND start = ?");
    drop.Bind(1, item.Id).Bind(2, owner.Pid).Bind(3, owner.Start);
    drop.Step();
    if (drop.Changes() != 1)
      return false;
    // A cancel asked for while the item was sent wins over a failure, not
    // over a confirmed delivery.
    TStatement store(*this,
                     "UPDATE items SET state = CASE WHEN cancel_requested = 1 AND ? != 2 THEN 5 "
                     "ELSE ? END, reason = ?, detail = ?, attempts = ?, next_attempt = ?, "
                     "held = ?, asset_id = ?, cancel_requested = 0 WHERE id = ?");
    // The state is bound twice, for the CASE test and for its ELSE. With a cancel requested, a
    // release as 0 or 3 is stored as 5, while 2 stays 2. The flag is cleared either way.
    store.Bind(1, static_cast<std::int64_t>(item.State))
        .Bind(2, static_cast<std::int64_t>(item.State))
        .Bind(3, item.Reason)
        .Bind(4, item.Detail)
        .Bind(5, item.Attempts)
        .Bind(6, item.NextAttempt)
        .Bind(7, static_cast<std::int64_t>(item.Held))
        .Bind(8, item.AssetId)
        .Bind(9, item.Id);
    store.Step();
    return true;
  });
}

void TOutboxJournal::SetHeld(std::int64_t item, const TOutboxOwner& owner, std::uint64_t held) {
  // The lease test sits inside the UPDATE, so a sender that has lost its item cannot overwrite the
  // new holder's count. Nothing is reported in that case; RenewLease is what tells the sender.
  TStatement store(*this,
                   "UPDATE items SET held = ? WHERE id = ? AND EXISTS (SELECT 1 FROM leases "
                   "WHERE item = ? AND pid = ? AND start = ?)");
  store.Bind(1, static_cast<std::int64_t>(held))
      .Bind(2, item)
      .Bind(3, item)
      .Bind(4, owner.Pid)
      .Bind(5, owner.Start);
  store.Step();
}

void TOutboxJournal::HoldTarget(const TTargetKey& target, int reason, const std::string& detail) {
  // Only state 0 is touched: an item being sent belongs to its lease holder, whose Release sets
  // its state.
  TStatement hold(*this,
                  "UPDATE items SET state = 4, reason = ?, detail = ? WHERE kind = ? AND "
                  "target = ? AND state = 0");
  hold.Bind(1, reason)
      .Bind(2, detail)
      .Bind(3, static_cast<std::int64_t>(target.Kind))
      .Bind(4, target.Target);
  hold.Step();
}

bool TOutboxJournal::Retry(std::int64_t id, std::int64_t now) {
  // The held count is left as stored, so what is known of a partial file on the server survives
  // the retry. Cancelled items do not qualify.
  TStatement retry(*this,
                   "UPDATE items SET state = 0, reason = 0, detail = '', attempts = 0, "
                   "next_attempt = ?, cancel_requested = 0 WHERE id = ? AND state IN (3, 4)");
  retry.Bind(1, now).Bind(2, id);
  retry.Step();
  return retry.Changes() == 1;
}

bool TOutboxJournal::Cancel(std::int64_t id) {
  return InWriteTransaction([&] {
    // Two attempts in one transaction, so the item cannot start or stop being sent between them.
    // An idle item is cancelled directly; one in state 1 only gets the flag, which Release turns
    // into state 5 unless the item was sent. Sent or already cancelled items match neither.
    TStatement cancel(*this, "UPDATE items SET state = 5 WHERE id = ? AND state IN (0, 3, 4)");
    cancel.Bind(1, id);
    cancel.Step();
    if (cancel.Changes() == 1)
      return true;
    TStatement flag(*this, "UPDATE items SET cancel_requested = 1 WHERE id = ? AND state = 1");
    flag.Bind(1, id);
    flag.Step();
    return flag.Changes() == 1;
  });
}

bool TOutboxJournal::CancelRequested(std::int64_t id) {
  // TakeNext leaves the flag alone, so a cancel outlives a dead sender and is seen by whoever
  // takes the item over. An unknown id gives false.
  TStatement select(*this, "SELECT cancel_requested FROM items WHERE id = ?");
  select.Bind(1, id);
  return select.Step() && select.Int(0) != 0;
}

int TOutboxJournal::ClearEnded() {
  return InWriteTransaction([&] {
    TStatement clear(*this, "DELETE FROM items WHERE state IN (2, 3, 5)");
    clear.Step();
    // Must be read before the next DELETE, which would replace it with the number of batches.
    const int cleared = clear.Changes();
    TStatement batches(*this,
                       "DELETE FROM batches WHERE id NOT IN (SELECT DISTINCT batch FROM items)");
    batches.Step();
    return cleared;
  });
}

std::vector<std::string> TOutboxJournal::UnneededSpoolFiles(
    const std::vector<std::string>& candidates) {
  std::vector<std::string> unneeded;
  for (const std::string& name : candidates) {
    // One referring item in these states is enough to keep the file, so photos sharing a spool
    // name across targets are covered. A name that no item mentions counts as unneeded.
    TStatement select(*this, "SELECT 1 FROM items WHERE spool = ? AND state IN (0, 1, 3, 4)");
    select.Bind(1, name);
    if (!select.Step())
      unneeded.push_back(name);
  }
  return unneeded;
}

bool TOutboxJournal::HasOpenItems(const std::vector<std::int64_t>& batches) {
  // Also counts items whose next attempt lies in the future and items leased by another process,
  // so true does not mean that TakeNext would hand one out.
  TStatement select(*this,
                    "SELECT 1 FROM items WHERE state IN (0, 1) AND (? = 0 OR batch IN "
                    "(SELECT value FROM json_each(?))) LIMIT 1");
  select.Bind(1, batches.empty() ? 0 : 1).Bind(2, BatchList(batches));
  return select.Step();
}

std::optional<std::int64_t> TOutboxJournal::NextDue(const std::vector<std::int64_t>& batches) {
  TStatement select(*this,
                    "SELECT MIN(next_attempt) FROM items WHERE state IN (0, 1) AND (? = 0 OR "
                    "batch IN (SELECT value FROM json_each(?)))");
  select.Bind(1, batches.empty() ? 0 : 1).Bind(2, BatchList(batches));
  // MIN over no rows still returns one row, holding NULL, so the NULL test is what detects an
  // empty queue. Items being sent count too and keep the due time they were taken with, so the
  // result may lie in the past.
  if (!select.Step() || select.IsNull(0))
    return std::nullopt;
  return select.Int(0);
}

}  // namespace kovra
